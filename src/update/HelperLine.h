#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/Context.h"

// The two lines that the app and its helper exchange over the helper's standard streams.
namespace tovrel::update {

/// From the helper: the new bundle is verified and staged.
constexpr std::string_view kReadyLine = "READY\n";
/// From the app, as it exits: go ahead.
constexpr std::string_view kCommitLine = "COMMIT\n";

/// Up to and including the first line feed, or what came before the end or the limit. Fails only with the context.
Result<std::string> ReadLine(const Context& context, int descriptor, std::size_t limit);

}  // namespace tovrel::update
