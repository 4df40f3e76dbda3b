// A renderer's answer to a control request, with a status taken from the first byte.

#include <cstdint>
#include <string_view>

#include "Check.h"
#include "upnp/Soap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    if (size == 0) {
        return 0;
    }
    const int status = data[0] % 2 == 0 ? 200 : 500;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto values = upnp::ReadAnswer("Seek", status, body);
    if (values) {
        FUZZ_CHECK(status == 200);
        FUZZ_CHECK(!values->contains("errorCode") || values->at("errorCode").empty());
    } else if (const auto* fault = values.error().As<upnp::Fault>()) {
        FUZZ_CHECK(fault->action == "Seek" && !fault->code.empty());
    }
    return 0;
}
