#include "delivery/Strategies.h"

#include "delivery/Hls.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

Track Video(int width = 1920, int height = 1080, int level = 41, std::string pixels = "yuv420p") {
    return {.type = "video",
            .codec = "h264",
            .pixelFormat = std::move(pixels),
            .level = level,
            .width = width,
            .height = height};
}

Track Audio(int channels = 2, std::string codec = "aac") {
    return {.type = "audio", .codec = std::move(codec), .channels = channels};
}

Track Cover() {
    Track track{.type = "video", .codec = "mjpeg", .pixelFormat = "yuvj420p", .width = 600, .height = 600};
    track.disposition.attachedPicture = 1;
    return track;
}

Track Subtitle(std::string codec) {
    return {.type = "subtitle", .codec = std::move(codec)};
}

constexpr auto kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr auto kMkv = "matroska,webm";

TEST(Strategies, PickTheWayAFileIsPresented) {
    struct Case {
        const char* what;
        std::string format;
        std::vector<Track> tracks;
        const char* chosen;
    };
    const std::vector<Case> cases = {
        {"H.264 with AAC and cover art", kMp4, {Video(), Audio(), Cover()}, "direct"},
        {"5.1 sound", kMp4, {Video(), Audio(6)}, "direct"},
        {"7.1 sound", kMp4, {Video(), Audio(8)}, "none"},
        {"two pictures", kMp4, {Video(), Video(), Audio()}, "none"},
        {"largest picture", kMp4, {Video(4096, 2304)}, "direct"},
        {"too wide", kMp4, {Video(4097, 2304)}, "none"},
        {"level 5.2", kMp4, {Video(1920, 1080, 52)}, "direct"},
        {"level 5.3", kMp4, {Video(1920, 1080, 53)}, "none"},
        {"10-bit", kMp4, {Video(1920, 1080, 41, "yuv420p10le"), Audio()}, "none"},
        {"text subtitles in MP4", kMp4, {Video(), Audio(), Subtitle("mov_text")}, "direct"},
        {"MKV with SubRip", kMkv, {Video(), Audio(), Subtitle("subrip")}, "hls"},
        {"MKV with bitmap subtitles", kMkv, {Video(), Audio(), Subtitle("hdmv_pgs_subtitle")}, "none"},
        {"stereo MP3 with cover", "mp3", {Audio(2, "mp3"), Cover()}, "direct-audio"},
        {"6-channel MP3", "mp3", {Audio(6, "mp3")}, "none"},
        {"24-bit WAV", "wav", {Audio(2, "pcm_s24le")}, "direct-audio"},
        {"ADPCM WAV", "wav", {Audio(2, "adpcm_ms")}, "none"},
        {"FLAC", "flac", {Audio(2, "flac")}, "none"},
    };
    ffmpeg::Runner runner;
    Remux cache(runner, "/nonexistent");
    const HLSRemux plain(cache, false);
    const HLSRemux effects(cache, true);
    for (const Case& test : cases) {
        const Info info{.format = {.name = test.format}, .tracks = test.tracks};
        const char* chosen = DirectAudio().Supports(info) ? "direct-audio"
                             : Direct().Supports(info)    ? "direct"
                             : plain.Supports(info)       ? "hls"
                                                          : "none";
        EXPECT_STREQ(chosen, test.chosen) << test.what;
        // With the equalizer, every kind that plays goes through HLS.
        EXPECT_EQ(effects.Supports(info), std::string(test.chosen) != "none") << test.what;
    }
}

TEST(Strategies, TakeTheProbedDurationForSound) {
    const Info info{.format = {.name = "mp3", .duration = "12.5"}, .tracks = {Audio(2, "mp3")}};
    auto presentation = Must(DirectAudio().Prepare({}, {}, info));
    EXPECT_EQ(presentation.entryPath, "audio.mp3");
    EXPECT_EQ(presentation.contentType, "audio/mpeg");
    EXPECT_TRUE(presentation.audioOnly);
    EXPECT_EQ(presentation.duration, 12.5);
    EXPECT_EQ(
        Must(DirectAudio().Prepare({}, {}, {.format = {.name = "wav"}, .tracks = {Audio(2, "pcm_s16le")}})).duration,
        0);
}

}  // namespace
}  // namespace tovrel::delivery
