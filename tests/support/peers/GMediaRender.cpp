/*
 * Starts a UPnP renderer as a child process and queries it over SOAP with curl. The constructor
 * returns only after the log reports readiness, so Location and Ask can be used at once.
 */
#include "support/peers/GMediaRender.h"

#include <fmt/core.h>

#include "base/Text.h"
#include "support/Eventually.h"
#include "support/Must.h"
#include "support/Run.h"

namespace tovrel::inline support {

namespace {

/// It takes no port below 49152, and every test has a network of its own.
constexpr int kPort = 49494;

std::string Url(std::string_view path) {
    return fmt::format("http://192.168.77.2:{}{}", kPort, path);
}

}  // namespace

// home_ has to be declared before peer_, whose environment uses its path. The -u option gets the
// identifier without the "uuid:" that kId carries.
GMediaRender::GMediaRender()
    : peer_({.arguments = {"gmediarender", "-I", "lan0", "-p", std::to_string(kPort), "-f", kName, "-u",
                           std::string(TrimPrefix(kId, "uuid:")), "--gstout-audiosink=fakesink sync=true",
                           "--logfile=/dev/stderr"},
             .environment = {{"HOME", home_.path()}, {"no_proxy", "*"}, {"http_proxy", ""}}}) {
    // Its port is open well before it answers.
    if (!Eventually([this] { return Contains(peer_.Log(), "Ready for rendering"); })) {
        Abort("gmediarender did not start:\n" + peer_.Log());
    }
}

std::string GMediaRender::Location() const {
    return Url("/description.xml");
}

std::string GMediaRender::Ask(std::string_view action, std::string_view value) const {
    // Only these two actions go to RenderingControl; any other goes to AVTransport. The choice
    // sets both the service type and the control path, so a further volume action has to be added
    // here.
    const bool rendering = action == "GetVolume" || action == "GetMute";
    const std::string service =
        fmt::format("urn:schemas-upnp-org:service:{}:1", rendering ? "RenderingControl" : "AVTransport");
    const std::string call =
        fmt::format(R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><u:{0} xmlns:u="{1}">)"
                    "<InstanceID>0</InstanceID><Channel>Master</Channel></u:{0}></s:Body></s:Envelope>",
                    action, service);
    const std::string answer =
        Output({{"curl", "-sS", "--noproxy", "*", "-H", "Content-Type: text/xml", "-H",
                 fmt::format(R"(SOAPAction: "{}#{}")", service, action), "-d", call,
                 Url(rendering ? "/upnp/control/rendercontrol1" : "/upnp/control/rendertransport1")}});
    // For "CurrentVolume", an answer with <CurrentVolume>50</CurrentVolume> gives "50". The tag
    // must have no attributes, and an empty element gives an empty string.
    const auto around = Cut(answer, fmt::format("<{}>", value));
    if (!around) {
        Abort(fmt::format("no {} in: {}", value, answer));
    }
    return std::string(Split(around->second, "<").front());
}

}  // namespace tovrel::inline support
