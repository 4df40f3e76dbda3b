// Lines of MLSD and LIST listings. The connection drops the entries whose names are not those of an entry.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "Check.h"
#include "remote/Server.h"
#include "remote/ftp/FtpListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::int64_t kNow = 1'750'000'000;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        for (const auto& file : {remote::ParseMachineListLine(line), remote::ParseListLine(line, kNow)}) {
            if (file && remote::IsEntryName(file->name)) {
                FUZZ_CHECK(file->size >= 0);
            }
        }
        std::ignore = remote::ParseFtpTime(line);
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
    }
    return 0;
}
