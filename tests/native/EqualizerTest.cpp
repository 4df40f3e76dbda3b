/*
 * Drags points in the real equalizer view and reads the result from the player's filter chain or
 * from the saved settings. Actions go from the window to the back end through the handler, and
 * events come back as JSON text that is queued for the equalizer. Tests therefore wait with
 * settles() for a change that has to make this round trip.
 */
#include "native/equalizer/Equalizer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMouseEvent>
#include <clocale>

#include "app/Backend.h"
#include "equalizer/Preset.h"
#include "native/Bridge.h"
#include "native/Offscreen.h"
#include "native/player/Player.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

/// The real window between the real back end and a real player.
class EqualizerInterface : public testing::Test {
protected:
    // Each test calls this itself, so that it can first save settings in the home folder for the
    // back end to load.
    void start() {
        theme::apply(application_);
        // The application object may have taken over the user's locale, and mpv needs the "C"
        // number format when it is created.
        std::setlocale(LC_NUMERIC, "C");
        ASSERT_TRUE(player_.create({{"ao", "null"}, {"vo", "null"}}));
        player_.command({"loadfile", QString::fromStdString(MakeAudio(home_ / "tone.flac", 100))});
        backend_ = Must(app::Backend::New({.dataDir = home_.path()}, [this](const std::string& text) {
            const Event event(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
            // Queued, so that the equalizer handles the event in its own thread's event loop and
            // not inside the back end's call.
            QMetaObject::invokeMethod(
                &equalizer_, [this, event] { equalizer_.receiveEqualizer(event); }, Qt::QueuedConnection);
        }));
        SetHandler(std::bind_front(&app::Backend::dispatchAction, backend_.get()));
        equalizer_.showEqualizer();
        equalizer_.requestEqualizer();
        ASSERT_TRUE(settles([&] { return !equalizer_.equalizerSettings().isEmpty(); }));
    }

    // The handler holds a bare pointer to the back end, so it must go before the back end does.
    void TearDown() override { SetHandler({}); }

    EqualizerWindow& window() { return *equalizer_.equalizerWindow(); }
    TovrelEqualizerView& view() { return window().equalizerView; }
    QPointF at(double frequency, double gain) { return view().graph().locationForPoint({0, frequency, gain}); }

    void mouse(QEvent::Type type, QPointF location, Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, location, location, Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&view(), &event);
    }

    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseButtonPress, from, modifiers);
        mouse(QEvent::MouseMove, to, modifiers);
        mouse(QEvent::MouseButtonRelease, to, modifiers);
    }

    QString playersFilter() const { return QJsonDocument::fromVariant(player_.read("af")).toJson(); }

    // Members are destroyed from the last to the first: the back end goes before the equalizer
    // that its events name, and the application goes last.
    QApplication application_ = offscreenApplication();
    const TempFolder home_;
    Player player_;
    Equalizer equalizer_{player_};
    std::unique_ptr<app::Backend> backend_;
};

TEST_F(EqualizerInterface, DragPreviewsTheCurveAndOnlyItsReleaseChangesTheSound) {
    start();
    mouse(QEvent::MouseButtonPress, at(100, 0));
    mouse(QEvent::MouseMove, at(200, 6));
    // Once the curve has its band, the preview has been answered, so the checks below do not pass
    // merely by being early.
    ASSERT_TRUE(settles([&] { return equalizer_.equalizerCurve()["bands"].toArray().size() == 1; }));
    EXPECT_FALSE(playersFilter().contains("tovrel-eq"));
    EXPECT_TRUE(equalizer_.equalizerSettings()["points"].toArray().isEmpty());

    mouse(QEvent::MouseButtonRelease, at(200, 6));
    EXPECT_TRUE(settles([&] { return playersFilter().contains("f=200.000000000:t=q:w=1.000000000:r=f64:g=6.0"); }));

    // The pointer moves 100 to the right, yet with Shift the frequency stays 200. After this drag
    // and the one that goes nowhere, the point is a low shelf whose width has fallen from 1 to
    // 0.367879441.
    drag(at(200, 6), at(200, 6) + QPointF(100, 30), Qt::ShiftModifier);
    drag(at(200, 6), at(200, 6));
    EXPECT_TRUE(settles([&] { return playersFilter().contains("lowshelf=f=200.000000000:t=q:w=0.367879441"); }));

    window().equalizerEnabled.click();
    EXPECT_TRUE(settles([&] { return !playersFilter().contains("tovrel-eq"); }));
    // Switching off takes the filter from the player but keeps the point for later.
    EXPECT_EQ(view().points().size(), 1);
}

TEST_F(EqualizerInterface, DeletingDuringADragLeavesTheNeighbourAndTheLoadedValuesExact) {
    using equalizer::Kind;
    // Thirds have no short decimal form, so any rounding on the way through the window would break
    // the comparison at the end.
    equalizer::Settings settings{true, -1.0 / 3, {{Kind::Bell, 100, 6, 1}, {Kind::HighShelf, 4321.5, -2.0 / 3, 0.7}}};
    Must(equalizer::Save(home_ / ".tovrel-eq", settings));
    start();
    mouse(QEvent::MouseButtonPress, at(100, 6));
    mouse(QEvent::MouseMove, at(150, 9));
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, {});
    QApplication::sendEvent(&view(), &remove);
    // The button is still held, and the neighbour is now the first point. The rest of the drag
    // must not move it.
    mouse(QEvent::MouseMove, at(300, 12));
    mouse(QEvent::MouseButtonRelease, at(300, 12));

    backend_->Close();
    settings.points.erase(settings.points.begin());
    EXPECT_EQ(Must(equalizer::Load(home_ / ".tovrel-eq")), settings);
}

}  // namespace
}  // namespace tovrel::native
