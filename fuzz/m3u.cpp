// A playlist file: what it reads as must write out and read back the same, but for the passwords that writing
// leaves out.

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
        FUZZ_CHECK(again && again->size() == entries->size());
        for (std::size_t index = 0; index < again->size(); ++index) {
            FUZZ_CHECK((*again)[index].title == (*entries)[index].title);
        }
        const auto rewritten = app::WritePlaylist(*again);
        FUZZ_CHECK(rewritten && *rewritten == *written);
    }
    return 0;
}
