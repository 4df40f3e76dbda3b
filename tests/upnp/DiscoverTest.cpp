/*
 * Runs the search against scripted peers that announce description locations, then judges Discover
 * by the device names, the number of requests the peer saw and the error text. The parsing of a
 * single reply is tested on plain strings, so that test needs no network, while the others begin
 * with REQUIRE_LAN.
 */
#include "upnp/Discover.h"

#include <fmt/core.h>

#include "support/Test.h"
#include "support/peers/ScriptedRenderer.h"
#include "upnp/Client.h"

namespace tovrel::upnp {
namespace {

using Texts = std::vector<std::string>;

// The doubled braces come out of fmt as a literal {port}, so the peer receives a placeholder and
// not a number.
std::string OnSender(std::string_view path) {
    return fmt::format("http://192.168.77.2:{{port}}{}", path);
}

Texts Names(const std::vector<Device>& devices) {
    Texts names;
    for (const Device& device : devices) {
        names.push_back(device.name);
    }
    return names;
}

TEST(Discover, TakesOnlyAPlainLocationOnTheSendersAddress) {
    // The header name matches in either case and blanks around it and its value are dropped. Two
    // locations, a host name, https, user info or no header at all give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP/1.1 200 OK\r\nLocation : http://10.0.0.5:80/d.xml \r\n\r\n", "http://10.0.0.5:80/d.xml"},
        {"LOCATION: http://10.0.0.5/a\nLOCATION: http://10.0.0.6/b", ""},
        {"LOCATION: http://speaker.local/", ""},
        {"LOCATION: https://10.0.0.5/", ""},
        {"LOCATION: http://user@10.0.0.5/", ""},
        {"HTTP/1.1 200 OK", ""},
    };
    for (const auto& [reply, location] : cases) {
        EXPECT_EQ(LocationOfReply(reply, "10.0.0.5"), location) << reply;
    }
}

TEST(Discover, ListsEachSoundDeviceOnceByNameAndFetchesFromNoThirdParty) {
    REQUIRE_LAN();
    // Both Study locations must merge into one entry, Broken answers with unclosed XML and Silent
    // answers late. Of the six locations only the loopback one is not on the sender's address,
    // which leaves the five calls expected below.
    ScriptedRenderer peer({OnSender("/Study"), OnSender("/Attic"), OnSender("/again/Study"), OnSender("/Broken"),
                           OnSender("/Silent"), "http://127.0.0.1:{port}/ThirdParty"});
    peer.Next("/Broken", {{"body", "<root>"}});
    peer.Next("/Silent", {{"delay", 1000}});
    Client client;
    EXPECT_EQ(Names(Must(Discover({}, client))), (Texts{"Attic", "Study"}));
    EXPECT_EQ(peer.Calls().size(), 5u);
}

TEST(Discover, FetchesALimitedNumberOfDescriptions) {
    REQUIRE_LAN();
    Texts flood;
    for (int index = 0; index < 40; ++index) {
        flood.push_back(OnSender(fmt::format("/{}", index)));
    }
    const ScriptedRenderer peer(flood);
    // All 40 locations differ, so merging duplicates cannot explain the 32 devices.
    Client client({.search = kPatience});
    EXPECT_EQ(Must(Discover({}, client)).size(), 32u);
}

TEST(Discover, TellsAnEmptyNetworkFromASearchThatRanOut) {
    REQUIRE_LAN();
    // When the wait for replies ends, an empty list is a success. When the time for the whole
    // search ends, the result is an error.
    Client quick({.searchReplies = 50ms});
    EXPECT_TRUE(Must(Discover({}, quick)).empty());
    Client cutShort({.search = 50ms});
    EXPECT_EQ(ErrorText(Discover({}, cutShort)), "context deadline exceeded");
}

}  // namespace
}  // namespace tovrel::upnp
