#include "remote/sftp/SftpPacket.h"

#include <algorithm>
#include <limits>

#include <fmt/core.h>

#include "base/Calendar.h"
#include "remote/Server.h"

namespace tovrel::remote::sftp {

namespace {

enum StatusCode : std::uint32_t { kOk = 0, kEndOfFile = 1, kNoSuchFile = 2, kPermissionDenied = 3 };

enum AttributeFlag : std::uint32_t { kSize = 1, kOwner = 2, kPermissions = 4, kTimes = 8, kExtended = 0x80000000 };

FileType TypeOfMode(std::uint32_t mode) {
    switch (mode & 0170000) {
        case 0100000: return FileType::Regular;
        case 0040000: return FileType::Directory;
        case 0120000: return FileType::Link;
        default: return FileType::Other;
    }
}

}  // namespace

bool Reply::IsEnd() const {
    return type == Type::Status && ByteReader(body).BigEndian<std::uint32_t>() == kEndOfFile;
}

Result<void> Reply::Expect(Type expected) const {
    ByteReader reader(body);
    const auto code = reader.BigEndian<std::uint32_t>();
    if (type != Type::Status || code == kOk) {
        return type == expected && !reader.overrun() ? Result<void>() : Fail(Malformed());
    }
    switch (code) {
        case kNoSuchFile: return Fail(Error::NotExist());
        case kPermissionDenied: return Fail("permission denied");
        default: return Fail(fmt::format("SFTP error {}: {}", code, ReadText(reader)));
    }
}

std::string Uint32(std::uint32_t number) {
    return {static_cast<char>(number >> 24), static_cast<char>(number >> 16), static_cast<char>(number >> 8),
            static_cast<char>(number)};
}

std::string Uint64(std::uint64_t number) {
    return Uint32(number >> 32) + Uint32(static_cast<std::uint32_t>(number));
}

std::string Text(std::string_view text) {
    return Uint32(text.size()).append(text);
}

std::string_view ReadText(ByteReader& reader) {
    return reader.Bytes(reader.BigEndian<std::uint32_t>());
}

FileInfo ReadAttributes(ByteReader& reader) {
    FileInfo info;
    const auto flags = reader.BigEndian<std::uint32_t>();
    if (flags & kSize) {
        info.size =
            std::min<std::uint64_t>(reader.BigEndian<std::uint64_t>(), std::numeric_limits<std::int64_t>::max());
    }
    if (flags & kOwner) {
        reader.BigEndian<std::uint64_t>();  // user and group
    }
    if (flags & kPermissions) {
        info.type = TypeOfMode(reader.BigEndian<std::uint32_t>());
    }
    if (flags & kTimes) {
        reader.BigEndian<std::uint32_t>();  // last access
        info.modified = ToFileTime(reader.BigEndian<std::uint32_t>());
    }
    for (auto left = flags & kExtended ? reader.BigEndian<std::uint32_t>() : 0; left > 0 && !reader.overrun(); --left) {
        ReadText(reader);
        ReadText(reader);
    }
    return info;
}

Result<void> AddNames(const Reply& reply, std::vector<FileInfo>& files) {
    TRY(reply.Expect(Type::Name));
    ByteReader reader(reply.body);
    for (auto left = reader.BigEndian<std::uint32_t>(); left > 0; --left) {
        const std::string_view name = ReadText(reader);
        ReadText(reader);  // the entry as `ls -l` would print it
        FileInfo file = ReadAttributes(reader);
        if (reader.overrun()) {
            return Fail(Malformed());
        }
        if (IsEntryName(name)) {
            file.name = name;
            files.push_back(std::move(file));
        }
    }
    return {};
}

Error Malformed() {
    return Error("malformed reply from the SFTP server");
}

}  // namespace tovrel::remote::sftp
