#pragma once

#include <poll.h>

#include <cerrno>
#include <span>
#include <utility>

#include "base/Context.h"

namespace tovrel::inline base {

/// Owns a file descriptor. Every descriptor is opened close-on-exec.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();

    explicit operator bool() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }
    [[nodiscard]] int Release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

struct Pipe {
    static Result<Pipe> Create();

    Descriptor reader;
    Descriptor writer;
};

/// Waits until one of the descriptors has an event, and fills in `revents`. Fails as soon as the context ends.
Result<void> Poll(const Context& context, std::span<pollfd> descriptors);
/// The same for one descriptor; `events` is `POLLIN` or `POLLOUT`.
Result<void> Poll(const Context& context, int descriptor, short events);

/// Repeats a system call that a signal interrupted.
template <typename Call>
auto RetryInterrupted(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

}  // namespace tovrel::inline base
