// The body of a reply from an SFTP server, as each of the replies that a folder read and a file read expect.

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "Check.h"
#include "remote/sftp/SftpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    using remote::sftp::Type;
    if (size == 0) {
        return 0;
    }
    const remote::sftp::Reply reply{static_cast<Type>(data[0]),
                                    std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
    std::ignore = reply.IsEnd();
    std::ignore = reply.Expect(Type::Handle);
    std::vector<FileInfo> files;
    if (remote::sftp::AddNames(reply, files)) {
        for (const FileInfo& file : files) {
            FUZZ_CHECK(file.size >= 0 && file.name != "." && file.name != "..");
        }
    }
    ByteReader reader(reply.body);
    FUZZ_CHECK(remote::sftp::ReadAttributes(reader).size >= 0);
    ByteReader text(reply.body);
    std::ignore = remote::sftp::ReadText(text);
    return 0;
}
