/*
 * Mounts a tmpfs inside a child's namespaces and reaches it through that child's root under /proc,
 * so the volume can be filled and freed without touching this process's mounts.
 */
#include "support/SmallVolume.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "support/Eventually.h"

namespace tovrel::inline support {

namespace {

constexpr char kFiller[] = "filler";

}  // namespace

// Both unshare and the shell exec their successor, so the process id in path_ stays right. With -e
// a failed mount ends the shell before it makes the marker, which therefore proves the mount.
SmallVolume::SmallVolume(std::size_t bytes)
    : holder_({{"unshare", "-rm", "sh", "-ec",
                fmt::format("mount -t tmpfs -o size={} tmpfs \"$0\"; touch \"$0/.mounted\"; exec sleep 1000000", bytes),
                mountPoint_.path()}}),
      path_(fmt::format("/proc/{}/root{}", holder_.process().id(), mountPoint_.path())) {
    if (!Eventually([&] { return Stat(path_ + "/.mounted").has_value(); })) {
        throw std::runtime_error("no small volume: " + holder_.Log());
    }
}

void SmallVolume::Fill() const {
    const int file = ::open((path_ + "/" + kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (::write(file, block.data(), block.size()) > 0) {
    }
    // What is left of the last page.
    while (::write(file, "x", 1) > 0) {
    }
    ::close(file);
}

void SmallVolume::Free() const {
    std::ignore = Remove(path_ + "/" + kFiller);
}

}  // namespace tovrel::inline support
