#pragma once

#include <functional>
#include <utility>

namespace tovrel::stream {

/// Keeps something in a store until it is released, assigned to or destroyed. It must not outlive the store.
class [[nodiscard]] Hold {
public:
    Hold() = default;
    explicit Hold(std::function<void()> release) : release_(std::move(release)) {}
    Hold(Hold&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
    ~Hold() { Release(); }

    Hold& operator=(Hold&& other) noexcept {
        Hold previous(std::exchange(release_, std::exchange(other.release_, nullptr)));
        return *this;
    }

    void Release() {
        if (const auto release = std::exchange(release_, nullptr)) {
            release();
        }
    }

private:
    std::function<void()> release_;
};

}  // namespace tovrel::stream
