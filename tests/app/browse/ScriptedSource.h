#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "base/Condition.h"
#include "base/Path.h"
#include "remote/FS.h"

namespace tovrel::app {

/// A tree of names whose listings a test can count, hold back and break.
class ScriptedSource final : public remote::FS {
public:
    /// Names that end in a slash are folders. A folder that was never set fails to list.
    void Set(const std::string& folder, const std::vector<std::string>& names) {
        std::vector<remote::Entry> entries;
        for (const std::string& name : names) {
            const FileType type = name.ends_with('/') ? FileType::Directory : FileType::Regular;
            entries.push_back(remote::FromInfo(folder, {.name = path::Base(name), .type = type}));
        }
        std::lock_guard lock(mutex_);
        folders_[folder] = std::move(entries);
    }

    void Hold(const std::string& folder) {
        std::lock_guard lock(mutex_);
        held_.insert(folder);
    }

    void Release() {
        std::lock_guard lock(mutex_);
        held_.clear();
        released_.NotifyAll();
    }

    /// The folders asked for so far, in order.
    std::vector<std::string> Listed() const {
        std::lock_guard lock(mutex_);
        return listed_;
    }

    Result<std::vector<remote::Entry>> List(const Context& context, const std::string& folder) override {
        std::unique_lock lock(mutex_);
        listed_.push_back(folder);
        ++waiting;
        const Result<void> released = released_.Wait(context, lock, [&] { return !held_.contains(folder); });
        --waiting;
        TRY(released);
        if (!folders_.contains(folder)) {
            return Fail(Error::NotExist());
        }
        return folders_[folder];
    }

    Result<void> Close() override {
        closed = true;
        return {};
    }

    std::string ID() const override { return "scripted"; }

    Result<std::size_t> ReadAt(const Context&, const std::string&, std::span<char>, std::int64_t) override {
        return Fail(Error::NotExist());
    }

    Result<void> Rename(const Context&, const std::string&, const std::string&) override { return Fail("read-only"); }

    /// How many listings are being held back.
    std::atomic<int> waiting = 0;
    std::atomic<bool> closed = false;

private:
    mutable std::mutex mutex_;
    Condition released_;
    std::map<std::string, std::vector<remote::Entry>> folders_;
    std::set<std::string> held_;
    std::vector<std::string> listed_;
};

}  // namespace tovrel::app
