/*
 * Checks which delivery strategy takes a file and what that strategy hands to the player. Small
 * helpers build the tracks, and each test passes a finished probe result instead of probing real
 * media. The first test asks the strategies in a fixed order and the second looks at the
 * sound-only one by itself. The last test runs the whole pipeline with fake strategies, to see
 * when the sound is sent through the equalizer and which errors come out.
 */
#include "delivery/Strategies.h"

#include "delivery/Hls.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

// The defaults describe a picture that plays directly, so a case spells out just the values it
// moves to a limit or past it.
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
    // A cover has the type "video" like the film itself, and the attached-picture flag marks the
    // difference. The cases below depend on it: a film with a cover plays directly, while a file
    // with two pictures is refused.
    Track track{.type = "video", .codec = "mjpeg", .pixelFormat = "yuvj420p", .width = 600, .height = 600};
    track.disposition.attachedPicture = 1;
    return track;
}

Track Subtitle(std::string codec) {
    return {.type = "subtitle", .codec = std::move(codec)};
}

// FFmpeg names a demuxer by all the formats it reads, so one comma-separated string covers MP4 and
// its relatives.
constexpr auto kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr auto kMkv = "matroska,webm";

TEST(Strategies, PickTheWayAFileIsPresented) {
    struct Case {
        const char* what;
        std::string format;
        std::vector<Track> tracks;
        const char* chosen;
    };
    // Several limits come in pairs, one row at the edge and one just past it: 6 channels and 8, a
    // width of 4096 and of 4097, level 52 and 53. A row marked "none" means that the sound-only,
    // the direct and the HLS strategy all refuse the file.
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
    // The cases ask the HLS strategies nothing but Supports, so a folder that does not exist will
    // do.
    Remux cache(runner, "/nonexistent");
    const HLSRemux plain(cache, false);
    const HLSRemux effects(cache, true);
    for (const Case& test : cases) {
        const Info info{.format = {.name = test.format}, .tracks = test.tracks};
        // The first strategy that agrees gives the name, so the order of the questions is part of
        // the expectation. The MKV with SubRip ends as "hls" because both direct strategies have
        // refused it before.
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
    // Context and source are empty, so path, type and length must all come from the probe result.
    auto presentation = Must(DirectAudio().Prepare({}, {}, info));
    EXPECT_EQ(presentation.entryPath, "audio.mp3");
    EXPECT_EQ(presentation.contentType, "audio/mpeg");
    EXPECT_TRUE(presentation.audioOnly);
    EXPECT_EQ(presentation.duration, 12.5);
    // A probe without a duration is no error: the presentation is still made, with a length of 0.
    EXPECT_EQ(
        Must(DirectAudio().Prepare({}, {}, {.format = {.name = "wav"}, .tracks = {Audio(2, "pcm_s16le")}})).duration,
        0);
}

/// Presents every file as its name says, when it is willing to.
class Named final : public Strategy {
public:
    Named(std::string mode, bool willing) : mode_(std::move(mode)), willing_(willing) {}

    // The mode repeats the name given to the object, so the pipeline's result tells which strategy
    // has answered.
    Result<Presentation> Prepare(const Context& /*context*/, const Source& /*source*/, const Info& /*info*/) override {
        return Presentation{.mode = mode_};
    }
    bool Supports(const Info& /*info*/) const override { return willing_; }

private:
    const std::string mode_;
    const bool willing_;
};

TEST(Strategies, SendTheSoundThroughTheEqualizerOnlyWhenThereIsSound) {
    // A lowered preamp without a single band already counts as a filter that changes the sound.
    const equalizer::Settings quieter{.enabled = true, .preamp = -6};
    // A row's result is the mode on success and the error text on failure. When a filter is wanted
    // but the effects strategy is absent or refuses, the answer is kUnsupported although the plain
    // strategy is willing, so the equalizer is not dropped silently. A disabled equalizer or a
    // file without sound goes the plain way.
    const struct {
        const char* what;
        std::optional<equalizer::Settings> equalizer;
        std::vector<Track> tracks;
        bool effects;
        bool effectsWilling;
        bool plainWilling;
        const char* result;
    } cases[] = {
        {"no equalizer", std::nullopt, {Video(), Audio()}, true, true, true, "plain"},
        {"a filter and sound", quieter, {Video(), Audio()}, true, true, true, "effects"},
        {"a filter and no sound", quieter, {Video()}, true, true, true, "plain"},
        {"an equalizer that does nothing",
         equalizer::Settings{.enabled = false, .preamp = -6},
         {Audio()},
         true,
         true,
         true,
         "plain"},
        {"effects refuse the file", quieter, {Audio()}, true, false, true, kUnsupported},
        {"no effects at hand", quieter, {Audio()}, false, true, true, kUnsupported},
        {"settings out of range",
         equalizer::Settings{.enabled = true, .preamp = 99},
         {Audio()},
         true,
         true,
         true,
         "Invalid equalizer size or output gain"},
        {"nothing fits", std::nullopt, {Audio()}, true, true, false, kUnsupported},
    };
    for (const auto& test : cases) {
        // A null effects pointer means that the pipeline has no such strategy. The inspect lambda
        // refers to the current row, which is fine because the pipeline ends with the same pass of
        // the loop.
        const Pipeline pipeline{
            .audioEffects = test.effects ? std::make_shared<Named>("effects", test.effectsWilling) : nullptr,
            .inspect = [&](const Context&, const Source&) -> Result<Info> {
                return Info{.format = {.name = kMp4}, .tracks = test.tracks};
            },
            .strategies = {std::make_shared<Named>("plain", test.plainWilling)},
        };
        const auto prepared = pipeline.Prepare({}, Source{.equalizer = test.equalizer});
        EXPECT_EQ(prepared ? prepared->mode : prepared.error().text(), test.result) << test.what;
    }
}

}  // namespace
}  // namespace tovrel::delivery
