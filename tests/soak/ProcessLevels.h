#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tovrel::app {

/// What a process holds, as the kernel counts it.
struct Levels {
    std::int64_t threads = 0;
    std::int64_t descriptors = 0;
    std::int64_t children = 0;
    std::int64_t residentKiB = 0;
};

Levels Measure(pid_t process);
std::string Describe(const Levels& levels);
/// What each descriptor of a process is open on, with the ports of a TCP socket.
std::string DescribeDescriptors(pid_t process);

}  // namespace tovrel::app
