#include "native/player/Recording.h"

#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

// An export that fails at once may be told as failed before the word that it saves arrives. That late word must not
// bring it back: its badge would stay, and a quit held back for it would wait for ever.
TEST(Recording, AnExportThatHasEndedDoesNotSaveAgain) {
    const TempFolder films;
    QApplication application = offscreenApplication();
    TovrelController controller;
    SetHandler([](std::string_view) {});
    Components& ui = controller.components();
    ASSERT_TRUE(createQuietPlayer(ui.player));
    ui.playback.receivePlay(Event(
        {{"session", "s1"}, {"url", QString::fromStdString(MakeVideo(films / "film.mp4"))}, {"name", "film.mp4"}}));
    ASSERT_TRUE(settles([&] { return ui.playback.loaded(); }));

    ui.recording.startRecordingGIF(false);
    ui.recording.stopRecording();
    ASSERT_EQ(ui.recording.recordExports().size(), 1u);
    const qint64 query = static_cast<qint64>(ui.recording.recordSerial());
    ui.recording.receiveRecording(
        Event({{"query", query}, {"state", "failed"}, {"text", "Could not create the recording: denied"}}));
    ui.recording.receiveRecording(Event({{"query", query}, {"state", "saving"}, {"text", "Saving MP4…"}}));
    EXPECT_TRUE(ui.recording.recordExports().empty());
    EXPECT_FALSE(ui.recording.deferQuit());
    SetHandler({});
}

}  // namespace
}  // namespace tovrel::native
