// A playlist file: what it reads as must write out and read back the same.

#include <cstdint>
#include <string_view>

#include "Check.h"
#include "app/playlist/M3u.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = app::ReadPlaylistEntries(text, "/home/tester/Music");
    if (!entries) {
        return 0;
    }
    if (const auto written = app::WritePlaylist(*entries)) {
        const auto again = app::ReadPlaylistEntries(*written, "/elsewhere");
        FUZZ_CHECK(again && *again == *entries);
    }
    return 0;
}
