#include "base/Path.h"

#include <cerrno>
#include <vector>

#include "base/Text.h"

namespace tovrel::inline base::path {

std::string Clean(std::string_view path) {
    const bool absolute = IsAbsolute(path);
    std::vector<std::string_view> kept;
    for (const std::string_view element : Split(path, "/")) {
        if (element.empty() || element == ".") {
            continue;
        }
        if (element == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
        } else if (element != ".." || !absolute) {
            kept.push_back(element);
        }
    }
    if (absolute) {
        return "/" + JoinTexts(kept, "/");
    }
    return kept.empty() ? "." : JoinTexts(kept, "/");
}

std::string Join(std::string_view first, std::string_view second) {
    if (first.empty()) {
        return second.empty() ? "" : Clean(second);
    }
    return Clean(std::string(first).append("/").append(second));
}

std::string Dir(std::string_view path) {
    return Clean(path.substr(0, path.rfind('/') + 1));
}

std::string Base(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    path = path.substr(0, path.find_last_not_of('/') + 1);
    return path.empty() ? "/" : std::string(path.substr(path.rfind('/') + 1));
}

std::string Extension(std::string_view path) {
    const auto mark = path.find_last_of("./");
    return mark != path.npos && path[mark] == '.' ? std::string(path.substr(mark)) : "";
}

Result<void> CheckUsable(std::string_view operation, std::string_view path) {
    if (const auto zero = path.find('\0'); zero != path.npos) {
        return Fail(Error::System(EINVAL, operation, path.substr(0, zero)));
    }
    return {};
}

}  // namespace tovrel::inline base::path
