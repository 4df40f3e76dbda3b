/*
 * Checks how AirPlay receivers are read: whether their announced TXT records offer video, and what
 * their playback info says about position, rate and time ranges. Both parsers are fed literal
 * text, so no receiver is needed.
 */
#include "native/desktop/PlaybackInfo.h"
#include "native/desktop/Receivers.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

// The key is matched whatever its case, and the number needs its 0x prefix. Of the bits set in the
// accepted 0x77, the refused 0x4A7FFFF6 lacks only the lowest.
TEST(Receivers, OfferOnlyThoseThatAnnounceVideo) {
    const struct {
        QByteArrayList txt;
        bool video;
    } cases[] = {
        {{"features=0x5A7FFFF7,0x1E", "model=AppleTV5,3"}, true},
        {{"Features=0x77"}, true},
        {{"features=0x4A7FFFF6,0x1E"}, false},
        {{"features=77"}, false},
        {{"features=0xZZ"}, false},
        {{"model=AppleTV5,3"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playsVideo(c.txt), c.video) << c.txt.join(' ').toStdString();
    }
}

// The key "duration" also occurs inside the ranges, so a parser that ignored nesting could report
// 51.2 here.
TEST(PlaybackInfo, ReadsTheReceiversPropertyList) {
    const auto info = parsePlaybackInfo(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
 <key>duration</key><real>1801.5</real>
 <key>loadedTimeRanges</key><array><dict><key>duration</key><real>51.2</real><key>start</key><real>18.0</real></dict></array>
 <key>playbackBufferEmpty</key><false/>
 <key>position</key><real>18.25</real>
 <key>rate</key><integer>1</integer>
 <key>readyToPlay</key><integer>1</integer>
 <key>seekableTimeRanges</key><array><dict><key>duration</key><real>1801.5</real><key>start</key><real>0</real></dict></array>
</dict></plist>)");
    // ASSERT ends the test here, as the lines below would otherwise read a missing result.
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->readyToPlay);
    EXPECT_DOUBLE_EQ(info->duration, 1801.5);
    EXPECT_DOUBLE_EQ(info->position, 18.25);
    EXPECT_DOUBLE_EQ(info->rate, 1);
    ASSERT_EQ(info->loaded.size(), 1u);
    // The end is start plus duration: 18.0 + 51.2.
    EXPECT_DOUBLE_EQ(info->loaded[0].end(), 69.2);
    ASSERT_EQ(info->seekable.size(), 1u);
    EXPECT_DOUBLE_EQ(info->seekable[0].end(), 1801.5);
}

// The cases are an empty text, other markup, a list whose root is an array, and a document that
// breaks off.
TEST(PlaybackInfo, RefusesWhatIsNoPropertyList) {
    const char* const cases[] = {
        "",
        "<html><body>Not here</body></html>",
        "<plist><array></array></plist>",
        "<plist><dict><key>position</key><real>1",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(parsePlaybackInfo(text)) << text;
    }
    // Before anything is loaded a receiver answers an empty dictionary.
    const auto empty = parsePlaybackInfo("<plist version=\"1.0\"><dict/></plist>");
    // An empty dictionary is therefore a valid answer that is not ready, and not a parse failure.
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->readyToPlay);
}

}  // namespace
}  // namespace tovrel::native
