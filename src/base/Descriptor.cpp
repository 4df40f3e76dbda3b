#include "base/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tovrel::inline base {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    Descriptor previous(std::exchange(descriptor_, other.Release()));
    return *this;
}

Descriptor::~Descriptor() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

Result<Pipe> Pipe::Create() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return Fail(Error::System(errno, "pipe"));
    }
    return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

Result<void> Poll(const Context& context, std::span<pollfd> descriptors) {
    TRY(context.Check());
    // A busy stream is usually ready, and then needs no wake-up pipe.
    if (::poll(descriptors.data(), descriptors.size(), 0) > 0) {
        return {};
    }

    TRY_ASSIGN(const Pipe wake, Pipe::Create());
    const Subscription subscription = context.OnDone([&wake] { std::ignore = ::write(wake.writer.get(), "", 1); });
    std::vector<pollfd> watched(descriptors.begin(), descriptors.end());
    watched.push_back({.fd = wake.reader.get(), .events = POLLIN});
    if (RetryInterrupted([&] { return ::poll(watched.data(), watched.size(), -1); }) < 0) {
        return Fail(Error::System(errno, "poll"));
    }
    std::copy_n(watched.begin(), descriptors.size(), descriptors.begin());
    return context.Check();
}

Result<void> Poll(const Context& context, int descriptor, short events) {
    pollfd watched{.fd = descriptor, .events = events};
    return Poll(context, std::span(&watched, 1));
}

}  // namespace tovrel::inline base
