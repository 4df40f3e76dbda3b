#pragma once

#include <string>
#include <string_view>

namespace tovrel::http {

/// The file name that a `Content-Disposition` header suggests, unchecked; empty when it has none or is malformed.
std::string SuggestedFileName(std::string_view contentDisposition);

}  // namespace tovrel::http
