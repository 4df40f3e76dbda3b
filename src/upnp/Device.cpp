/*
 * Turns a device's XML description into a Device with the addresses needed to control it. Fetch
 * downloads the document, and ParseDescription settles the base address and searches the tree of
 * devices for a usable media renderer. URLs from the document are resolved against that base and
 * kept only if they stay on the server that the description came from.
 */
#include "upnp/Device.h"

#include <fmt/core.h>

#include "base/Xml.h"
#include "upnp/Client.h"

namespace tovrel::upnp {

namespace {

bool IsSameServer(const http::Url& a, const http::Url& b) {
    return a.scheme == b.scheme && a.host == b.host;
}

Result<http::Url> BaseAddress(const std::string& location, const std::string& declared) {
    const auto address = http::Url::Parse(location);
    if (!address || address->scheme != "http" || address->user || address->Hostname().empty()) {
        return Fail("invalid speaker address");
    }
    // Without a declared base, relative URLs are resolved against the address of the description
    // itself.
    if (declared.empty()) {
        return address;
    }
    const auto base = http::Url::Parse(declared);
    // The declared base may differ in its path, but not in scheme or host, and so it is http as
    // well. One on another host is an error, and does not fall back to the description's address.
    if (!base || !IsSameServer(*base, *address)) {
        return Fail("invalid speaker base address");
    }
    return base;
}

/// Empty for a URL that leads elsewhere: a device must not be able to aim our requests at another server.
std::string ResolveOnDevice(const http::Url& base, const std::string& reference) {
    // With a base path of /a/desc.xml, the reference "ctl" becomes /a/ctl on the same host, while
    // an absolute URL to another host becomes empty.
    const auto url = base.Resolve(reference);
    return url && IsSameServer(*url, base) && !url->user ? url->ToString() : "";
}

Service FindService(const xml::Element& device, const http::Url& base, std::string_view typePrefix) {
    Service found;
    for (const xml::Element& element : device["serviceList"].children) {
        Service service{.type = element["serviceType"].text,
                        .control = ResolveOnDevice(base, element["controlURL"].text),
                        .description = ResolveOnDevice(base, element["SCPDURL"].text)};
        // The prefix ends before the version, so AVTransport:1 and AVTransport:2 both match. The
        // loop does not stop at a match: when several fit, the last one counts. An empty
        // description URL does not rule a service out.
        if (element.name == "service" && service.type.starts_with(typePrefix) && !service.control.empty()) {
            found = std::move(service);
        }
    }
    return found;
}

std::optional<Device> FindRenderer(const xml::Element& element, const http::Url& base) {
    if (element["deviceType"].text.starts_with("urn:schemas-upnp-org:device:MediaRenderer:")) {
        Device device{.id = element["UDN"].text,
                      .name = element["friendlyName"].text,
                      .model = element["modelName"].text,
                      .transport = FindService(element, base, "urn:schemas-upnp-org:service:AVTransport:"),
                      .rendering = FindService(element, base, "urn:schemas-upnp-org:service:RenderingControl:"),
                      .connection = FindService(element, base, "urn:schemas-upnp-org:service:ConnectionManager:")};
        const bool named = !device.id.empty() && !device.name.empty();
        // An empty control URL means that FindService found no such service. Rendering is not
        // asked for, so callers have to expect it to be empty.
        if (named && !device.transport.control.empty() && !device.connection.control.empty()) {
            return device;
        }
    }
    // Reached also by a renderer that lacks something required, as a device embedded in it may
    // still qualify. The search goes depth first and stops at the first match.
    for (const xml::Element& embedded : element["deviceList"].children) {
        if (auto device = embedded.name == "device" ? FindRenderer(embedded, base) : std::nullopt) {
            return device;
        }
    }
    return std::nullopt;
}

}  // namespace

json::Value ToJson(const Device& device) {
    return json::Object{{"id", device.id}, {"name", device.name}, {"model", device.model}};
}

Result<Device> ParseDescription(const std::string& location, std::string_view document) {
    // The client cuts long answers just past this limit, so a larger document is incomplete and is
    // refused before it is parsed.
    if (document.size() > kDocumentLimit) {
        return Fail("speaker description too large");
    }
    TRY_ASSIGN(const xml::Element root, xml::Parse(document));
    TRY_ASSIGN(const http::Url base, BaseAddress(location, root["URLBase"].text));
    std::optional<Device> device = FindRenderer(root["device"], base);
    if (!device) {
        return Fail("device is not an audio renderer");
    }
    device->location = location;
    return *std::move(device);
}

Result<Device> Fetch(const Context& context, Client& client, const std::string& location) {
    TRY_ASSIGN(const Answer answer, client.Get(context, location));
    // Checked before parsing, so that an error page is reported by its status and not as bad XML.
    if (answer.status != 200) {
        return Fail(fmt::format("speaker description HTTP {}", answer.status));
    }
    return ParseDescription(location, answer.body);
}

}  // namespace tovrel::upnp
