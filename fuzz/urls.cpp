// A URL, as typed or as a redirect names it: what prints must parse back to the same URL.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "Check.h"
#include "http/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto url = http::Url::Parse(text)) {
        const auto again = http::Url::Parse(url->ToString());
        FUZZ_CHECK(again && *again == *url);
    }
    static const http::Url base = http::Url::Parse("http://tester@example.test:8080/a/b/c?q#f").value();
    if (const auto resolved = base.Resolve(text)) {
        std::ignore = resolved->ToString();
    }
    return 0;
}
