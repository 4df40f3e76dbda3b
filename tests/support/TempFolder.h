#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel::inline support {

/// A fresh folder that is removed with everything in it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const;

    /// Writes a file, with the folders above it, and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const;
    std::string Read(std::string_view name) const;
    /// The names in a subfolder, hidden ones too, sorted; none when it does not exist.
    std::vector<std::string> Names(std::string_view folder = {}) const;

private:
    std::string path_;
};

}  // namespace tovrel::inline support
