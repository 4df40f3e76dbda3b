#pragma once

#include <functional>

#include "remote/FS.h"

namespace tovrel::inline support {

/// A source without streams whose every read is answered by a function, from any task.
class ScriptedSource : public remote::FS {
public:
    /// Returns the bytes; more than `length` are cut.
    using Script = std::function<Result<std::string>(const Context& context, std::int64_t offset, std::size_t length)>;

    explicit ScriptedSource(Script script) : script_(std::move(script)) {}

    Result<void> Close() override { return {}; }
    std::string ID() const override { return "scripted"; }
    Result<std::vector<remote::Entry>> List(const Context&, const std::string&) override { return Fail("no folders"); }
    Result<void> Rename(const Context&, const std::string&, const std::string&) override { return Fail("read-only"); }

    Result<std::size_t> ReadAt(const Context& context, const std::string&, std::span<char> buffer,
                               std::int64_t offset) override {
        TRY_ASSIGN(const std::string bytes, script_(context, offset, buffer.size()));
        return bytes.copy(buffer.data(), buffer.size());
    }

    /// What a source that has stopped answering gives, once its reader has given up.
    static Result<std::string> Stall(const Context& context) {
        context.Wait();
        return Fail(context.Err());
    }

private:
    const Script script_;
};

}  // namespace tovrel::inline support
