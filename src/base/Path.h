#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"

/// Slash-separated paths, on this machine or inside any source. Purely lexical: nothing here touches a disk.
namespace tovrel::inline base::path {

/// Resolves "." and "..", and drops repeated and trailing slashes. The empty path becomes ".".
std::string Clean(std::string_view path);

/// Joins the non-empty elements and cleans the result. Empty when all of them are.
std::string Join(std::string_view first, std::string_view second);

template <typename... Rest>
std::string Join(std::string_view first, std::string_view second, std::string_view third, const Rest&... rest) {
    return Join(Join(first, second), third, rest...);
}

/// All but the last element, cleaned: "/a" for "/a/b", "." for "b".
std::string Dir(std::string_view path);
/// The last element, trailing slashes ignored: "b" for "/a/b/", "/" for "/", "." for "".
std::string Base(std::string_view path);
/// From the last "." of the last element on: ".mkv" for "a.b.mkv" and for ".mkv"; empty without a dot.
std::string Extension(std::string_view path);

inline bool IsAbsolute(std::string_view path) {
    return path.starts_with('/');
}

/// Refuses a path with a zero byte, which the system would silently cut short.
Result<void> CheckUsable(std::string_view operation, std::string_view path);

}  // namespace tovrel::inline base::path
