/*
 * Turns a given name into a stem and extension fit for a file name, and publishes the finished
 * temporary file under them.
 */
#include "app/playback/DownloadName.h"

#include <algorithm>

#include "base/Path.h"
#include "base/Text.h"
#include "platform/Rename.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kLongestExtension = 16;
constexpr std::size_t kLongestStem = 180;
constexpr char kFallbackName[] = "Video";

struct Name {
    std::string stem;
    std::string extension;
};

bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xc0) == 0x80;
}

Name SafeName(std::string_view given) {
    // The interface knows paths only as valid UTF-8, and must find the saved file by its path.
    std::string name = path::Base(ReplaceAll(ToValidUtf8(given), "\\", "/"));
    std::ranges::replace_if(
        name, [](unsigned char byte) { return byte < 32 || byte == 127 || byte == ':'; }, '_');
    if (name == "." || name == ".." || name == "/") {
        return {kFallbackName, ""};
    }

    std::string extension = path::Extension(name);
    if (extension.size() > kLongestExtension) {
        extension.clear();
    }
    // The extension stays whole and the stem is cut: 200 bytes plus ".mkv" become at most 180 plus
    // ".mkv". Stepping back over continuation bytes keeps the cut from splitting a UTF-8
    // character.
    std::size_t end = std::min(name.size() - extension.size(), kLongestStem);
    while (end > 0 && IsContinuationByte(name[end])) {
        --end;
    }
    std::string stem = name.substr(0, end);
    // Leading dots would make a hidden file. A stem of nothing but dots ends up empty and takes
    // the fallback name.
    stem.erase(0, stem.find_first_not_of('.'));
    return {stem.empty() ? kFallbackName : stem, extension};
}

}  // namespace

Result<std::string> publishDownload(const OpenFile& temporary, const std::string& folder, std::string_view name) {
    const auto [stem, extension] = SafeName(name);
    return platform::PublishNumbered(temporary, folder, stem, extension);
}

}  // namespace tovrel::app
