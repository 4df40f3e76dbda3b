// A renderer's description document.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "Check.h"
#include "http/Url.h"
#include "upnp/Device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    if (const auto device = upnp::ParseDescription("http://192.168.77.9:49152/description.xml", document)) {
        for (const upnp::Service* service : {&device->transport, &device->rendering, &device->connection}) {
            for (const std::string* url : {&service->control, &service->description}) {
                const auto parsed = http::Url::Parse(*url);
                // A service may leave a URL empty, but one that is given must share scheme, host
                // and port with the description document. The two loops check six URLs for each
                // device, and another port on the same host already fails.
                FUZZ_CHECK(url->empty() || (parsed && parsed->Origin() == "http://192.168.77.9:49152"));
            }
        }
        std::ignore = upnp::ToJson(*device);
    }
    return 0;
}
