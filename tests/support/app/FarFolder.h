#pragma once

#include <atomic>

#include "remote/Local.h"

namespace tovrel::inline support {

/// The local disk, seen as a source that is somewhere else: it can be closed, and its reads can be held up.
class FarFolder final : public remote::FS {
public:
    std::atomic<bool> closed = false;
    std::atomic<bool> stalled = false;

    Result<void> Close() override {
        closed = true;
        return {};
    }

    std::string ID() const override { return "far"; }

    Result<std::vector<remote::Entry>> List(const Context& context, const std::string& folder) override {
        return disk_.List(context, folder);
    }

    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override {
        while (stalled) {
            TRY(context.Sleep(5ms));
        }
        return closed ? Fail("source closed") : disk_.ReadAt(context, path, buffer, offset);
    }

    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override {
        return disk_.Rename(context, from, to);
    }

private:
    remote::Local disk_;
};

}  // namespace tovrel::inline support
