#include "native/player/Playback.h"

#include <clocale>
#include <mutex>

#include "base/Condition.h"
#include "base/FileSystem.h"

#include "native/Offscreen.h"
#include "native/window/MainWindow.h"
#include "native/window/PlaybackDisplay.h"
#include "stream/Store.h"
#include "support/Media.h"
#include "support/ScriptedSource.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

Event play(const std::string& session, const std::string& path) {
    return Event({{"session", QString::fromStdString(session)},
                  {"url", QString::fromStdString(path)},
                  {"name", QString::fromStdString(session)}});
}

// The player ends the old file only after it has been told to load the new one.
TEST(Playback, GoesOnLoadingTheFileThatReplacedAnother) {
    QApplication application = offscreenApplication();
    std::setlocale(LC_NUMERIC, "C");
    const TempFolder films;
    Player player;
    Playback playback(player);
    ASSERT_TRUE(player.create({{"ao", "null"}, {"vo", "null"}}));
    playback.receivePlay(play("first", MakeVideo(films / "first.mkv")));
    ASSERT_TRUE(settles([&] { return playback.loaded(); }));

    std::optional<bool> loadingAfterTheEnd;
    QObject::connect(&player, &Player::fileEnded, [&] { loadingAfterTheEnd = playback.loadingVideo(); });
    QString error;
    QObject::connect(&playback, &Playback::error, [&](const QString& message) { error = message; });
    QObject::connect(&playback, &Playback::failed, [&](const QString& message) { error = message; });
    playback.receivePlay(play("second", MakeVideo(films / "second.mkv")));
    ASSERT_TRUE(settles([&] { return loadingAfterTheEnd.has_value(); }));
    EXPECT_TRUE(*loadingAfterTheEnd);
    EXPECT_TRUE(settles([&] { return playback.loaded() && !playback.loadingVideo(); }));
    EXPECT_EQ(playback.playbackSession(), "second");
    EXPECT_EQ(error, "");
}

/// The window of a torrent that is being prepared.
class PreparingTorrent : public testing::Test {
protected:
    QApplication application = offscreenApplication();
    Player player;
    Playback playback{player};
    MainWindow window;
    const PlaybackDisplay display{window, playback};
    const Label& title = window.stage.emptyTitle;
    const Label& detail = window.stage.emptyDetail;
};

TEST_F(PreparingTorrent, WelcomesAgainWhenStopped) {
    const QString welcome = title.text();
    playback.receivePreparing(Event({{"session", "1"}, {"name", "film.mkv"}}));
    EXPECT_EQ(title.text(), "Preparing video…");
    playback.receiveStop();
    EXPECT_EQ(title.text(), welcome);
    EXPECT_FALSE(title.isHidden());
    EXPECT_EQ(window.windowTitle(), "Tovrel");
}

TEST_F(PreparingTorrent, TellsOfASongAsAudioAndOffersNoRetryOfAnEmptyFile) {
    struct Case {
        bool audio, empty;
        QString preparing, connecting, failed, retry;
    };
    for (const Case& expected : {
             Case{false, false, "Preparing video…", "Connecting to peers and buffering the video.",
                  "Video could not be prepared", "Select the video to retry."},
             Case{true, false, "Preparing audio…", "Connecting to peers and buffering the audio.",
                  "Audio could not be prepared", "Select the audio to retry."},
             Case{false, true, "Preparing video…", "Connecting to peers and buffering the video.",
                  "Video could not be prepared", "The file is empty."},
         }) {
        SCOPED_TRACE(expected.retry.toStdString());
        playback.receivePreparing(Event({{"session", "1"}, {"name", "track"}, {"audio", expected.audio}}));
        EXPECT_EQ(title.text().toStdString(), expected.preparing.toStdString());
        EXPECT_EQ(detail.text().toStdString(), expected.connecting.toStdString());
        playback.receivePrepareError(Event({{"session", "1"}, {"text", "No peers"}, {"empty", expected.empty}}));
        EXPECT_EQ(title.text().toStdString(), expected.failed.toStdString());
        EXPECT_EQ(detail.text().toStdString(), expected.retry.toStdString());
    }
}

/// A film on a server that may stop answering from some offset on: at once, so that the store cuts its answer, or for
/// as long as it is held.
class FailingServer : public testing::Test {
protected:
    FailingServer() {
        Must(store->Start());
        EXPECT_TRUE(createQuietPlayer(player, Playback::observedProperties()));
        // As the window's player does.
        player.setOption("stream-lavf-o", "reconnect=0");
        QObject::connect(&playback, &Playback::error, [this](const QString& text) { errors.push_back(text); });
        QObject::connect(&playback, &Playback::failed, [this](const QString& text) { errors.push_back(text); });
        QObject::connect(&playback, &Playback::status, [this](const QString& text) { statuses.push_back(text); });
    }

    Result<std::string> Read(const Context& context, std::int64_t offset, std::size_t length) {
        std::unique_lock lock(mutex);
        if (offset + static_cast<std::int64_t>(length) > failingFrom) {
            if (!held) {
                return Fail("The server went away");
            }
            TRY(released.Wait(context, lock, [this] { return !held; }));
        }
        return film.substr(offset, length);
    }

    void SetFailingFrom(std::int64_t offset, bool hold) {
        std::unique_lock lock(mutex);
        failingFrom = offset;
        held = hold;
        released.NotifyAll();
    }

    void Play(const std::string& name = "film.mkv", bool torrent = false) {
        const stream::File file =
            store->Register(std::make_shared<ScriptedSource>(std::bind_front(&FailingServer::Read, this)),
                            {.name = name, .path = "/" + name, .size = std::ssize(film), .video = true});
        playback.receivePlay(Event({{"session", "1"},
                                    {"url", QString::fromStdString(store->URL(file))},
                                    {"name", QString::fromStdString(name)},
                                    {"online", true},
                                    {"torrent", torrent}}));
        player.setOption("speed", "10");
    }

    QApplication application = offscreenApplication();
    const TempFolder folder;
    std::string film = Must(ReadFile(MakeVideo(folder / "film.mkv", {.seconds = 40})));
    std::unique_ptr<stream::Store> store = Must(stream::Store::New(folder / "blocks", kGiB));
    Player player;
    Playback playback{player, 200ms};
    std::vector<QString> errors;
    std::vector<QString> statuses;

    std::mutex mutex;
    Condition released;
    std::int64_t failingFrom = std::numeric_limits<std::int64_t>::max();
    bool held = false;
};

struct Sender {
    bool torrent;
    QString stalled;
    QString cut;
};

const Sender kSenders[] = {
    {false, "The source stopped answering; waiting for it to send more",
     "The source stopped answering; press play to go on from here"},
    {true, "Waiting for peers: none of 2 connected is sending what comes next",
     "No peer is sending; press play to go on from here"},
};

class FailingSender : public FailingServer, public testing::WithParamInterface<Sender> {};

TEST_P(FailingSender, AnAnswerCutShortIsNoEndAndPlaysOnFromWhereItStopped) {
    SetFailingFrom(std::ssize(film) / 2, false);
    Play("film.mkv", GetParam().torrent);
    ASSERT_TRUE(settles([&] { return playback.cut(); }));
    const double stoppedAt = playback.position();
    EXPECT_GT(stoppedAt, 5);
    EXPECT_LT(stoppedAt, playback.duration() - 5);
    EXPECT_FALSE(playback.ended());
    EXPECT_EQ(errors, std::vector<QString>{GetParam().cut});

    SetFailingFrom(std::numeric_limits<std::int64_t>::max(), false);
    playback.playPause();
    EXPECT_TRUE(settles([&] { return playback.position() > stoppedAt + 5; })) << playback.position();
    EXPECT_FALSE(playback.cut());
    // The film's own end is still its end.
    EXPECT_TRUE(settles([&] { return playback.ended(); }));
    EXPECT_EQ(errors.size(), 1U);
}

TEST_F(FailingServer, EndsAFileThatEndsBeforeItsEstimatedDuration) {
    // Without a header that states its length, the duration of an MP3 whose first frames are quiet is guessed from
    // their bit rate, and comes out seconds too long.
    const std::string song = folder / "song.mp3";
    FFmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo:d=2", "-f", "lavfi", "-i", "anoisesrc=d=10:r=44100:a=0.5",
            "-filter_complex", "[0][1]concat=n=2:v=0:a=1", "-c:a", "libmp3lame", "-q:a", "9", "-write_xing", "0",
            song});
    film = Must(ReadFile(song));
    Play("song.mp3");
    ASSERT_TRUE(settles([&] { return playback.ended(); }));
    EXPECT_LT(playback.position(), playback.duration() - 2);
    EXPECT_FALSE(playback.cut());
    EXPECT_TRUE(errors.empty());
}

// Clicked past the end of what is left of it, a film that was cut short says so, once, and plays again from its start.
TEST_F(FailingServer, SaysThatAFilmCutShortEndsEarly) {
    film.resize(film.size() * 22 / 40);
    Play();
    ASSERT_TRUE(settles([&] { return playback.loaded() && playback.duration() > 39; }));
    playback.seekTo(30);
    ASSERT_TRUE(settles([&] { return playback.ended(); }));
    EXPECT_FALSE(playback.cut());
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors.front(), "The file ends before its stated length of 0:40: the rest of it is missing");
    playback.seekTo(35);
    EXPECT_TRUE(settles([&] { return playback.ended(); }));
    EXPECT_EQ(errors.size(), 1U);
}

// Cut between key frames without encoding, a film keeps the frames from the key frame on, and an edit list that drops
// those before the cut: playback starts at the first frame kept, its clock at 0, in step with the sound.
TEST_F(FailingServer, StartsAnEditedFilmAtItsFirstKeptFrame) {
    const std::string whole = folder / "whole.mp4";
    FFmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25", "-f", "lavfi", "-i", "sine", "-t", "20", "-c:v",
            "libx264", "-g", "250", "-c:a", "aac", whole});
    const std::string cut = folder / "cut.mp4";
    FFmpeg({"-ss", "3.5", "-i", whole, "-c", "copy", cut});
    film = Must(ReadFile(cut));
    // The first frame shown may still be a dropped one; the clock is then set to the start at once.
    std::vector<double> beforeTheStart;
    QObject::connect(&playback, &Playback::positionReported, [&] {
        if (playback.position() < 0) {
            beforeTheStart.push_back(playback.position());
        }
    });
    Play("cut.mp4");
    ASSERT_TRUE(settles([&] { return playback.position() > 5; }));
    EXPECT_LE(beforeTheStart.size(), 1U) << testing::PrintToString(beforeTheStart);
    EXPECT_LT(std::abs(player.read("avsync").toDouble()), 0.2) << player.read("avsync").toDouble();
}

// A film whose picture starts after its sound, as when the video was laid late over a recording: the sound plays from
// the start, the clock moving with it, and a seek before the first picture lands where it says and plays the sound
// from there. Once the picture has begun, nothing is left to hold it, so later seeks cost what they do in any film.
class LatePicture : public FailingServer, public testing::WithParamInterface<const char*> {
protected:
    /// Twelve seconds of sound, and a picture from 0:05 on.
    void PlayLateFilm() {
        const std::string sound = folder / "sound.m4a";
        FFmpeg({"-f", "lavfi", "-i", "sine=d=12", "-c:a", "aac", sound});
        const std::string picture = folder / "picture.mp4";
        FFmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:d=7", "-c:v", "libx264", picture});
        const std::string late = folder / GetParam();
        FFmpeg({"-i", sound, "-itsoffset", "5", "-i", picture, "-map", "0:a", "-map", "1:v", "-c", "copy", late});
        film = Must(ReadFile(late));
        Play(GetParam());
        player.setOption("speed", "1");
    }
};

TEST_P(LatePicture, PlaysTheSoundBeforeTheFirstPicture) {
    // Where in the sound the player is; it says nothing while no sound plays.
    const auto heard = [&] {
        const QVariant at = player.read("audio-pts");
        return at.isValid() ? at.toDouble() : -1.0;
    };
    // Whether the first picture is held back to the start, which every seek would pay for.
    const auto held = [&] {
        return std::ranges::any_of(player.read("vf").toList(),
                                   [](const QVariant& filter) { return filter.toMap().value("label") == "pad"; });
    };
    PlayLateFilm();
    ASSERT_TRUE(settles([&] { return playback.position() > 2 && playback.position() < 4; })) << playback.position();
    EXPECT_NEAR(heard(), playback.position(), 0.3);

    playback.seekTo(1);
    ASSERT_TRUE(settles([&] { return playback.position() < 1.6; })) << playback.position();
    EXPECT_GE(playback.position(), 1);
    ASSERT_TRUE(settles([&] { return playback.position() > 1.6; }));
    EXPECT_LT(playback.position(), 3);
    EXPECT_NEAR(heard(), playback.position(), 0.3);

    player.setOption("speed", "10");
    ASSERT_TRUE(settles([&] { return playback.position() > 6; })) << playback.position();
    EXPECT_FALSE(held());
    playback.seekTo(8);
    ASSERT_TRUE(settles([&] { return std::abs(playback.position() - 8) < 0.2; })) << playback.position();
    EXPECT_FALSE(held());

    // Back before the picture from within it.
    player.setOption("speed", "1");
    playback.seekTo(2);
    ASSERT_TRUE(settles([&] { return playback.position() >= 2 && playback.position() < 2.6; })) << playback.position();
    ASSERT_TRUE(settles([&] { return playback.position() > 2.6; }));
    EXPECT_LT(playback.position(), 4);
    EXPECT_NEAR(heard(), playback.position(), 0.3);
    EXPECT_TRUE(held());
    EXPECT_TRUE(errors.empty());
}

// As on a computer without a sound device: the file's sound is not played, and its clock still counts from its start.
TEST_P(LatePicture, CountsFromTheStartWithNoSoundToPlay) {
    player.setOption("aid", "no");
    PlayLateFilm();
    ASSERT_TRUE(settles([&] { return playback.position() > 1 && playback.position() < 3; })) << playback.position();
    playback.seekTo(2);
    EXPECT_TRUE(settles([&] { return playback.position() >= 2 && playback.position() < 2.5; })) << playback.position();
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Containers, LatePicture, testing::Values("late.mkv", "late.mp4"),
                         [](const auto& container) { return std::string(container.param).substr(5); });

TEST_P(FailingSender, SaysWhenTheSenderHasKeptThePlayerWaiting) {
    SetFailingFrom(std::ssize(film) / 2, true);
    Play("film.mkv", GetParam().torrent);
    // As the back end tells in its answer to every report of the player.
    playback.receiveTransfer(Event({{"rate", 0}, {"active", 1}, {"peers", 2}}));
    ASSERT_TRUE(settles([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses.front(), GetParam().stalled);
    const double waitingAt = playback.position();
    SetFailingFrom(std::numeric_limits<std::int64_t>::max(), false);
    EXPECT_TRUE(settles([&] { return playback.position() > waitingAt + 5; }));
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Senders, FailingSender, testing::ValuesIn(kSenders),
                         [](const auto& sender) { return sender.param.torrent ? "Torrent" : "Server"; });

}  // namespace
}  // namespace tovrel::native
