/*
 * Describes the machine and its programs: names for the system and processor, the kernel version,
 * and the processor found in an ELF header. Architecture is settled at compile time, whereas
 * ExecutableArchitecture inspects a file, and both use the same names so that their results can be
 * compared.
 */
#include "platform/System.h"

#include <elf.h>
#include <sys/utsname.h>

#include <cerrno>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::platform {

// The descriptor must stay open while the path is in use, and the path holds only within this
// process.
std::string PathThrough(int folder) {
    return "/proc/self/fd/" + std::to_string(folder);
}

std::string_view OperatingSystem() {
    return "linux";
}

std::string_view Architecture() {
#if defined(__x86_64__)
    return "amd64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "";
#endif
}

Result<Version> SystemVersion() {
    utsname system{};
    if (::uname(&system) != 0) {
        return Fail(Error::System(errno, "uname"));
    }
    // A release such as "6.1.0-18-amd64" or "6.8-rc1".
    const std::string_view release = system.release;
    // Cuts the release at the first character that is neither digit nor dot: "6.1.0-18-amd64"
    // becomes "6.1.0" and gives 6 and 1, and "6.8-rc1" gives 6 and 8.
    const auto numbers = Split(release.substr(0, release.find_first_not_of("0123456789.")), ".");
    const auto major = ParseNumber<std::uint16_t>(numbers.front());
    const auto minor = numbers.size() > 1 ? ParseNumber<std::uint16_t>(numbers[1]) : std::nullopt;
    if (!major || !minor) {
        return Fail("cannot determine macOS version");
    }
    return Version{*major, *minor};
}

Result<std::string_view> ExecutableArchitecture(const std::string& path) {
    Elf64_Ehdr header{};
    TRY_ASSIGN(const std::string bytes, ReadFile(path, sizeof header));
    bytes.copy(reinterpret_cast<char*>(&header), sizeof header);
    // ET_DYN has to be accepted as well, because position-independent executables carry that type.
    if (bytes.size() < sizeof header || !bytes.starts_with(ELFMAG) || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        (header.e_type != ET_EXEC && header.e_type != ET_DYN)) {
        return Fail("not a 64-bit ELF program");
    }
    return header.e_machine == EM_X86_64 ? "amd64" : (header.e_machine == EM_AARCH64 ? "arm64" : "");
}

}  // namespace tovrel::platform
