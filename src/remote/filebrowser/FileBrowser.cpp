/*
 * Shows a File Browser server as a folder tree whose files are read through separate media files.
 * `Open` logs in and sets up an `Account` that the source and the views from `ForEntry` share.
 * `List` records the entries it sees, and reads look their path up there through `bound`, so a
 * path must have been listed before it can be read, unless the view was made for that entry.
 * `Rename` changes the server first and then forgets the outdated paths.
 */
#include "remote/filebrowser/FileBrowser.h"

#include "base/Number.h"
#include "base/Path.h"
#include "base/Sha256.h"
#include "remote/HTTPConfig.h"
#include "remote/Server.h"
#include "remote/filebrowser/FileBrowserDownloads.h"
#include "remote/filebrowser/FileBrowserListing.h"

namespace tovrel::remote {

namespace {

constexpr std::size_t kListingLimit = 32 * kMiB;

// Folds both kinds of failure into one result: a request that got no answer and an answer with a
// failing status. On success the body is still unread.
Result<http::Response> Succeed(const Context& context, FileBrowserApi& api, const http::Request& request) {
    auto answer = api.Do(context, request);
    if (!answer) {
        return Fail(api.requestError(context, answer.error()));
    }
    TRY(fbStatus(answer->status()));
    return answer;
}

/// The folder's entries, from its resource.
Result<std::vector<Entry>> resource(const Context& context, FileBrowserApi& api, const std::string& path) {
    TRY_ASSIGN(http::Response answer, Succeed(context, api, {.url = api.endpoint("resources", path)}));
    // Asking for one byte beyond the limit tells a body of exactly 32 MiB, which is allowed, from
    // a longer one that was cut off.
    const auto body = answer.ReadAll(kListingLimit + 1);
    if (!body) {
        return Fail(api.requestError(context, body.error()));
    }
    if (body->size() > kListingLimit) {
        return Fail(ListingTooLarge("File Browser", "32 MiB"));
    }
    return DecodeListing(*body, path);
}

}  // namespace

// The state behind one login, kept alive by every `FileBrowser` that points to it. `downloads`
// refers to `api` and so must stay declared after it, which also destroys it first. `mutex` guards
// `listed`.
struct FileBrowser::Account {
    Account(const Config& config, http::Url base) : api(config, std::move(base), SourceClientOptions()) {}

    FileBrowserApi api;
    FileBrowserDownloads downloads{api};
    std::string id;
    std::mutex mutex;
    std::map<std::string, Entry> listed;
};

Result<std::shared_ptr<FileBrowser>> FileBrowser::Open(const Context& context, const Config& config) {
    TRY_ASSIGN(const Config profile, NormalizeFileBrowserConfig(config));
    TRY_ASSIGN(http::Url base, http::Url::Parse(profile.source));
    auto account = std::make_shared<Account>(profile, std::move(base));
    // The claims read below, and later in `ReadOnly` and `Rename`, come from this login, so it has
    // to succeed first.
    TRY(account->api.LogIn(context));
    const std::string userId = std::to_string(account->api.claims().userId);
    account->id = "filebrowser:" + Sha256HexOfFields({profile.source, profile.user, userId});
    return std::shared_ptr<FileBrowser>(new FileBrowser(std::move(account), std::nullopt));
}

bool FileBrowser::ReadOnly() const {
    return !account_->api.claims().rename;
}

Result<void> FileBrowser::Close() {
    // The account is shared, so this closes it for every view made by `ForEntry` as well. Requests
    // are shut down before the wait for the downloads that use them.
    account_->api.Close();
    account_->downloads.Wait();
    return {};
}

std::string FileBrowser::ID() const {
    return account_->id;
}

std::shared_ptr<FS> FileBrowser::ForEntry(const Entry& entry) {
    // The view carries its own copy of the entry and therefore does not depend on `listed`, not
    // even after a rename has removed the path there.
    return std::shared_ptr<FS>(new FileBrowser(account_, entry));
}

Result<std::vector<Entry>> FileBrowser::List(const Context& context, const std::string& folder) {
    // Gives "movies" and "/movies" the same form, so that the paths recorded below do not depend
    // on the caller's spelling.
    const std::string cleaned = path::Join("/", folder);
    TRY_ASSIGN(const auto entries, resource(context, account_->api, cleaned));

    // Taken only after the server has answered, so a slow listing does not hold up lookups in
    // other threads.
    std::lock_guard lock(account_->mutex);
    for (const Entry& entry : entries) {
        account_->listed[entry.path] = entry;
    }
    return entries;
}

// Finds the entry, and with it the size, that a path stands for. It returns a copy, so the lock is
// released before any download starts.
Result<Entry> FileBrowser::bound(const std::string& path) const {
    if (only_) {
        return only_->path == path ? Result<Entry>(*only_) : Fail(Error::NotExist());
    }
    std::lock_guard lock(account_->mutex);
    const auto found = account_->listed.find(path);
    return found != account_->listed.end() ? Result<Entry>(found->second) : Fail(Error::NotExist());
}

Result<std::size_t> FileBrowser::ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                                        std::int64_t offset) {
    TRY_ASSIGN(const Entry entry, bound(path));
    TRY_ASSIGN(const auto file, account_->downloads.mediaFile(context, entry));
    // The media file goes by a path of its own, so the server's path must not be passed on to it.
    return file->ReadAt(context, file->entry().path, buffer, offset);
}

Result<std::unique_ptr<Stream>> FileBrowser::OpenRange(const Context& context, const std::string& path,
                                                       std::int64_t offset) {
    TRY_ASSIGN(const Entry entry, bound(path));
    // An open-ended range stops at the size that was listed.
    return OpenRangeTo(context, path, offset, entry.size);
}

Result<std::unique_ptr<Stream>> FileBrowser::OpenRangeTo(const Context& context, const std::string& path,
                                                         std::int64_t from, std::int64_t to) {
    TRY_ASSIGN(const Entry entry, bound(path));
    TRY_ASSIGN(const auto file, account_->downloads.mediaFile(context, entry));
    return file->OpenRangeTo(context, file->entry().path, from, to);
}

Result<void> FileBrowser::Rename(const Context& context, const std::string& from, const std::string& to) {
    const std::string source = path::Join("/", from);
    const std::string destination = path::Join("/", to);
    // Compared after cleaning, so that "a" and "/a" count as the same place. The root can be
    // neither moved nor replaced.
    if (source == "/" || destination == "/" || source == destination) {
        return Fail("Choose a different file or folder destination");
    }
    if (ReadOnly()) {
        return Fail("Your File Browser account does not have rename permission");
    }
    // The server unescapes the destination once more after it has parsed the query.
    const http::Query query{{"action", "rename"},
                            {"destination", http::EscapeQuery(destination)},
                            {"override", "false"},
                            {"rename", "false"}};
    TRY(Succeed(context, account_->api, {"PATCH", account_->api.endpoint("resources", source, query)}));

    std::lock_guard lock(account_->mutex);
    // Forgets the item and everything below it. The added slashes keep the match to whole names:
    // for "/a", both "/a" and "/a/b.mp4" go, while "/ab.mp4" stays. The new paths become known
    // with the next listing.
    std::erase_if(account_->listed, [&](const auto& entry) { return (entry.first + "/").starts_with(source + "/"); });
    return {};
}

}  // namespace tovrel::remote
