#pragma once

#include <string>
#include <string_view>

namespace tovrel::inline support {

/// The absolute path of a file of the checkout, such as "scripts/release".
std::string SourcePath(std::string_view name);
/// The absolute path of something built, such as "tovrel-bridge".
std::string BuiltPath(std::string_view name);

}  // namespace tovrel::inline support
