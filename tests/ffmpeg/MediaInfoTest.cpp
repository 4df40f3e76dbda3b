/*
 * Checks how FFmpeg's JSON description of a file becomes an Info, and how the probe that prints it
 * behaves. The first test decodes written-out JSON; the others make small media files and run the
 * real tool on them, including a file that is missing and one whose listing is too long.
 */
#include "ffmpeg/MediaInfo.h"

#include "base/JsonReader.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::ffmpeg {
namespace {

TEST(MediaInfo, FindsTagsWhateverTheirCase) {
    // Two keys differ in case alone. Asking for "language" must give the value of the key spelled
    // that way, while "HANDLER_NAME" is found under another spelling.
    const Tags tags{.values = {{"LANGUAGE", "eng"}, {"language", "fra"}, {"Handler_Name", "Sound"}}};
    EXPECT_EQ(tags.Find("language"), "fra");
    EXPECT_EQ(tags.Find("HANDLER_NAME"), "Sound");
    EXPECT_EQ(tags.Find("title"), "");

    const Info info = Must(json::Decode<Info>(R"({"format": {"format_name": "matroska,webm", "duration": " 7.5 "},
        "streams": [{"codec_type": "subtitle", "disposition": {"default": 1, "attached_pic": 0},
                     "tags": {"TITLE": "Director"}}]})"));
    EXPECT_EQ(ParsedDuration(info), 7.5);
    EXPECT_EQ(info.tracks.at(0).tags.Find("title"), "Director");
    EXPECT_EQ(info.tracks.at(0).disposition.isDefault, 1);

    // A number parser may well accept "inf", but it is no length, so it counts as unknown just
    // like "N/A".
    for (const char* duration : {"", "N/A", "inf"}) {
        EXPECT_EQ(ParsedDuration({.format = {.duration = duration}}), std::nullopt) << duration;
    }
    // A value of the wrong type makes the whole decoding fail instead of being skipped.
    for (const char* wrong : {R"({"streams": {}})", R"({"streams": [{"width": 1.5}]})", R"({"format": {"tags": 1}})"}) {
        EXPECT_FALSE(json::Decode<Info>(wrong)) << wrong;
    }
}

TEST(MediaInfo, ReadsWhatEitherSelectionShows) {
    TempFolder folder;
    const std::string film = MakeVideo(folder / "plain.mkv");
    FFmpeg(
        {"-i", film, "-c", "copy", "-metadata", "title=Film", "-metadata:s:a:0", "language=fra", folder / "film.mkv"});
    const Runner runner;
    // The second selection asks for few fields, yet each expectation in the loop must hold for
    // both. The title is checked apart, because only the full selection prints the tags of the
    // format.
    const std::vector<std::vector<std::string>> selections = {
        {"-show_format", "-show_streams"},
        {"-show_entries",
         "format=format_name,duration:stream=codec_type,codec_name,width,height,channels:"
         "stream_disposition=attached_pic:stream_tags=language"},
    };
    for (const auto& show : selections) {
        const Info info = Must(json::Decode<Info>(Must(RunProbe(runner, {}, show, folder / "film.mkv"))));
        EXPECT_TRUE(info.format.name.starts_with("matroska"));
        // An unreadable duration becomes 0 here and so misses the expected 3 seconds.
        EXPECT_NEAR(ParsedDuration(info).value_or(0), 3, 0.1);
        ASSERT_EQ(info.tracks.size(), 2);
        EXPECT_EQ(info.tracks[0].type, "video");
        EXPECT_EQ(info.tracks[0].codec, "h264");
        EXPECT_EQ(info.tracks[0].width, 160);
        EXPECT_FALSE(info.tracks[0].IsCoverArt());
        EXPECT_EQ(info.tracks[1].type, "audio");
        EXPECT_EQ(info.tracks[1].channels, 1);
        EXPECT_EQ(info.tracks[1].tags.Find("language"), "fra");
    }
    EXPECT_EQ(Must(json::Decode<Info>(Must(RunProbe(runner, {}, selections[0], folder / "film.mkv"))))
                  .format.tags.Find("title"),
              "Film");
    EXPECT_FALSE(RunProbe(runner, {}, selections[0], folder / "missing.mkv"));
}

TEST(MediaInfo, StopsAtAMebibyteOfOutput) {
    TempFolder folder;
    // The packet listing grows with the length of the sound: 5 seconds stay within the bound, 120
    // seconds exceed it. The long one must end as an error, not as shortened text.
    const std::string song = MakeAudio(folder / "song.m4a", 5);
    const std::string album = MakeAudio(folder / "album.m4a", 120);
    const Runner runner;
    EXPECT_TRUE(RunProbe(runner, {}, {"-show_packets"}, song));
    EXPECT_FALSE(RunProbe(runner, {}, {"-show_packets"}, album));
}

}  // namespace
}  // namespace tovrel::ffmpeg
