/*
 * Reads a process's thread, descriptor, child and memory figures from /proc, and renders them as
 * text for notes and failure messages. Measure takes the numbers and Describe prints them, while
 * DescribeDescriptors walks the open descriptors and joins their link targets to the socket tables
 * by inode. Nothing is kept between calls, and a folder or file that cannot be opened counts as
 * empty, so a process that has gone reads as zeros rather than as an error.
 */
#include "ProcessLevels.h"

#include <charconv>
#include <filesystem>
#include <map>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::app {

namespace {

namespace fs = std::filesystem;

std::int64_t Count(const fs::path& folder) {
    // On failure the iterator equals the end iterator, so the distance is 0.
    std::error_code error;
    return std::distance(fs::directory_iterator(folder, error), fs::directory_iterator());
}

/// The TCP sockets of a process's network, by inode, as "local port>remote port".
std::map<std::string, std::string> TcpSockets(pid_t process) {
    const auto port = [](std::string_view address) {
        // The kernel writes addresses as hex, so "0100007F:1F90" gives "1F90", which is port 8080.
        const std::string_view hex = address.substr(address.rfind(':') + 1);
        int number = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), number, 16);
        return number;
    };
    std::map<std::string, std::string> sockets;
    for (const char* table : {"tcp", "tcp6"}) {
        const std::string text = ReadFile(fmt::format("/proc/{}/net/{}", process, table)).value_or("");
        for (const std::string_view line : Split(text, "\n")) {
            const auto fields = Fields(line);
            // The heading row has more than nine fields too, so only its "sl" tells it from a
            // socket.
            if (fields.size() > 9 && fields[0] != "sl") {
                // The key is spelled as the link in /proc/<pid>/fd reads, so that a link target
                // can be looked up unchanged.
                sockets[fmt::format("socket:[{}]", fields[9])] = fmt::format("{}>{}", port(fields[1]), port(fields[2]));
            }
        }
    }
    return sockets;
}

}  // namespace

Levels Measure(pid_t process) {
    const fs::path proc = fmt::format("/proc/{}", process);
    Levels levels{Count(proc / "task"), Count(proc / "fd")};
    std::error_code error;
    for (const auto& task : fs::directory_iterator(proc / "task", error)) {
        // Each thread lists just the children it started itself, so the process's total is the sum
        // over its threads.
        const std::string children = ReadFile(task.path() / "children").value_or("");
        levels.children += static_cast<std::int64_t>(Fields(children).size());
    }
    const std::string status = ReadFile(proc / "status").value_or("");
    for (const std::string_view line : Split(status, "\n")) {
        if (line.starts_with("VmRSS:")) {
            // From "VmRSS:  2048 kB" this takes 2048; without such a line the level stays 0.
            levels.residentKiB = ParseNumber<std::int64_t>(Fields(line).at(1)).value_or(0);
        }
    }
    return levels;
}

std::string Describe(const Levels& levels) {
    return fmt::format("{} threads, {} descriptors, {} children, {} KiB resident", levels.threads, levels.descriptors,
                       levels.children, levels.residentKiB);
}

std::string DescribeDescriptors(pid_t process) {
    const auto sockets = TcpSockets(process);
    std::string text;
    std::error_code error;
    for (const auto& descriptor : fs::directory_iterator(fmt::format("/proc/{}/fd", process), error)) {
        // A descriptor closed since the folder was listed gives an empty target, which matches no
        // socket.
        const std::string target = fs::read_symlink(descriptor.path(), error).string();
        const auto socket = sockets.find(target);
        // A TCP socket reads like " 7=socket:[4321](tcp 8080>51000)", anything else just like "
        // 3=/dev/null".
        text += fmt::format(" {}={}{}", descriptor.path().filename().string(), target,
                            socket == sockets.end() ? "" : "(tcp " + socket->second + ")");
    }
    return text;
}

}  // namespace tovrel::app
