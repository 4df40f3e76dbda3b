#pragma once

#include "base/FileSystem.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/Seeder.h"
#include "swarm/Manager.h"

namespace tovrel::swarm {

/// A manager on a fresh folder, and a folder for content to seed.
class TorrentFixture : public testing::Test {
protected:
    void SetUp() override { REQUIRE_LAN(); }

    /// Ends the manager as quitting does, and starts the next one on the same folder.
    void Relaunch(std::int64_t capacity = Manager::kDefaultCapacity) { manager_.emplace(home_ / "torrents", capacity); }

    std::shared_ptr<FS> Open(const std::string& target) { return Must(manager_->Open(context(), target)); }

    /// Whether the range holds the bytes of `PatternBytes`.
    testing::AssertionResult Reads(FS& source, const std::string& path, std::int64_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        const auto count = source.ReadAt(context(), path, bytes, offset);
        if (!count || *count != size || bytes != PatternBytes(size, offset)) {
            return testing::AssertionFailure() << "wrong bytes at " << offset << ": " << ErrorText(count);
        }
        return testing::AssertionSuccess();
    }

    std::int64_t CachedBytes() const {
        std::int64_t total = 0;
        for (const FileInfo& file : Must(ReadFolder(home_ / "torrents/pieces"))) {
            total += file.size;
        }
        return total;
    }

    const Context& context() const { return patience_.context(); }

    const CancelScope patience_{Context(), 4 * kPatience};
    TempFolder content_;
    TempFolder home_;
    std::optional<Manager> manager_{std::in_place, home_ / "torrents"};
};

}  // namespace tovrel::swarm
