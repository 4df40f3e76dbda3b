/*
 * Checks how SpeakerAudio picks a format that a network speaker lists, and when it converts a song
 * instead of serving the file itself. The renderer's list goes into formats, and Prepare then
 * refuses, converts through the Remux cache or serves directly. The tests tell these apart by the
 * error, the presentation's mode and the number of files in the cache folder. An instance
 * remembers that it has converted, so the order of the calls matters in the equalizer test.
 */
#include "delivery/SpeakerAudio.h"

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "delivery/Strategies.h"
#include "remote/Local.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

// The order counts: a renderer that lists a wildcard gets the first type.
const std::vector<std::string> kMp3 = {"audio/mpeg", "audio/mp3"};
const std::vector<std::string> kWav = {"audio/wav", "audio/x-wav", "audio/vnd.wave"};

Info AudioInfo(std::string format, std::string duration) {
    return {.format = {std::move(format), std::move(duration)},
            .tracks = {{.index = 0, .type = "audio", .codec = "mp3", .channels = 2}}};
}

class SpeakerAudioTest : public testing::Test {
protected:
    // The key k goes into the names of cached files, and the test of the short file builds such a
    // name with it.
    Source LocalSource(const std::string& path) {
        return {.file = {std::make_shared<remote::Local>(), {.name = path::Base(path), .path = path}, "k"}};
    }

    // A folder that cannot be read, for instance because it does not exist yet, counts as empty.
    std::size_t CachedFiles() const {
        const auto entries = ReadFolder(cache.folder());
        return entries ? entries->size() : 0;
    }

    TempFolder folder;
    ffmpeg::Runner runner;
    Remux cache{runner, folder / "speakers", 0, false};
    SpeakerAudio audio{cache};
};

TEST_F(SpeakerAudioTest, TakesTheFirstOfferedTypeThatTheRendererLists) {
    // The order of the offer decides, not the renderer's: of two listed WAV types, audio/x-wav
    // wins because it comes earlier in kWav. Case is ignored, and the result is spelled as
    // offered.
    const struct {
        std::vector<std::string> formats;
        const std::vector<std::string>& offered;
        std::string taken;
    } cases[] = {
        {{"audio/mp3"}, kMp3, "audio/mp3"}, {{"*"}, kMp3, "audio/mpeg"},
        {{"*"}, kWav, "audio/wav"},         {{"audio/vnd.wave", "AUDIO/X-WAV"}, kWav, "audio/x-wav"},
        {{"audio/flac"}, kWav, ""},
    };
    for (const auto& [formats, offered, taken] : cases) {
        audio.formats = formats;
        EXPECT_EQ(audio.accepts(offered), taken) << formats.front();
    }
}

TEST_F(SpeakerAudioTest, RefusesWhatItCannotMakeForTheRenderer) {
    Info video = AudioInfo("mov,mp4", "10");
    video.tracks.push_back({.index = 1, .type = "video", .codec = "h264"});
    // A picture attached to a song is a video track by type, but does not make the file a video.
    Info cover = AudioInfo("mp3", "10");
    cover.tracks.push_back({.index = 1, .type = "video", .codec = "mjpeg", .disposition = {.attachedPicture = 1}});
    EXPECT_TRUE(audio.Supports(cover));

    // The last case is about WAV's 32-bit sizes, which end at 4,294,967,295 bytes. Even 16-bit
    // stereo at 44.1 kHz, 176,400 bytes a second, comes to 4,445,280,000 bytes in 25,200 s.
    const struct {
        std::vector<std::string> formats;
        Info info;
        const char* error;
    } cases[] = {
        {{"*"}, video, "network speakers currently support audio files only"},
        {{"audio/mpeg"},
         AudioInfo("flac", "10"),
         "speaker does not advertise a supported audio format (MP3, WAV or FLAC)"},
        {{"audio/wav"}, AudioInfo("flac", "n/a"), "audio has no finite duration for speaker preparation"},
        {{"audio/wav"},
         AudioInfo("flac", "25200"),
         "this audio is too long for a standard WAV; use a FLAC-capable speaker or bypass EQ for direct playback"},
    };
    for (const auto& [formats, info, error] : cases) {
        audio.formats = formats;
        // The source is empty because each of these refusals is decided from the formats and the
        // Info.
        const auto prepared = audio.Prepare({}, {}, info);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().text(), error);
    }
    EXPECT_EQ(CachedFiles(), 0u);
}

TEST_F(SpeakerAudioTest, ReportsACachedFileThatIsTooShort) {
    audio.formats = {"audio/wav"};
    Must(MakeFolders(cache.folder()));
    // Puts a file where Prepare looks for the finished conversion, so the song itself need not
    // exist. 43 bytes are one short of the usual 44-byte WAV header.
    Must(WriteFileAtomically(SpeakerCacheName(cache.folder(), "k", "", "wav"), std::string(43, 'x')));
    const auto prepared = audio.Prepare({}, LocalSource(folder / "song.flac"), AudioInfo("flac", "10"));
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().text(), "invalid prepared audio");
}

TEST_F(SpeakerAudioTest, ConvertsOnceForTheEqualizerAndNeverGoesBackToTheSourceFile) {
    const std::string song = MakeAudio(folder / "song.mp3", 4);
    const Info info = Must(InspectMedia(runner, {}, song));
    audio.formats = {"audio/mpeg", "audio/wav"};
    Source source = LocalSource(song);
    // The renderer accepts MP3, so it is the equalizer that forces a conversion to WAV.
    source.equalizer =
        equalizer::Settings{.enabled = true,
                            .preamp = 0,
                            .points = {{.kind = equalizer::Kind::Bell, .frequency = 1000, .gain = 6, .q = 1}}};

    Presentation converted = Must(audio.Prepare({}, source, info));
    EXPECT_EQ(converted.entryPath, "audio.wav");
    EXPECT_EQ(converted.contentType, "audio/wav");
    EXPECT_EQ(converted.mode, "speaker-audio");
    EXPECT_NEAR(converted.duration, 4, 0.1);
    EXPECT_EQ(CachedFiles(), 1u);
    converted.close();

    Must(audio.Prepare({}, source, info)).close();
    EXPECT_EQ(CachedFiles(), 1u);  // the same conversion again is taken from the cache

    source.equalizer.reset();
    // The song could now be served as it is, but this instance has already converted and goes on
    // doing so. The flat version is a conversion of its own, hence the second cached file.
    const Presentation flat = Must(audio.Prepare({}, source, info));
    EXPECT_EQ(flat.mode, "speaker-audio");
    EXPECT_EQ(CachedFiles(), 2u);
    flat.close();

    // With the same formats and cache but no conversion behind it, a new instance serves the song
    // directly.
    SpeakerAudio fresh{cache};
    fresh.formats = audio.formats;
    EXPECT_EQ(Must(fresh.Prepare({}, source, info)).mode, "direct-audio");
}

TEST_F(SpeakerAudioTest, AddsContentFeaturesOnlyWhenAskedFor) {
    const struct {
        http::Headers request;
        bool converted;
        std::string features;
    } cases[] = {
        {{}, true, ""},
        {{{"getcontentFeatures.dlna.org", "1"}},
         true,
         "DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=01700000000000000000000000000000"},
        {{{"GetContentFeatures.DLNA.ORG", "1"}},
         false,
         "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000"},
    };
    // The CI field is 1 for converted audio and 0 for the original. The request header is found in
    // any case, and the transfer mode is sent whether or not it was asked for.
    for (const auto& [headers, converted, features] : cases) {
        http::Headers response;
        dlnaHeaders(response, {.headers = headers}, converted);
        EXPECT_EQ(response.Get("transferMode.dlna.org"), "Streaming");
        EXPECT_EQ(response.Get("contentFeatures.dlna.org"), features);
    }
}

}  // namespace
}  // namespace tovrel::delivery
