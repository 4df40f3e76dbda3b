#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/FileInfo.h"
#include "remote/Config.h"
#include "remote/Socket.h"

namespace tovrel::remote {

/// A logged-in control connection in binary mode, for one task at a time. A refusal fails with the server's reply.
class FtpConnection {
public:
    static Result<std::unique_ptr<FtpConnection>> Open(const Context& context, const Config& config);

    /// Whether every reply that was due has been read whole and the server has said nothing since.
    bool Reusable() const { return inStep_ && received_.empty() && !control_.Readable(); }

    /// Links to files have their target's size and time where the server tells them.
    Result<std::vector<FileInfo>> List(const Context& context, const std::string& folder);
    /// Empty when the server knows no such file, or does not tell.
    Result<std::optional<std::int64_t>> Size(const Context& context, const std::string& path);
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to);

    /// The data connection with the file's bytes from the offset on. `FinishTransfer` is due at its end.
    Result<Socket> Retrieve(const Context& context, const std::string& path, std::int64_t offset);
    /// Reads the server's verdict on the transfer.
    Result<void> FinishTransfer(const Context& context);
    /// Ends a transfer whose data connection was closed before its end, so that the connection can serve again.
    Result<void> AbortTransfer(const Context& context);

private:
    /// The first digit of a reply's code.
    enum class Kind { Preliminary = 1, Done = 2, Continue = 3 };

    struct Reply {
        bool Is(Kind kind) const { return code / 100 == static_cast<int>(kind); }
        Result<void> Expect(Kind kind) const;

        int code;
        std::string text;
    };

    explicit FtpConnection(Socket control) : control_(std::move(control)) {}

    Result<void> LogIn(const Context& context, const Config& config);
    Result<Socket> StartTransfer(const Context& context, const std::string& command, std::int64_t offset = 0);
    Result<int> PassivePort(const Context& context);
    Result<std::string> ReadListing(const Context& context, const std::string& command);
    Result<void> DescribeTarget(const Context& context, const std::string& path, FileInfo& link);

    Result<void> ReadAbortReplies(const Context& context);
    Result<void> Demand(const Context& context, const std::string& command, Kind expected);
    Result<Reply> Ask(const Context& context, const std::string& command);
    Result<void> Send(const Context& context, const std::string& command);
    Result<Reply> ReadReply(const Context& context);
    Result<std::string> ReadLine(const Context& context);

    Socket control_;
    std::string received_;
    bool inStep_ = false;
    bool machineListings_ = false;
    bool extendedPassive_ = true;
};

}  // namespace tovrel::remote
