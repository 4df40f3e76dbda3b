// An action line from the interface: JSON, then the request that it asks for.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "app/Request.h"
#include "base/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const auto value = json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value) {
        app::Request request;
        std::ignore = app::FromJson(*value, request);
    }
    return 0;
}
