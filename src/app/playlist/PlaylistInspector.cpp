#include "app/playlist/PlaylistInspector.h"

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "ffmpeg/MediaInfo.h"
#include "ffmpeg/Timeline.h"
#include "remote/Local.h"
#include "stream/Store.h"

namespace tovrel::app {

namespace {

constexpr int kWorkers = 2;
/// Lets an item that is played right away go first, and paces the connections of a long playlist.
constexpr Duration kPause = 350ms;
constexpr Duration kInspectionTimeout = 25s;
constexpr std::size_t kLargestProbe = 1 * kMiB;
/// Within the inspection's own time, so that a file too long to read through leaves time to describe it.
constexpr Duration kScanTimeout = 15s;

bool HasRuns(std::string_view probed) {
    const auto value = json::Parse(probed);
    return value && !(*value)[kRunsKey].IsNull();
}

}  // namespace

PlaylistInspector::PlaylistInspector(const Context& life, const Services& services, AuxiliaryCaches& caches,
                                     PlaylistState& state, const PlaylistResolver& resolver)
    : services_(services),
      caches_(caches),
      thumbnails_(services, caches),
      state_(state),
      resolver_(resolver),
      workers_(life) {
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers_.Spawn([this] {
            while (const auto id = state_.jobs().Pop(workers_.context())) {
                std::ignore = Inspect(workers_.context(), *id);
            }
        });
    }
}

Result<void> PlaylistInspector::Inspect(const Context& life, const std::string& id) {
    if (!state_.Contains(id)) {
        return {};
    }
    TRY(life.Sleep(kPause));
    const CancelScope limit(life, kInspectionTimeout);
    TRY_ASSIGN(const auto resolved, resolver_.Resolve(limit.context(), id));
    const stream::File file = services_.store.RegisterBackground(resolved.owner.fs(), resolved.entry);

    TRY_ASSIGN(const PlaylistMedia media, Describe(limit.context(), file));
    state_.Update(id, [&](PlaylistItem& item) {
        if (!media.title.empty()) {
            item.reference.title = media.title;
        }
        item.detail = media.detail;
        item.audio = media.audio;
    });
    if (!media.audio) {
        TRY_ASSIGN(const std::string image, Thumbnail(limit.context(), file));
        state_.Update(id, [&](PlaylistItem& item) { item.thumbnail = image; });
    }
    return {};
}

Result<PlaylistMedia> PlaylistInspector::Describe(const Context& context, const stream::File& file) {
    const std::string cached = path::Join(services_.cache, "playlist", file.key + ".json");
    if (const auto remembered = ReadFile(cached, kLargestProbe);
        remembered && (!ffmpeg::MayJump(file.entry.name) || HasRuns(*remembered))) {
        if (auto media = DescribeMedia(*remembered)) {
            return media;
        }
    }
    TRY_ASSIGN(const std::string output, Probe(context, file));
    TRY_ASSIGN(PlaylistMedia media, DescribeMedia(output));
    std::ignore = WriteFileAtomically(cached, output, Durability::Cache);
    caches_.cacheWritten();
    return media;
}

Result<std::string> PlaylistInspector::Probe(const Context& context, const stream::File& file) {
    TRY_ASSIGN(const auto slot, services_.ffmpeg.TakeSlot(context));
    const stream::Capture capture = services_.store.Capture(context, file);

    const std::vector<std::string> plain = {"-show_format", "-show_streams"};
    std::vector<std::string> measured = plain;
    measured.insert(measured.end(), ffmpeg::kLastPackets.begin(), ffmpeg::kLastPackets.end());
    auto probed = ffmpeg::RunProbe(services_.ffmpeg, context, measured, capture.url(), &capture);
    // A file that cannot be sought gives all of its packets, which may be too many.
    if (!probed && !context.Done()) {
        probed = ffmpeg::RunProbe(services_.ffmpeg, context, plain, capture.url(), &capture);
    }
    TRY_ASSIGN(std::string output, std::move(probed));
    TRY(capture.Err());
    if (!ffmpeg::MayJump(file.entry.name)) {
        return output;
    }
    // Every timestamp is read, through a capture of its own: a file on a server may need more than its budget, and
    // then its length counts from the first timestamp to the last.
    const CancelScope scan(context, kScanTimeout);
    const stream::Capture whole = remote::IsLocal(*file.fs) ? services_.store.SourceURL(scan.context(), file)
                                                            : services_.store.Capture(scan.context(), file);
    auto timeline = ffmpeg::MeasureTimeline(services_.ffmpeg, scan.context(), whole.url(), &whole);
    TRY(context.Check());
    TRY_ASSIGN(const json::Value read, json::Parse(output));
    const json::Object* fields = read.Get<json::Object>();
    if (!fields) {
        return output;
    }
    json::Object described = *fields;
    described.Set(kRunsKey, ffmpeg::RunsToJson(timeline && whole.Err() ? *timeline : Timeline()));
    return json::Encode(json::Value(std::move(described)));
}

Result<std::string> PlaylistInspector::Thumbnail(const Context& context, const stream::File& file) {
    const std::string image = thumbnails_.PathOf(file);
    if (!Stat(image)) {
        // Under a name of its own, since the browser may be making the same picture.
        TRY_ASSIGN(auto temporary, AtomicFile::Create(image, ".playlist-", ".jpg"));
        if (thumbnails_.Make(context, file, temporary.file().path())) {
            TRY(temporary.Commit(Durability::Cache));
        }
    }
    TRY(Stat(image));
    return image;
}

}  // namespace tovrel::app
