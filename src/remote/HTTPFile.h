#pragma once

#include <functional>
#include <memory>

#include "http/Client.h"
#include "remote/Config.h"
#include "remote/FS.h"

namespace tovrel::remote {

/// The detail of the error of a file that needs HTTP Basic credentials.
struct HTTPAuthError {
    /// The final URL when redirects led to another origin, else empty.
    std::string source;
};

/// The detail of an error that is told with a general text: what the connection itself reported, such as a
/// certificate that is not trusted or a chain of too many redirects.
struct HTTPTransportCause {
    std::string text;
};

/// An error that already has its final wording, and is passed on where other failures get a general text.
Error httpSourceError(std::string text);
bool IsHTTPSourceError(const Error& error);

/// How long opening a file may wait for its server's first answer.
constexpr Duration kProbeLimit = 25s;

/// The connection settings of the sources that speak HTTP.
http::ClientOptions SourceClientOptions();

/// One HTTP(S) URL as a read-only source with a single file. Every read is a range request guarded by the validators
/// seen at opening, so a file that changes on the server gives errors instead of mixed bytes.
class HTTPFile final : public FS, public RangeFS, public BoundedRangeFS {
public:
    /// How the file's requests reach its server.
    struct Access {
        /// Sends a request and follows its redirects.
        std::function<Result<http::Response>(const Context&, const http::Request&)> send;
        /// Ends every request made through `send`.
        std::function<void()> close = [] {};
        bool allowHTML = false;
        /// What a file that changed on the server after opening is told by, where the owner of the file knows
        /// better advice than to reopen its URL; a new size counts as a change then.
        std::string changedText;
        Duration probeLimit = kProbeLimit;
    };

    /// Probes the file that a normalised profile names.
    static Result<std::shared_ptr<HTTPFile>> Open(const Context& context, Config config, Access access);

    /// The normalised profile, labelled with the file's name.
    const Config& config() const { return config_; }
    const Entry& entry() const { return entry_; }

    Result<void> Close() override;
    std::string ID() const override { return id_; }
    Result<std::vector<Entry>> List(const Context& context, const std::string& folder) override;
    Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) override;
    Result<void> Rename(const Context& context, const std::string& from, const std::string& to) override;
    Result<std::unique_ptr<Stream>> OpenRange(const Context& context, const std::string& path,
                                              std::int64_t offset) override;
    Result<std::unique_ptr<Stream>> OpenRangeTo(const Context& context, const std::string& path, std::int64_t from,
                                                std::int64_t to) override;

private:
    HTTPFile(Config config, Access access) : config_(std::move(config)), access_(std::move(access)) {}

    Result<void> Probe(const Context& context);
    Result<void> Describe(const http::Response& answer, std::int64_t size);
    Result<http::Response> Request(const Context& context, std::int64_t from, std::int64_t to) const;
    bool HasChanged(const http::Headers& headers) const;

    Config config_;
    const Access access_;
    CancelScope open_;
    Entry entry_;
    std::string id_;
    std::string etag_;
    std::string modified_;
};

Result<std::shared_ptr<HTTPFile>> OpenHTTP(const Context& context, const Config& config,
                                           const http::ClientOptions& options = SourceClientOptions(),
                                           Duration probeLimit = kProbeLimit);

}  // namespace tovrel::remote
