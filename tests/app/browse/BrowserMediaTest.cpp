/*
 * Checks the browser's background work on real video files: making thumbnails and preloading the
 * ends of videos. The tests open a temporary local folder, then steer the work through the shared
 * load object and the preview and preload switches. Results are read from thumbnail events and
 * from the blocks held in the store. Work that must not happen is watched for during a short quiet
 * time.
 */
#include <unistd.h>

#include <fmt/core.h>

#include "BrowserFixture.h"
#include "app/browse/Preloads.h"
#include "remote/Local.h"
#include "support/Media.h"
#include "support/Run.h"

namespace tovrel::app {
namespace {

/// How long to watch for work that must not start.
constexpr Duration kQuiet = 300ms;

class BrowserMediaTest : public BrowserFixture {
protected:
    void OpenFolder() { Open(SourceOwner(std::make_shared<remote::Local>()), media.path()); }

    // Looks the file up among the rows being shown, so its folder must be open. Registering the
    // row's source and entry gives the handle by which the store knows the blocks.
    bool IsCached(const std::string& name, const std::vector<std::int64_t>& blocks) {
        const Browser::Row row = browser.find(media / name).value();
        return store->AllCached(store->RegisterBackground(row.source.fs(), row.entry), blocks);
    }

    TempFolder media;
};

TEST_F(BrowserMediaTest, MakesThumbnailsOfLongAndShortVideosAndKeepsThem) {
    // A file that cannot be decoded must neither stop the other thumbnails nor leave one of its
    // own.
    media.Write("a broken.mp4", "not a video");
    const std::string videos[] = {MakeVideo(media / "long.mp4", {.seconds = 4, .size = "320x240"}),
                                  MakeVideo(media / "short.mkv", {.seconds = 1, .size = "320x240"})};
    OpenFolder();
    for (const std::string& video : videos) {
        // Relies on OpenFolder having logged a listing before it returns.
        const json::Value generation = log.All("listing").back()["generation"];
        const json::Value event = log.Await("thumbnail", {{"path", video}, {"generation", generation}});
        // The height becomes 108 and the width follows the 4:3 picture: 108 * 320 / 240 = 144.
        EXPECT_EQ(Output({{"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                           "csv=p=0", event["image"].Text()}}),
                  "mjpeg,144,108\n");
    }

    // What is already there costs playback nothing.
    Must(Remove(media / "a broken.mp4"));
    load.playing = true;
    browser.refresh();
    for (const std::string& video : videos) {
        log.Await("thumbnail", {{"path", video}, {"generation", log.All("listing").back()["generation"]}});
    }
    // Closing first means that no background work is still changing the folder while its files are
    // counted.
    browser.Close();
    EXPECT_EQ(data.Names("thumbnails").size(), 2u);
}

TEST_F(BrowserMediaTest, ThumbnailsShowTheFrameAtTheirTimeAsTheWindowDoes) {
    const auto make = [&](const std::string& name, const std::string& size, std::vector<std::string> picture) {
        // The picture options follow the input and precede the output name, so FFmpeg applies them
        // to the output.
        std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc2=r=25:d=5:s=" + size};
        arguments.insert(arguments.end(), picture.begin(), picture.end());
        arguments.push_back(media / name);
        FFmpeg(arguments);
    };
    make("wide dvd.mpg", "720x480", {"-vf", "setsar=32/27", "-c:v", "mpeg2video"});
    make("pal.mkv", "720x576", {"-vf", "setsar=16/15"});
    // One key frame, and a brightness of 40 plus 20 times the time.
    make("one key frame.ts", "320x180", {"-vf", "geq=lum=40+20*T+8*sin(X/3+T*20):cb=128:cr=128", "-g", "250"});
    MakeHdr10(media / "hdr10.mkv");
    OpenFolder();

    std::map<std::string, std::string> images;
    for (const std::string name : {"wide dvd.mpg", "pal.mkv", "one key frame.ts", "hdr10.mkv"}) {
        images[name] = log.Await("thumbnail", {{"path", media / name}})["image"].Text();
    }
    const auto size = [](const std::string& image) {
        return Output({{"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", image}});
    };
    // Pixels are not square here: 720 * 32/27 is about 853 wide, which at a height of 108 gives
    // 192. For the next file, 720 * 16/15 = 768 of 576 lines gives 144.
    EXPECT_EQ(size(images["wide dvd.mpg"]), "192,108\n");
    EXPECT_EQ(size(images["pal.mkv"]), "144,108\n");
    // Scaling to a single pixel averages the picture, which nearly cancels the sine pattern and
    // leaves the brightness that tells the time.
    const std::string mean = FFmpeg(
        {"-i", images["one key frame.ts"], "-vf", "scale=1:1:flags=area", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    // At three seconds the luma is 100, which is 97 once the range 16 to 235 is stretched to 0 to
    // 255. The key frame at the start would give 27, so showing that one instead fails.
    EXPECT_NEAR(static_cast<unsigned char>(mean.at(0)), (40 + 20 * 3 - 16) * 255 / 219, 8);
    // Not the grey of its code values.
    const auto [black, white] = HalvesBrightness(images["hdr10.mkv"]);
    EXPECT_LT(black, 30);
    EXPECT_GT(white, 180);
}

TEST_F(BrowserMediaTest, YieldsToPlaybackAndToSeekPreviews) {
    MakeVideo(media / "a.mp4");
    load.playing = true;
    // One below the amount at which background work may run beside playback.
    load.bufferBits = 9'999;
    load.seekBusy = 1;
    OpenFolder();
    EXPECT_FALSE(Eventually([&] { return store->Fetched() > 0; }, kQuiet));

    load.bufferBits = 10'000;
    EXPECT_TRUE(Eventually([&] { return IsCached("a.mp4", {0}); }));
    // Preloading has gone ahead, but a busy seek preview still holds back thumbnails.
    EXPECT_FALSE(Eventually([&] { return !log.All("thumbnail").empty(); }, kQuiet));
    load.seekBusy = 0;
    log.Await("thumbnail");
}

TEST_F(BrowserMediaTest, PreloadsBothEndsOfTheVisibleVideosFirstWithinABudget) {
    for (int number = 10; number < 40; ++number) {
        // Extending an empty file gives it a size of 100 MiB without writing any data.
        ASSERT_EQ(::truncate(media.Write(fmt::format("{}.mkv", number), "").c_str(), 100 * kMiB), 0);
    }
    browser.setPreviews(false);
    browser.setPreload(false);
    OpenFolder();
    browser.setVisible({media / "39.mkv"});
    EXPECT_FALSE(Eventually([&] { return store->Fetched() > 0; }, kQuiet));

    browser.setPreload(true);
    // The visible 39.mkv comes first, then 10.mkv to 33.mkv, which makes 25 videos. The last block
    // of 33.mkv therefore marks the end of the budget.
    ASSERT_TRUE(Eventually([&] { return IsCached("33.mkv", {399}); }));
    // The 100 MiB are 400 blocks of 256 KiB. Blocks 0 to 15 are the first 4 MiB, and 396 to 399
    // the last 1 MiB.
    EXPECT_TRUE(IsCached("39.mkv", {0, 15, 396, 399}));
    EXPECT_FALSE(Eventually([&] { return store->Fetched() > 25 * 5 * kMiB; }, kQuiet));
}

TEST(PlanPreload, CountsTheTailInWholeBlocks) {
    EXPECT_EQ(PlanPreload(2 * kMiB), (PreloadPlan{2 * kMiB, 2 * kMiB, 2 * kMiB}));
    EXPECT_EQ(PlanPreload(4 * kMiB + 1), (PreloadPlan{4 * kMiB, 4 * kMiB, 4 * kMiB + 1}));
    // The tail begins 1 MiB before the end, at 8 MiB + 7, but its block begins at 8 MiB. Fetching
    // from there costs 1 MiB + 7, and with the head 5 MiB + 7.
    EXPECT_EQ(PlanPreload(9 * kMiB + 7), (PreloadPlan{4 * kMiB, 8 * kMiB + 7, 5 * kMiB + 7}));
    EXPECT_EQ(PlanPreload(-kGiB).cost, 0);
}

}  // namespace
}  // namespace tovrel::app
