#pragma once

#include <memory>
#include <optional>

#include "remote/Config.h"
#include "remote/FS.h"

namespace tovrel::app {

/// Keeps a source open: it is closed when the last copy of its owner goes. Closing may wait for the network, so the
/// last copy is never dropped under a lock or on the main thread. Empty by default.
class SourceOwner {
public:
    SourceOwner() = default;
    explicit SourceOwner(std::shared_ptr<remote::FS> source, std::optional<remote::Config> profile = {})
        : closer_(std::make_shared<Closer>(std::move(source), std::move(profile))) {}

    bool operator==(const SourceOwner&) const = default;
    explicit operator bool() const { return closer_ != nullptr; }

    /// The source of a non-empty owner. Holding this pointer does not keep the source open.
    const std::shared_ptr<remote::FS>& fs() const { return closer_->source; }
    /// What opens the source again; absent for the local disk.
    const std::optional<remote::Config>& profile() const { return closer_->profile; }

private:
    struct Closer {
        ~Closer() { std::ignore = source->Close(); }

        const std::shared_ptr<remote::FS> source;
        const std::optional<remote::Config> profile;
    };

    std::shared_ptr<Closer> closer_;
};

}  // namespace tovrel::app
