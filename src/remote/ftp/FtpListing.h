#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/FileInfo.h"

// FTP's listings name no time zone, so every time counts as UTC.
namespace tovrel::remote {

/// One line of an MLSD listing; empty for anything that is not an entry of the folder.
std::optional<FileInfo> ParseMachineListLine(std::string_view line);
/// One line of a LIST listing in the Unix or the DOS form. `now`, in Unix seconds, supplies a missing year.
std::optional<FileInfo> ParseListLine(std::string_view line, std::int64_t now);
/// "20240501123000", perhaps with a fraction, as a file time; 0 when it is something else.
std::int64_t ParseFtpTime(std::string_view text);

}  // namespace tovrel::remote
