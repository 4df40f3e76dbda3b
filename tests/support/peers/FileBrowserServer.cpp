/*
 * Answers a small file API over HTTP from a folder on disk. Handle sorts the requests: a login
 * gets a new token from Token, and any other API request needs one that ExpiryOf still accepts
 * before HandleSigned passes it to List, Download or Move. The account settings and the generation
 * are atomics that a test can change while requests run, and each token check reads them again.
 * The map of issued tokens is shared under mutex_.
 */
#include "support/peers/FileBrowserServer.h"

#include <ctime>

#include <fmt/chrono.h>

#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Json.h"
#include "base/Text.h"
#include "http/Content.h"
#include "support/Must.h"

namespace tovrel::inline support {

namespace {

/// The real server asks for a renewal of every token that expires within this time.
constexpr std::int64_t kRenewalWindowSeconds = 60 * 60;

// Splits modified, a count of nanoseconds, into whole seconds and a nine-digit rest: 1500000000
// becomes 1970-01-01T00:00:01.500000000Z. A type passed in wins over the name's ending.
json::Object Describe(const FileInfo& file, std::string_view type = {}) {
    const std::string time =
        fmt::format("{:%FT%T}.{:09}Z", fmt::gmtime(file.modified / std::nano::den), file.modified % std::nano::den);
    return {{"name", file.name},
            {"size", file.size},
            {"modified", time},
            {"isDir", file.IsDirectory()},
            {"type", !type.empty()                 ? type
                     : file.name.ends_with(".flv") ? "video"
                                                   : "blob"}};
}

/// A link is listed as its target, under its own name.
json::Object DescribeListed(const std::string& folder, const FileInfo& file) {
    if (file.type != FileType::Link) {
        return Describe(file);
    }
    const auto target = Stat(folder + "/" + file.name);
    if (!target) {
        return Describe(file, "invalid_link");
    }
    FileInfo shown = *target;
    shown.name = file.name;
    return Describe(shown);
}

}  // namespace

// server_ is the last member, so the token map and its mutex exist before Handle can run, and the
// server is destroyed before them.
FileBrowserServer::FileBrowserServer(std::string root)
    : root_(std::move(root)),
      server_(Must(http::Listener::Open()), std::bind_front(&FileBrowserServer::Handle, this)) {}

std::string FileBrowserServer::Token() {
    const std::int64_t expiry = std::time(nullptr) + tokenSeconds;
    const json::Object permissions{{"download", true}, {"rename", mayRename.load()}};
    const json::Object claims{{"exp", expiry}, {"user", json::Object{{"id", userId.load()}, {"perm", permissions}}}};
    // URL-safe Base64 has no dot, so ExpiryOf can split the token at its dots into exactly three
    // parts.
    std::string token =
        fmt::format("head.{}.{}", EncodeBase64(json::Encode(claims), Base64::UrlSafe), generation_.load());
    std::lock_guard lock(mutex_);
    issued_[token] = expiry;
    return token;
}

std::int64_t FileBrowserServer::ExpiryOf(const std::string& token) {
    // A token names its account and permissions, and is good only while they stand.
    const json::Object permissions{{"download", true}, {"rename", mayRename.load()}};
    // This must encode to the same text as the user object in Token, because it is searched for in
    // the claims as a substring. Once userId goes from 7 to 8, a token holding 7 stops matching.
    const std::string account = json::Encode(json::Object{{"id", userId.load()}, {"perm", permissions}});
    const auto parts = Split(token, ".");
    const auto claims = parts.size() == 3 ? DecodeBase64(parts[1], Base64::UrlSafe) : std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = issued_.find(token);
    // claims is set only for a token of three parts, so parts[2] exists when it is read. A token
    // that expires in the current second is already refused.
    const bool good = found != issued_.end() && found->second > std::time(nullptr) && claims &&
                      Contains(*claims, account) && parts[2] == std::to_string(generation_.load());
    return good ? found->second : 0;
}

void FileBrowserServer::Handle(http::ResponseWriter& writer, const http::ServerRequest& request) {
    const http::Headers& headers = request.headers;
    const bool posted = request.method == "POST" && headers.Get("Content-Type") == "application/json";
    if (headers.Get("User-Agent") != "Tovrel" || headers.Has("Authorization") || headers.Has("Cookie") ||
        headers.Has("Referer")) {
        writer.Send(400);
    } else if (!request.path.starts_with("/fb/api/")) {
        writer.NotFound();
    } else if (posted && request.path == "/fb/api/login") {
        ++logins;
        // The body is compared as text, so the same JSON in another key order gets a 403.
        const bool welcome = request.body == R"({"password":"secret","recaptcha":"","username":"tester"})";
        writer.Send(welcome ? 200 : 403, welcome ? Token() + "\n" : "");
    } else if (const std::int64_t expiry = ExpiryOf(headers.Get("X-Auth")); expiry == 0) {
        // The branches below run only with a good token, so an expired one cannot be renewed.
        writer.Send(401);
    } else if (posted && request.path == "/fb/api/renew" && request.body.empty()) {
        ++renewals;
        writer.Send(200, Token());
    } else {
        // Set before HandleSigned sends the answer, so that a 404 carries it too. A token issued
        // for 7200 seconds gets it after an hour, one for 3600 at once.
        if (expiry - std::time(nullptr) <= kRenewalWindowSeconds) {
            writer.headers().Set("X-Renew-Token", "true");
        }
        HandleSigned(writer, request);
    }
}

void FileBrowserServer::HandleSigned(http::ResponseWriter& writer, const http::ServerRequest& request) {
    // "/fb/api/resources/" leaves an empty second part, which stands for the served folder itself.
    const auto parts = Cut(TrimPrefix(request.path, "/fb/api/"), "/");
    if (!parts || request.headers.Get("Accept-Encoding") != "identity") {
        return writer.Send(400);
    }
    const std::string use = fmt::format("{} {}", request.method, parts->first);
    const std::string path = fmt::format("{}/{}", root_, parts->second);
    // Tested before the disk, so an entry of this name is never reached. The next check uses
    // Lstat, which also finds a broken link; that link then fails in Download with a 500 instead
    // of a 404.
    if (parts->second == "away") {
        writer.headers().Set("Location", "/fb/api/../elsewhere");
        writer.Send(302);
    } else if (!Lstat(path)) {
        writer.NotFound();
    } else if (use == "GET resources" && request.query.empty()) {
        List(writer, path);
    } else if (use == "GET raw" && request.query == http::Query{{"inline", "true"}} && request.headers.Has("Range")) {
        Download(writer, request, path);
    } else {
        writer.Send(use == "PATCH resources" ? Move(path, request.query) : 400);
    }
}

void FileBrowserServer::List(http::ResponseWriter& writer, const std::string& path) const {
    json::Array items{Describe({.name = "../x"}), Describe({}), Describe({.name = "negative", .size = -1})};
    // A folder that cannot be read counts as empty, and the answer still holds the three made-up
    // items.
    for (const FileInfo& file : ReadFolder(path).value_or(std::vector<FileInfo>())) {
        items.push_back(DescribeListed(path, file));
    }
    json::Object folder = Describe(Must(Stat(path)));
    folder.Set("items", std::move(items));
    writer.Send(200, json::Encode(std::move(folder)));
}

void FileBrowserServer::Download(http::ResponseWriter& writer, const http::ServerRequest& request,
                                 const std::string& path) {
    // Counted before the file is opened, so a download that fails counts as well.
    probes += request.headers.Has("If-Unmodified-Since") ? 0 : 1;
    auto file = OpenFile::Open(path);
    if (!file) {
        return writer.Send(500);
    }
    http::ServeOpenFile(writer, request, std::move(*file), Must(Lstat(path)).modified);
}

int FileBrowserServer::Move(const std::string& path, http::Query query) const {
    // Taken out first, so that the remaining parameters can be compared as a whole and an extra
    // one gets a 400.
    const std::string escaped = query["destination"];
    query.erase("destination");
    if (Contains(escaped, "/") ||
        query != http::Query{{"action", "rename"}, {"override", "false"}, {"rename", "false"}}) {
        return 400;
    }
    // The value must still be escaped here and start with its slash: "%2Fb.flv" becomes root_ +
    // "/b.flv". One that cannot be unescaped leaves root_ itself, which gives a 409 while that
    // folder exists.
    const std::string destination = root_ + http::UnescapeQuery(escaped).value_or("");
    if (Stat(destination)) {
        return 409;
    }
    return Rename(path, destination) ? 200 : 500;
}

}  // namespace tovrel::inline support
