/*
 * Pins down the text side of HLS: reading the packager's playlist, choosing what to publish,
 * deciding when to hand over, cutting captions to segments and writing the playlists for players.
 * Most of it turns on HlsIndex, a list of segment names and durations with a target duration and a
 * complete flag, which the tests parse from a file or build by hand. Playlists and cut captions
 * are mostly compared as whole strings, so a changed tag, order or number format fails here.
 */
#include "delivery/Hls.h"

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/Path.h"
#include "support/Test.h"

namespace tovrel::delivery {
namespace {

TEST(HlsText, ReadsThePackagersPlaylist) {
    const TempFolder folder;
    const std::string path = path::Join(folder.path(), "raw.m3u8");
    // An empty error means that the text must parse; otherwise it is the exact message expected.
    struct Case {
        const char* text;
        const char* error;
    };
    // Each bad text breaks one rule: segment names count up from 000000, an EXTINF line precedes
    // its segment, a duration is above zero, a target duration is given and the text opens with
    // EXTM3U.
    const std::vector<Case> cases = {
        {"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nseg-000000.ts\n#EXTINF:2.5,\nseg-000001.ts\n#EXT-X-ENDLIST\n",
         ""},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nseg-000001.ts\n", "invalid segment path"},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:6\nseg-000000.ts\n", "invalid segment path"},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:0,\nseg-000000.ts\n", "invalid segment duration"},
        {"#EXTM3U\n#EXTINF:6,\nseg-000000.ts\n", "invalid playlist duration"},
        {"#EXT-X-TARGETDURATION:6\n", "invalid playlist"},
    };
    for (const Case& test : cases) {
        Must(WriteFileAtomically(path, test.text));
        const auto index = ReadHlsIndex(path);
        // The checks for success are written for the one valid text, whose segments add up to 6 +
        // 2.5 = 8.5 s. A second valid case would need its expected values in Case.
        if (*test.error) {
            ASSERT_FALSE(index) << test.text;
            EXPECT_EQ(index.error().text(), test.error);
        } else {
            ASSERT_TRUE(index) << index.error().text();
            EXPECT_EQ(index->segments.size(), 2u);
            EXPECT_EQ(index->Duration(), 8.5);
            EXPECT_EQ(index->target, 6);
            EXPECT_TRUE(index->complete);
        }
    }
}

TEST(HlsText, PublishesWhatIsSafeAndHandsOverOnceTheLeadIsPackaged) {
    // Each segment lasts 6 s, so a count of 25 stands for 150 s.
    const auto segments = [](int count, bool complete) {
        HlsIndex index{.target = 6, .complete = complete};
        for (int n = 0; n < count; ++n) {
            index.segments.push_back({fmt::format("seg-{:06d}.ts", n), 6});
        }
        return index;
    };
    // With subtitles the newest segment is held back, five written giving four, until both ended
    // and final are set; then all five go out and the list is complete. Without subtitles all five
    // are published at once. Nothing written has to give zero and not a count below it.
    const struct {
        int written;
        bool ended;
        bool final;
        bool subtitles;
        std::size_t published;
        bool complete;
    } publishing[] = {
        {5, false, false, false, 5, false}, {5, false, false, true, 4, false}, {5, true, false, true, 4, false},
        {5, true, true, true, 5, true},     {5, false, true, true, 4, false},  {0, false, false, true, 0, false},
    };
    for (const auto& test : publishing) {
        const HlsIndex published = Publishable(segments(test.written, test.ended), test.final, test.subtitles);
        EXPECT_EQ(published.segments.size(), test.published) << test.written << test.final << test.subtitles;
        EXPECT_EQ(published.complete, test.complete);
    }

    // A lead of 120 s from 100 s into a film of 150 s is reached at its end.
    const struct {
        int segments;
        bool complete;
        double position;
        bool ready;
    } handing[] = {
        {24, false, 100, false}, {25, false, 100, true}, {1, true, 100, true},  {0, true, 0, false},
        {19, false, 0, false},   {20, false, 0, true},   {20, false, 5, false},
    };
    // From 0 s the lead needs 120 s, which is 20 segments; 19 make only 114 s. From 5 s it needs
    // 125 s, so 20 no longer do. From 100 s the film's end caps it at 150 s, or 25 segments. A
    // complete list is ready even with one segment, but not with none.
    for (const auto& test : handing) {
        EXPECT_EQ(ReadyToHandOver(segments(test.segments, test.complete), 150, test.position, 120), test.ready)
            << test.segments << " segments, at " << test.position;
    }
}

TEST(HlsText, CutsCaptionsAtSegments) {
    // One cue crosses the cut at 6 s, one ends exactly on it, and the last has no blank line after
    // it, as if it were still being written.
    const std::string captions =
        "WEBVTT\n\nNOTE a remark\n\n00:05.500 --> 00:07.000 align:start\nAcross\n\n"
        "00:00:01.000 --> 00:00:06.000\nFirst only\n\n00:00:11.000 --> 00:00:13.000\nNot yet ended";
    const std::string first = SegmentVtt(captions, false, 0, 6);
    const std::string second = SegmentVtt(captions, false, 6, 12);
    // Cue times and settings are copied as they stand, not shifted to the segment's start, and the
    // note is dropped.
    EXPECT_EQ(first,
              "WEBVTT\nX-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:0\n\n00:05.500 --> 00:07.000 align:start\nAcross\n\n"
              "00:00:01.000 --> 00:00:06.000\nFirst only\n\n");
    // The crossing cue appears again, while the one ending at 6 s does not. The cue from 11 s
    // overlaps this segment too, but stays out while the captions are unfinished and no blank line
    // closes it.
    EXPECT_EQ(second,
              "WEBVTT\nX-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:0\n\n00:05.500 --> 00:07.000 "
              "align:start\nAcross\n\n");
    EXPECT_TRUE(SegmentVtt(captions, true, 6, 12).ends_with("Not yet ended\n\n"));
    // Lines may end in CR LF or in a CR of its own.
    EXPECT_EQ(SegmentVtt("WEBVTT\r\r00:01.000 --> 00:03.000\rOld line ends\r\r00:08.000 --> 00:09.000\r\nLater\r\n",
                         true, 0, 6),
              "WEBVTT\nX-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:0\n\n00:01.000 --> 00:03.000\nOld line ends\n\n");

    // 1 × 3600 + 2 × 60 + 3.5 = 3723.5. The hours may be missing and spaces around the time are
    // ignored.
    EXPECT_EQ(VttTime("01:02:03.5"), 3723.5);
    EXPECT_EQ(VttTime(" 02:03.25 "), 123.25);
    // Minutes are required, more than three parts are too many, and negative or infinite numbers
    // are refused; -1 marks them all.
    for (const char* bad : {"3.5", "1:2:3:4", "00:-1", "00:inf", "a:b"}) {
        EXPECT_EQ(VttTime(bad), -1) << bad;
    }
}

TEST(HlsText, WritesMediaPlaylists) {
    const HlsIndex index{.segments = {{"seg-000000.ts", 6}, {"seg-000001.ts", 2.5}}, .target = 6, .complete = false};
    // Track -1 lists the segments themselves. The list is still growing, so it is an EVENT without
    // an end tag.
    EXPECT_EQ(
        index.Playlist(-1, false, 119.95),
        "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
        "#EXT-X-START:TIME-OFFSET=119.950000,PRECISE=YES\n#EXT-X-INDEPENDENT-SEGMENTS\n#EXTINF:6.000000,\n"
        "seg-000000.ts\n#EXTINF:2.500000,\nseg-000001.ts\n");
    HlsIndex done = index;
    done.complete = true;
    // Track 1 lists caption files numbered like the segments and with the same durations, so that
    // both playlists line up. The finished list is a VOD with an end tag.
    EXPECT_EQ(done.Playlist(1, true, 0),
              "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n"
              "#EXT-X-START:TIME-OFFSET=0.000000,PRECISE=YES\n#EXTINF:6.000000,\nsub-1/000000.vtt\n#EXTINF:2.500000,\n"
              "sub-1/000001.vtt\n#EXT-X-ENDLIST\n");
}

}  // namespace
}  // namespace tovrel::delivery
