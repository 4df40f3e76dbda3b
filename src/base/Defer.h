#pragma once

#include <utility>

namespace tovrel::inline base {

/// Runs a function on every way out of a block: `Defer release([&] { --busy; });`
template <typename Function>
class [[nodiscard]] Defer {
public:
    explicit Defer(Function function) : function_(std::move(function)) {}
    ~Defer() { function_(); }

    Defer(const Defer&) = delete;
    Defer& operator=(const Defer&) = delete;

private:
    Function function_;
};

}  // namespace tovrel::inline base
