#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteReader.h"
#include "base/FileInfo.h"
#include "base/Result.h"

/// The packets of SFTP version 3 that reading, listing and renaming need.
namespace tovrel::remote::sftp {

enum class Type : std::uint8_t {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Lstat = 7,
    OpenFolder = 11,
    ReadFolder = 12,
    Stat = 17,
    Rename = 18,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attributes = 105,
};

/// A reply without its length and its request's id.
struct Reply {
    /// Whether this is the status that ends a file or a folder.
    bool IsEnd() const;
    /// Fails with the server's error, or when the reply is of another type. `Status` stands for plain success.
    Result<void> Expect(Type expected) const;

    Type type;
    std::string body;
};

std::string Uint32(std::uint32_t number);
std::string Uint64(std::uint64_t number);
std::string Text(std::string_view text);

std::string_view ReadText(ByteReader& reader);
/// Everything but the name.
FileInfo ReadAttributes(ByteReader& reader);
/// Adds the entries of a `Name` reply to a folder read, leaving out "." and "..".
Result<void> AddNames(const Reply& reply, std::vector<FileInfo>& files);

Error Malformed();

}  // namespace tovrel::remote::sftp
