#include <QJsonDocument>
#include <QJsonObject>

#include "native/Bridge.h"
#include "native/Desktop.h"
#include "native/Offscreen.h"
#include "native/TovrelController.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

/// The names of the actions that the interface sends.
class SentActions {
public:
    SentActions() {
        SetHandler([this](std::string_view text) {
            names_.push_back(
                QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).object()["action"].toString());
        });
    }
    ~SentActions() { SetHandler({}); }

    int count(const QString& name) const { return int(std::ranges::count(names_, name)); }

private:
    QStringList names_;
};

// A render context that comes late, as on a slow or loaded machine, still acknowledges the update, and only once.
TEST(UpdateStartUp, IsAcknowledgedOnceTheRenderContextExists) {
    // On a display, so that the window's video view draws as the app's does.
    const Desktop desktop;
    static char program[] = "tests", option[] = "-display";
    std::string display = desktop.display();
    char* arguments[] = {program, option, display.data()};
    int count = std::size(arguments);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(count, arguments);
    TovrelController controller;
    Components& ui = controller.components();
    const SentActions sent;
    ASSERT_TRUE(createQuietPlayer(ui.player));
    ui.playback.startMetrics();
    ASSERT_TRUE(settles([&] { return sent.count("metrics") >= 2; }));
    EXPECT_EQ(sent.count("update-started"), 0);

    ui.window.stage.video.setPlayer(ui.player);
    ui.window.show();
    ASSERT_TRUE(settles([&] { return ui.window.stage.video.rendering(); }));
    ASSERT_TRUE(settles([&] { return sent.count("update-started") == 1; }));
    const int ticks = sent.count("metrics");
    ASSERT_TRUE(settles([&] { return sent.count("metrics") >= ticks + 2; }));
    EXPECT_EQ(sent.count("update-started"), 1);
}

}  // namespace
}  // namespace tovrel::native
