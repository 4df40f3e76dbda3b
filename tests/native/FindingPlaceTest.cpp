/*
 * Plays generated media through the real controller and back end, and checks the ways to find a
 * place in it: seek cards, scene search, the waveform and the arrow keys, with playback speed,
 * recording and screenshots besides. The media are made so that the right answer is known
 * beforehand, by a colour, a burst of sound or a known length. Actions go to the back end through
 * the handler, and its events return by way of the event loop, so most checks wait with settles().
 * Answers that carry an old session or an old query are fed in by hand to show that they are
 * dropped.
 */
#include <fmt/format.h>
#include <QApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThreadPool>
#include <QtEndian>
#include <clocale>

#include "app/Backend.h"
#include "base/Path.h"
#include "native/Action.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "native/seek/TovrelSeekCard.h"
#include "native/speed/Speeds.h"
#include "native/waveform/WaveformScale.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

/// Seven scenes of seven seconds, each of its own colour, so that a picture tells its time.
constexpr double kSceneSeconds = 7;
// The scene at a time is the whole part of time / 7: 24.5 s gives 3, which is white. All seven
// together last 49 s.
const QColor kSceneColours[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::yellow, Qt::magenta, Qt::cyan};

/// The interface, off screen, between the real back end and a real player that shows nothing.
class FindingPlace : public testing::Test {
protected:
    // The player exists before the back end, and the handler is set last, so no action can be sent
    // before both ends are there.
    void SetUp() override {
        ASSERT_TRUE(
            createQuietPlayer(ui().player, {"time-pos", "duration", "pause", "eof-reached", "demuxer-cache-duration"}));
        backend_ = Must(app::Backend::New({.dataDir = home_.path()}, [this](const std::string& text) {
            const Event event(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
            // Queued, so that the controller receives the event from its event loop, whichever
            // thread the back end calls on.
            QMetaObject::invokeMethod(
                &controller_, [this, event] { controller_.receive(event); }, Qt::QueuedConnection);
        }));
        SetHandler(std::bind_front(&app::Backend::dispatchAction, backend_.get()));
        ui().playback.startMetrics();
    }

    // The order matters: first no new action can reach the back end, then it closes, and then the
    // pool's running tasks are waited for while the controller still exists.
    void TearDown() override {
        SetHandler({});
        backend_->Close();
        QThreadPool::globalInstance()->waitForDone();
    }

    Components& ui() { return controller_.components(); }

    // Returns once the file is loaded and its length is known. The folder is opened first, and
    // only if the browser shows another, since waiting for its entries makes sure that the listing
    // has arrived.
    void play(const std::string& path) {
        const QString folder = QString::fromStdString(path::Dir(path));
        if (ui().browser.folder() != folder) {
            TovrelSendAction("local", {{"path", folder}});
            ASSERT_TRUE(settles([&] { return ui().browser.folder() == folder && !ui().browser.entries().isEmpty(); }));
        }
        // A file played before would already count as loaded and have a duration. Only a new
        // session shows that the values belong to this file.
        const QString earlier = ui().playback.playbackSession();
        TovrelSendAction("play", {{"path", QString::fromStdString(path)}});
        ASSERT_TRUE(settles([&] {
            return ui().playback.playbackSession() != earlier && ui().playback.loaded() && ui().playback.duration() > 0;
        }));
    }

    std::string makeScenes() const {
        std::vector<std::string> arguments;
        for (const QColor& colour : kSceneColours) {
            arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                               fmt::format("color=c={}:size=160x90:rate=10:duration={}",
                                                           colour.name().toStdString(), kSceneSeconds)});
        }
        // Builds the input labels and joins them: "[0][1]" up to "[6]", then "concat=n=7".
        std::string filter;
        for (std::size_t index = 0; index < std::size(kSceneColours); ++index) {
            filter += fmt::format("[{}]", index);
        }
        filter += fmt::format("concat=n={}:v=1:a=0,format=yuv420p[v]", std::size(kSceneColours));
        // Ten pictures a second with a key frame at least every ten give a place to seek to in
        // each second.
        arguments.insert(arguments.end(), {"-filter_complex", filter, "-map", "[v]", "-c:v", "libx264", "-preset",
                                           "ultrafast", "-g", "10", media_ / "scenes.mkv"});
        FFmpeg(arguments);
        return media_ / "scenes.mkv";
    }

    /// 60 s of near silence, with a burst at half scale from 10 s to 11 s and one at full scale from 40 s to 41 s.
    std::string makeBursts() const {
        // The commas inside between() are escaped, because a bare comma would end the filter.
        FFmpeg({"-f", "lavfi", "-i",
                "aevalsrc=between(t\\,10\\,11)*0.5*sin(2*PI*440*t)+between(t\\,40\\,41)*sin(2*PI*440*t):s=48000:d=60",
                "-c:a", "pcm_s16le", media_ / "bursts.wav"});
        return media_ / "bursts.wav";
    }

    // Hands the key straight to the input code, so no widget needs the keyboard focus.
    void key(int key, Qt::KeyboardModifiers modifiers) {
        const QKeyEvent press(QEvent::KeyPress, key, modifiers);
        ui().input.videoKey(press);
    }

    // Comes first so that it is made before any widget and destroyed after them all.
    QApplication application_ = offscreenApplication();
    const TempFolder home_;
    const TempFolder media_;
    TovrelController controller_;
    std::unique_ptr<app::Backend> backend_;
};

TEST_F(FindingPlace, EachCardShowsThePictureOfItsOwnTime) {
    play(makeScenes());
    const QList<TovrelSeekCard*>& cards = ui().seekPanel.seekCards();
    // A card can exist before its picture does, so both the number of cards and each preview are
    // waited for.
    ASSERT_TRUE(settles([&] {
        return cards.size() == 12 && std::ranges::all_of(cards, [](const TovrelSeekCard* card) {
                   return card->ready() && !card->preview().isNull();
               });
    }));
    for (const TovrelSeekCard* card : cards) {
        const QImage& preview = card->preview();
        const QColor seen = preview.pixelColor(preview.width() / 2, preview.height() / 2);
        // The twelve cards of 49 s are 49 / 12 = 4.08 s apart. Card 6 stands at 24.5 s, and 24.5 /
        // 7 = 3.5 picks colour 3, white.
        const QColor wanted = kSceneColours[static_cast<int>(card->moment() / kSceneSeconds)];
        // Video and picture encoding shift colours a little. A distance below 40 of 255 allows for
        // that and still tells the seven colours apart, which differ by a whole channel.
        const auto near = [](int a, int b) { return std::abs(a - b) < 40; };
        EXPECT_TRUE(near(seen.red(), wanted.red()) && near(seen.green(), wanted.green()) &&
                    near(seen.blue(), wanted.blue()))
            << card->moment() << " shows " << seen.name().toStdString();
    }

    // A click on the card of the fourth scene plays from there, and the buffered-point key walks on to the next card.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(cards[6], &press);
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - cards[6]->moment()) < 0.3; }));
    // Card 7 stands at 7 * 49 / 12 = 28.6 s, about four seconds past the card that was clicked.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - cards[7]->moment()) < 0.3; }));
}

TEST_F(FindingPlace, AFileThatStartsLateShowsItsOwnLength) {
    // Its header, and so the player, counts its length from 0 to the last timestamp.
    FFmpeg({"-i", MakeVideo(media_ / "plain.mkv", {.seconds = 20}), "-c", "copy", "-output_ts_offset", "36000",
            media_ / "late.mkv"});
    play(media_ / "late.mkv");
    const QList<TovrelSeekCard*>& cards = ui().seekPanel.seekCards();
    ASSERT_TRUE(settles([&] { return cards.size() == 12 && !cards[11]->preview().isNull(); }));
    // The last timestamp is near 36,020 s, so a length counted from 0 would be ten hours too long.
    EXPECT_NEAR(ui().playback.duration(), 20, 0.1);
    // Cards start at 0 and divide the length by twelve, so the last one stands at 18.33 s and not
    // at the end.
    EXPECT_NEAR(cards[11]->moment(), 20.0 * 11 / 12, 0.1);
}

TEST_F(FindingPlace, JoinedRecordingsLastAndSeekAlongTheirRuns) {
    // The player counts the file's own time, in which the second recording starts 1,000 s after the first ends.
    play(MakeJoinedTransportStream(media_ / "joined.ts"));
    const QList<TovrelSeekCard*>& cards = ui().seekPanel.seekCards();
    ASSERT_TRUE(settles([&] { return cards.size() == 12 && !cards[11]->preview().isNull(); }));
    EXPECT_NEAR(ui().playback.duration(), 20, 0.3);
    EXPECT_NEAR(cards[11]->moment(), ui().playback.duration() * 11 / 12, 0.01);

    // A card past the jump shows, and plays from, its own time: the blue of the second recording's second half.
    const QColor seen = cards[10]->preview().pixelColor(cards[10]->preview().rect().center());
    // Card 10 stands at about 20 * 10 / 12 = 16.7 s of the joined length.
    EXPECT_GT(seen.blue(), 150) << seen.name().toStdString();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(cards[10], &press);
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - cards[10]->moment()) < 0.3; }));
    // The player's own clock includes the gap of 1,000 s, while position() above counts only the
    // seconds that can be played.
    EXPECT_GT(ui().player.read("time-pos").toDouble(), 1000);

    // The arrow moves on from the first recording into the second by its own few seconds. Paused, so that each
    // position stays to be seen.
    ui().playback.setPaused(true);
    ui().playback.seekTo(7);
    // The key moves on from the current position, so the seek to 7 has to be over first. Otherwise
    // the step of five seconds might not start from 7.
    ASSERT_TRUE(settles([&] { return !ui().playback.seekPending() && std::abs(ui().playback.position() - 7) < 0.3; }));
    key(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - 12) < 0.5; }));
    // Fails if the position were given in the file's own time, which is past 1,000 s here.
    EXPECT_LT(ui().playback.position(), ui().playback.duration());
}

TEST_F(FindingPlace, ChainedSongsLastAndShowTheirSoundAsLongAsTheChain) {
    // The player learns the length of each song only once it gets there.
    play(MakeChainedOgg(media_ / "chained.ogg"));
    ASSERT_TRUE(settles([&] { return ui().playback.audioOnly() && ui().waveform.waveform().peaks().size() >= 2; }));
    EXPECT_NEAR(ui().playback.duration(), 12, 0.2);
    const QByteArray peaks = ui().waveform.waveform().peaks();
    // A peak takes two bytes and there are 50 a second, so 12 s make about 600 peaks. Asking for
    // 590 leaves room for a slightly shorter end.
    ASSERT_GE(peaks.size(), 2 * 590);
    // Peak 500 lies at 500 / 50 = 10 s and starts at byte 1,000. It would be missing or silent if
    // the waveform ended with an earlier song.
    EXPECT_GT(qFromLittleEndian<quint16>(peaks.constData() + 2 * 500), 3000) << "the third song";
}

TEST_F(FindingPlace, AnswersAboutAnEarlierFileChangeNothing) {
    const std::string bursts = makeBursts();
    play(makeScenes());
    const QList<TovrelSeekCard*>& cards = ui().seekPanel.seekCards();
    ASSERT_TRUE(settles([&] { return cards.size() == 12 && !cards[0]->preview().isNull(); }));
    const QString earlier = ui().playback.playbackSession();
    // Kept as a real file so that the late answer below names a picture that can be loaded.
    // Nothing but its session then speaks against it.
    const QString picture = QString::fromStdString(media_ / "scenes.jpg");
    cards[0]->preview().save(picture);

    play(bursts);
    ASSERT_TRUE(settles([&] { return ui().playback.audioOnly() && ui().waveform.waveform().peaks().size() >= 2; }));
    const QByteArray peaks = ui().waveform.waveform().peaks();
    // The late scene answer carries the query number that is current now, so it has to be refused
    // for its session and not for its number.
    const quint64 search = ui().seekPanel.sceneQuery();
    // Delivers an event as the back end would, but marked with the session of the file that played
    // before.
    const auto late = [&](const char* type, QJsonObject keys) {
        keys["type"] = type;
        keys["session"] = earlier;
        controller_.receive(Event(keys));
    };
    late("seek-points", {{"times", QJsonArray{1, 2, 3}}});
    late("seek-point", {{"index", 0}, {"time", 0}, {"ready", true}, {"image", picture}});
    late("scene-seek", {{"time", 30}, {"query", static_cast<qint64>(search)}});
    late("waveform", {{"start", 0}, {"rate", 50}, {"peaks", "AAAA"}});
    // Lets anything that the events may have queued take effect before the checks, which expect no
    // change and so have nothing to wait for.
    QApplication::processEvents();
    EXPECT_TRUE(cards.isEmpty());
    EXPECT_FALSE(ui().playback.seekPending());
    EXPECT_EQ(ui().waveform.waveform().peaks(), peaks);
    EXPECT_FALSE(ui().window.stage.seekPanel.isVisible());
}

TEST_F(FindingPlace, SceneSearchJumpsToTheCutsAndDropsAnOvertakenAnswer) {
    play(makeScenes());
    // Paused, so that the position moves only by seeks and can be compared closely.
    ui().playback.setPaused(true);
    ui().playback.seekTo(10);
    ASSERT_TRUE(settles([&] { return std::abs(ui().playback.position() - 10) < 0.2; }));

    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    // Cuts lie at multiples of 7: the next one after 10 s is 14 s, and the one before 24 s, asked
    // for below, is 21 s.
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - 14) < 0.15; })) << ui().playback.position();
    EXPECT_EQ(ui().notices.statusText().toStdString(), "Jumped to detected scene change");
    ui().playback.seekTo(24);
    ASSERT_TRUE(settles([&] { return std::abs(ui().playback.position() - 24) < 0.2; }));
    key(Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(settles([&] { return std::abs(ui().playback.position() - 21) < 0.15; })) << ui().playback.position();

    // A seek of the user's own overtakes the search that runs.
    const quint64 search = ui().seekPanel.sceneQuery() + 1;
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    ui().playback.seekTo(40);
    // The seek has to raise the number once more. If it did not, the answer to the overtaken
    // search would still count as current.
    ASSERT_GT(ui().seekPanel.sceneQuery(), search);
    ASSERT_TRUE(settles([&] { return std::abs(ui().playback.position() - 40) < 0.2; }));
    // Has the right session and differs from a valid answer only in its query number.
    const Event late(QJsonObject{{"type", "scene-seek"},
                                 {"session", ui().playback.playbackSession()},
                                 {"query", static_cast<qint64>(search)},
                                 {"time", 28}});
    controller_.receive(late);
    // Had the answer been taken, the target would be 28.
    EXPECT_EQ(ui().playback.lastSeekTarget(), 40);
}

TEST_F(FindingPlace, TheWaveformShowsEachBurstAtItsTimeAndHeight) {
    play(makeBursts());
    const TovrelWaveformView& view = ui().waveform.waveform();
    ASSERT_TRUE(settles([&] { return ui().playback.audioOnly() && view.peaks().size() >= 2; }));
    EXPECT_TRUE(view.isVisibleTo(&ui().window.stage));
    // The waveform starts at 0 s with 50 peaks a second, and the range is given in seconds.
    const auto loudest = [&](double from, double to) { return loudestPeak(view.peaks(), 0, 50, from, to); };
    EXPECT_NEAR(loudest(10, 11), kFullPeak / 2, kFullPeak * 0.03);
    // Stops at 9.98 s, one peak (1 / 50 s) before the burst, so that a peak on the edge does not
    // count as silence. The next range keeps a similar distance from both bursts.
    EXPECT_LT(loudest(9.5, 9.98), kFullPeak * 0.01);
    EXPECT_LT(loudest(11.05, 39.95), kFullPeak * 0.01);
    EXPECT_GT(loudest(40, 41), kFullPeak * 0.97);
}

TEST_F(FindingPlace, AWaveformDragThatSeeksOnReleaseKeepsItsPlaceWhileHeld) {
    play(makeBursts());
    TovrelWaveformView& view = ui().waveform.waveform();
    ASSERT_TRUE(settles([&] { return !view.isHidden() && view.width() > 0; }));
    // With this set, dragging only shows the new place, and the player is asked to go there at the
    // release.
    view.setDeferSeekUntilRelease(true);
    const auto mouse = [&](QEvent::Type type, double x) {
        const QPointF at(x, view.height() / 2.0);
        // Qt reports the buttons that are still down after the event, so a release names the left
        // button as its cause but none as held.
        QMouseEvent event(type, at, at, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
    };
    mouse(QEvent::MouseButtonPress, view.width() * 0.9);
    mouse(QEvent::MouseMove, view.width() * 0.1);
    ASSERT_TRUE(ui().playback.seekPending());
    const double held = ui().playback.shownPosition();
    // A tenth of the width of a 60 s file is about 6 s. The press at nine tenths was near 54 s,
    // and playback has barely begun, so the held place comes from the move.
    EXPECT_GT(held, 5);

    // Longer than a pending seek waits for the player, which has not been asked to go there.
    const TimePoint until = Clock::now() + 3s;
    // Keeps the event loop running so that timers and the player's position updates get their
    // chance to end the pending seek. It leaves early if they do, and the check below then fails.
    while (Clock::now() < until && ui().playback.seekPending()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(ui().playback.seekPending());
    EXPECT_EQ(ui().playback.shownPosition(), held);

    mouse(QEvent::MouseButtonRelease, view.width() * 0.1);
    EXPECT_TRUE(settles([&] { return !ui().playback.seekPending(); }));
    // Playback goes on after the seek, so the player may be a little past the held place.
    EXPECT_NEAR(ui().player.read("time-pos").toDouble(), held, 1);
}

TEST_F(FindingPlace, TheSpeedChangesAtTheReleaseOfADragAndAtOnceForAKey) {
    play(makeScenes());
    SpeedControl& speed = ui().speed;
    speed.showPlaybackSpeed();
    ASSERT_TRUE(speed.speedPopover().isVisible());
    TovrelSpeedSlider& slider = speed.speedSlider();
    const auto playerSpeed = [&] { return ui().player.read("speed").toDouble(); };
    const auto mouse = [&](QEvent::Type type, double value) {
        const QPointF at(slider.knobCenter(value), slider.height() / 2.0);
        QMouseEvent event(type, at, at, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &event);
    };

    // Near a common speed the value snaps to it: 1.03 becomes 1 and 1.27 becomes 1.25, while 1.05
    // and 2.37 are far enough away to stay. Values outside the range stop at its ends, 0.5 and 3.
    const struct {
        double target;
        double applied;
    } drags[] = {{1.03, 1}, {2.37, 2.37}, {1.27, 1.25}, {0.4, 0.5}, {3.2, 3}, {1.05, 1.05}};
    for (const auto& [target, applied] : drags) {
        const double before = playerSpeed();
        // The press lands on the knob, where the last drag left it, so only the move changes the
        // value.
        mouse(QEvent::MouseButtonPress, slider.value());
        mouse(QEvent::MouseMove, target);
        QApplication::processEvents();
        // While the button is held the label already tells the new speed, but the player keeps the
        // old one.
        EXPECT_EQ(playerSpeed(), before) << target;
        EXPECT_EQ(speed.speedValue().text().toStdString(), TovrelSpeedText(applied).toStdString());
        mouse(QEvent::MouseButtonRelease, target);
        EXPECT_TRUE(settles([&] { return std::abs(playerSpeed() - applied) < 0.001; })) << target;
        EXPECT_EQ(speed.playbackSpeed(), applied);
        EXPECT_EQ(ui().window.stage.controls.speedButton.title().toStdString(), TovrelSpeedText(applied).toStdString());
    }

    // A key leaves a common speed; a drag that the popover's closing cuts short changes nothing.
    slider.setValue(1);
    speed.applyPlaybackSpeed(1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, {});
    QApplication::sendEvent(&slider, &right);
    // One step of the key is 0.05. It must not be pulled back to 1, or the key could never leave
    // that speed.
    EXPECT_TRUE(settles([&] { return std::abs(playerSpeed() - 1.05) < 0.001; }));
    mouse(QEvent::MouseButtonPress, slider.value());
    mouse(QEvent::MouseMove, 2);
    // Called while the popover is open, this closes it, with the drag to 2 still unfinished.
    speed.showPlaybackSpeed();
    EXPECT_FALSE(speed.speedPopover().isVisible());
    // The slider returns to the speed from before the drag and no longer follows the mouse, so a
    // later move cannot continue the drag.
    EXPECT_EQ(slider.value(), 1.05);
    EXPECT_FALSE(slider.tracking());
    EXPECT_EQ(speed.playbackSpeed(), 1.05);
}

TEST_F(FindingPlace, TheRecordButtonChangesOnlyItsSymbolWhileRecording) {
    play(makeScenes());
    const Button& button = ui().window.stage.controls.recordButton;
    const QString tip = "Record video (R) · Record GIF (Shift+R) · R to stop";
    EXPECT_EQ(button.toolTip(), tip);
    const QString idle = button.symbol();
    // Recording a GIF uses the same button as recording video, so the tip that names both keys has
    // to fit either state.
    ui().recording.startRecordingGIF(false);
    ASSERT_TRUE(ui().recording.recording());
    EXPECT_NE(button.symbol(), idle);
    EXPECT_EQ(button.toolTip().toStdString(), tip.toStdString());
    ui().recording.stopRecording();
    EXPECT_EQ(button.toolTip().toStdString(), tip.toStdString());
}

TEST_F(FindingPlace, SaysWhyTheScreenshotFolderCannotBeMade) {
    play(makeScenes());
    const TempFolder home;
    // A plain file takes the name of the parent folder, so making "Pictures/Tovrel" fails with
    // "Not a directory", whatever rights the test runs with.
    home.Write("Pictures", "a file where the folder would go");
    // HOME belongs to the whole process, so it is put back right after the call. This works
    // because the error is shown before screenshot() returns, which is also why nothing is waited
    // for.
    const QByteArray ownHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    QString shown;
    QObject::connect(&ui().notices, &Notices::errorShown, [&](const QString& text) { shown = text; });
    ui().screenshots.screenshot();
    qputenv("HOME", ownHome);
    const QString folder = QString::fromStdString(home / "Pictures/Tovrel");
    EXPECT_EQ(shown.toStdString(), "Could not create the folder " + folder.toStdString() + ": Not a directory");
}

}  // namespace
}  // namespace tovrel::native
