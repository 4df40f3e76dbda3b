/*
 * Copies a listed file to the local disk through the stream store, or renames it on its own
 * source. Failures go back to the caller as results; only progress is sent as status events.
 */
#include "app/Transfers.h"

#include "base/Number.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "stream/Reader.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr auto kMoveLimit = 30s;
constexpr std::size_t kCopyBuffer = 256 * kKiB;

// A read of zero bytes marks the end, and only then is the file synced. The context is checked
// before each buffer, so a cancelled copy stops after at most one more read and write.
Result<void> Copy(const Context& context, stream::Reader& reader, OpenFile& destination) {
    std::string buffer(kCopyBuffer, '\0');
    while (true) {
        TRY(context.Check());
        TRY_ASSIGN(const std::size_t count, reader.Read(buffer));
        if (count == 0) {
            return destination.Sync();
        }
        TRY(destination.Write({buffer.data(), count}));
    }
}

}  // namespace

Result<void> Transfers::download(const Context& context, const Browser::Row& row, const std::string& destination) {
    if (row.entry.dir) {
        return {};
    }
    // Held until the method returns. A third download is refused at once instead of waiting for a
    // slot.
    const Semaphore::Slot slot = downloads_.TryAcquire();
    if (!slot) {
        return Fail("Two downloads are already running");
    }
    if (destination.empty()) {
        return {};
    }
    TRY_ASSIGN(OpenFile target, OpenFile::CreateExclusive(destination));

    const stream::File file = services_.store.Register(row.source.fs(), row.entry);
    auto reader = services_.store.NewReader(context, file, stream::kBackground);
    services_.events.status("Downloading " + row.entry.name + "…");
    if (const auto copied = Copy(context, reader, target); !copied) {
        return Fail(copied.error().Wrap("Download incomplete at " + destination + ": "));
    }
    services_.events.status("Downloaded " + row.entry.name);
    return {};
}

Result<void> Transfers::move(const Context& context, const Browser::Row& row, const std::string& destination) {
    if (destination.empty()) {
        return {};
    }
    const std::string folder = path::Dir(row.entry.path);
    // For a row /films/a.mkv, the destination "old/a.mkv" becomes /films/old/a.mkv.
    const std::string to = path::IsAbsolute(destination) ? destination : path::Join(folder, destination);
    const CancelScope limit(context, kMoveLimit);
    TRY(row.source.fs()->Rename(limit.context(), row.entry.path, to));
    services_.events.status("Moved " + row.entry.name);
    // Both folders are passed on because both listings have changed; for a plain rename they are
    // the same.
    browser_.moved(row.source, folder, path::Dir(to));
    return {};
}

}  // namespace tovrel::app
