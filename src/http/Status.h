#pragma once

#include <string_view>

namespace tovrel::http {

/// The standard text of a status code, such as "Not Found"; empty for an unknown code.
std::string_view ReasonPhrase(int status);

}  // namespace tovrel::http
