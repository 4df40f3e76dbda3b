// A datagram that answers a search for renderers.

#include <cstdint>
#include <string_view>

#include "Check.h"
#include "http/Url.h"
#include "upnp/Discover.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string location = upnp::LocationOfReply(reply, "192.168.77.9");
    if (!location.empty()) {
        const auto url = http::Url::Parse(location);
        // A location that is accepted must be plain HTTP, name no user and stay on the host given
        // as the sender, so a reply cannot direct the app to another machine.
        FUZZ_CHECK(url && url->scheme == "http" && !url->user && url->Hostname() == "192.168.77.9");
    }
    return 0;
}
