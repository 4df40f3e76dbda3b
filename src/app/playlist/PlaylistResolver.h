#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/playlist/PlaylistState.h"
#include "app/settings/Settings.h"

namespace tovrel::app {

/// Turns a playlist item back into a source and a file in it. Thread-safe and slow.
class PlaylistResolver {
public:
    /// Opens the source of a profile, whatever its protocol.
    using Connector = std::function<Result<std::shared_ptr<remote::FS>>(const Context&, const remote::Config&)>;

    struct Resolved {
        SourceOwner owner;
        remote::Entry entry;
    };

    PlaylistResolver(PlaylistState& state, Settings& settings, Connector connect)
        : state_(state), settings_(settings), connect_(std::move(connect)) {}

    /// Connects anew unless the item came from the browser, and gives the item the name that its source lists. An item
    /// that is gone fails as cancelled.
    Result<Resolved> Resolve(const Context& context, const std::string& id) const;

private:
    Result<Resolved> ResolveRemote(const Context& context, const PlaylistReference& reference) const;
    remote::Config WithSavedCredentials(remote::Config profile) const;

    PlaylistState& state_;
    Settings& settings_;
    const Connector connect_;
};

}  // namespace tovrel::app
