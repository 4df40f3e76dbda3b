/*
 * Checks how a speaker's XML description becomes a Device: which of several nested renderers is
 * chosen, how relative addresses are resolved, and which addresses are refused. Small builders
 * assemble the documents for ParseDescription, and the last test sends faulty answers through
 * Fetch from a scripted peer.
 */
#include "upnp/Device.h"

#include <fmt/core.h>

#include "support/Test.h"
#include "support/peers/ScriptedRenderer.h"
#include "upnp/Client.h"

namespace tovrel::upnp {
namespace {

constexpr char kLocation[] = "http://10.0.0.5:1400/xml/device.xml";

std::string ServiceXml(std::string_view kind, std::string_view control) {
    return fmt::format(
        "<service><serviceType>urn:schemas-upnp-org:service:{}:1</serviceType>"
        "<controlURL>{}</controlURL><SCPDURL>/actions.xml</SCPDURL></service>",
        kind, control);
}

// The texts go in unescaped, so a caller has to write &amp; itself. The d: prefix is on the device
// and its type only, so a parser has to accept names with and without one.
std::string RendererXml(std::string_view name, std::string_view services, std::string_view embedded = {}) {
    return fmt::format(
        "<d:device><d:deviceType>urn:schemas-upnp-org:device:MediaRenderer:2</d:deviceType><UDN>uuid:{0}</UDN>"
        "<friendlyName>{0}</friendlyName><modelName>M</modelName><serviceList>{1}</serviceList>"
        "<deviceList>{2}</deviceList></d:device>",
        name, services, embedded);
}

std::string Description(std::string_view transportControl, std::string_view base = {}) {
    const std::string services = ServiceXml("AVTransport", transportControl) + ServiceXml("ConnectionManager", "/c");
    return fmt::format("<root><URLBase>{}</URLBase>{}</root>", base, RendererXml("Den", services));
}

TEST(Description, FallsThroughToTheFirstCompleteEmbeddedRenderer) {
    const std::string transport = ServiceXml("AVTransport", "control");
    const std::string complete = transport + ServiceXml("ConnectionManager", "/c");
    // The outer device lacks a ConnectionManager and is passed over, though it comes first. Of the
    // two complete ones inside it, the earlier wins.
    const std::string root =
        RendererXml("Incomplete", transport, RendererXml("Den &amp; Co", complete) + RendererXml("Later", complete));

    const Device device = Must(ParseDescription(kLocation, "<root>" + root + "</root>"));
    EXPECT_EQ(json::Encode(device), R"({"id":"uuid:Den & Co","name":"Den & Co","model":"M"})");
    EXPECT_EQ(device.location, kLocation);
    EXPECT_EQ(device.transport.control, "http://10.0.0.5:1400/xml/control");
    // The control address is relative and lands beside device.xml in /xml/, while this one starts
    // with a slash and so replaces the whole path.
    EXPECT_EQ(device.transport.description, "http://10.0.0.5:1400/actions.xml");
    // None of these devices has a rendering service. The device is accepted without it, and its
    // address stays empty.
    EXPECT_EQ(device.rendering.control, "");
}

TEST(Description, ResolvesAgainstADeclaredBaseOnTheSameServer) {
    const Device device = Must(ParseDescription(kLocation, Description("control", "http://10.0.0.5:1400/base/")));
    EXPECT_EQ(device.transport.control, "http://10.0.0.5:1400/base/control");
}

TEST(Description, RefusesAddressesThatLeadElsewhere) {
    // A bad location or base fails with an error of its own. A control address with another host,
    // port or scheme, or with a user name, only costs the device that service, and without a
    // transport it is no audio renderer. The form that starts with // keeps the scheme but names
    // its own host and port.
    const struct {
        const char* location;
        std::string document;
        const char* error;
    } cases[] = {
        {"https://10.0.0.5/", Description("/t"), "invalid speaker address"},
        {"http://user@10.0.0.5/", Description("/t"), "invalid speaker address"},
        {kLocation, Description("/t", "http://10.0.0.5:80/"), "invalid speaker base address"},
        {kLocation, Description("http://10.0.0.6:1400/t"), "device is not an audio renderer"},
        {kLocation, Description("//10.0.0.5:22/t"), "device is not an audio renderer"},
        {kLocation, Description("https://10.0.0.5:1400/t"), "device is not an audio renderer"},
        {kLocation, Description("http://user@10.0.0.5:1400/t"), "device is not an audio renderer"},
    };
    for (const auto& [location, document, error] : cases) {
        EXPECT_EQ(ErrorText(ParseDescription(location, document)), error) << document;
    }
}

TEST(Description, FetchRefusesBadAnswers) {
    ScriptedRenderer peer;
    Client client;
    const struct {
        json::Object quirk;
        const char* errorStart;
    } cases[] = {
        {{{"status", 503}}, "speaker description HTTP 503"},
        {{{"status", 302}, {"location", "/Other"}}, "speaker redirects are not supported"},
        {{{"padding", kMiB}}, "speaker description too large"},
        {{{"body", "<root><device></root>"}}, "XML syntax error"},
    };
    for (const auto& [quirk, errorStart] : cases) {
        // The quirk is meant for the next answer only. The plain request after the loop uses the
        // same client and must succeed, so no bad answer may spoil it for later ones.
        peer.Next("/Kitchen", quirk);
        const std::string error = ErrorText(Fetch({}, client, peer.Location()));
        // Only the start is compared, which leaves room for details after it, such as those of a
        // syntax error.
        EXPECT_TRUE(error.starts_with(errorStart)) << error;
    }
    EXPECT_EQ(Must(Fetch({}, client, peer.Location())).name, "Kitchen");
}

}  // namespace
}  // namespace tovrel::upnp
