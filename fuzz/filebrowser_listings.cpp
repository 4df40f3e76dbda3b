// A File Browser server's description of a folder. No entry may name a place outside the folder.

#include <cstdint>
#include <string_view>

#include "Check.h"
#include "base/Path.h"
#include "remote/filebrowser/FileBrowserListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string folder = "/films";
    const auto entries = remote::DecodeListing(std::string_view(reinterpret_cast<const char*>(data), size), folder);
    if (!entries) {
        return 0;
    }
    bool folders = true;
    for (const remote::Entry& entry : *entries) {
        FUZZ_CHECK(entry.size >= 0);
        FUZZ_CHECK(path::Dir(entry.path) == folder && path::Base(entry.path) == entry.name);
        FUZZ_CHECK(!entry.dir || (!entry.video && !entry.audio));
        FUZZ_CHECK(folders || !entry.dir);
        folders = entry.dir;
    }
    return 0;
}
