/*
 * Brings HTTP and File Browser profiles into one standard form, so that equal addresses typed
 * differently are stored alike. Both normalizers take the URL apart with TakeUrl, check and adjust
 * it, and write it back with SetUrl.
 */
#include "remote/HTTPConfig.h"

#include <optional>

#include "base/Path.h"
#include "base/Text.h"
#include "http/Url.h"

namespace tovrel::remote {

namespace {

/// The profile's URL without credentials or fragment. The credentials go to a profile that has no user.
std::optional<http::Url> TakeUrl(Config& config) {
    auto url = http::Url::Parse(TrimSpace(config.source));
    if (!url || !url->IsHttp()) {
        return std::nullopt;
    }
    // A user already in the profile wins, and the URL's name and password are then dropped
    // together.
    if (url->user && config.user.empty()) {
        config.user = url->user->name;
        config.password = url->user->password;
    }
    url->user.reset();
    url->fragment.clear();
    url->host = ToLower(url->host);
    return *url;
}

void SetUrl(Config& config, const http::Url& url) {
    config.source = url.ToString();
    config.host = url.host;
    config.port = 0;
    // The trust field holds an SSH host-key fingerprint, which has no meaning for HTTP.
    config.trust.clear();
}

/// The server's own path within the address of one of its pages. A folder's page also gives the start folder.
std::string ServerPath(std::string_view page, std::string& startFolder) {
    // Trailing slashes go first, so that "/fb/files/" is treated like "/fb/files" and gives "/fb".
    while (page.ends_with('/')) {
        page.remove_suffix(1);
    }
    if (page.ends_with("/files")) {
        return std::string(TrimSuffix(page, "/files"));
    }
    const auto parts = Cut(page, "/files/");
    // A start folder that the user chose is kept. Otherwise "/fb/files/Films" gives the server
    // path "/fb" and the start folder "Films".
    if (parts && (startFolder.empty() || startFolder == "/")) {
        startFolder = parts->second;
    }
    return std::string(parts ? parts->first : TrimSuffix(page, "/login"));
}

}  // namespace

bool IsHTTP(std::string_view text) {
    const std::string lower = ToLower(TrimSpace(text));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

Result<Config> NormalizeHTTPConfig(Config config) {
    auto url = TakeUrl(config);
    if (!url) {
        return Fail("Enter a complete http:// or https:// video URL");
    }
    // Basic authentication joins name and password with a colon, so a colon in the name would
    // shift the split. The check follows TakeUrl because the name may come from the URL.
    if (Contains(config.user, ":")) {
        return Fail("An HTTP Basic username cannot contain a colon");
    }
    if (url->escapedPath.empty()) {
        url->escapedPath = "/";
    }
    SetUrl(config, *url);
    config.protocol = url->scheme;
    config.path = "/";
    return config;
}

Result<Config> NormalizeFileBrowserConfig(Config config) {
    auto url = TakeUrl(config);
    if (!url) {
        return Fail("Enter the File Browser server URL, for example https://files.example.com/filebrowser/");
    }
    const std::string serverPath = ServerPath(url->Path(), config.path);
    if (Contains(serverPath, "/api/")) {
        return Fail("Use the File Browser server URL, not a public download or API link");
    }
    if (config.user.empty()) {
        return Fail("Enter your File Browser username");
    }
    // Without its trailing slash the prefix also suits the label. A server at the root gives an
    // empty prefix and the URL path "/"; one at "fb" gives "/fb" and "/fb/".
    const std::string prefix(TrimSuffix(path::Join("/", serverPath), "/"));
    url->SetPath(prefix + "/");
    url->query.clear();
    SetUrl(config, *url);
    config.protocol = "filebrowser";
    // ServerPath may have set a folder without a leading slash; joining it to "/" makes "Films"
    // into "/Films".
    config.path = path::Join("/", config.path);
    config.label = url->host + prefix;
    return config;
}

}  // namespace tovrel::remote
