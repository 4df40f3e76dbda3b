#include <gmock/gmock.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QUrl>

#include "native/Desktop.h"
#include "native/SessionBus.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

/// The middle of the badge over a compact window's video, where a saved clip is announced.
constexpr int kBadgeX = 1180 - 12 - 135;
constexpr int kBadgeY = 36 + 13;

/// The desktop's file manager, as far as showing items goes.
class FileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems") {
            return false;
        }
        for (const QString& uri : message.arguments().value(0).toStringList()) {
            shown.push_back(uri.toStdString());
        }
        connection.send(message.createReply());
        return true;
    }

    std::vector<std::string> shown;
};

/// Records a clip of a few frames by R, and returns its path once it is saved beside the film.
std::string RecordClip(const Desktop& desktop, const TempFolder& films) {
    desktop.xdotool({"key", "r"});
    for (int frame = 0; frame < 5; ++frame) {
        const std::string picture = desktop.picture();
        if (!Eventually([&] { return desktop.picture() != picture; })) {
            return {};
        }
    }
    desktop.xdotool({"key", "r"});
    const auto clips = [&] {
        std::vector<std::string> found;
        for (const std::string& name : films.Names()) {
            if (name.starts_with("Tovrel ") && name.ends_with(".mp4")) {
                found.push_back(films / name);
            }
        }
        return found;
    };
    if (!Eventually([&] { return clips().size() == 1; })) {
        return {};
    }
    return clips().front();
}

class RevealTest : public testing::Test {
protected:
    void SetUp() override { film = MakeVideo(films / "film.mp4", {.seconds = 30, .size = "320x180"}); }

    bool playing(const Peer& app) const {
        return Eventually(
            [&] { return app.Log().find("PLAYBACK_READY") != std::string::npos && desktop.size() == "1180x664"; });
    }

    const TempFolder films;
    std::string film;
    const Desktop desktop;
};

TEST_F(RevealTest, ShowsASavedClipInTheFileManager) {
    int arguments = 0;
    QCoreApplication application(arguments, nullptr);
    const SessionBus bus;
    FileManager manager;
    QDBusConnection side = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file manager");
    ASSERT_TRUE(side.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(side.registerVirtualObject("/org/freedesktop/FileManager1", &manager));

    Peer app = desktop.launch({film}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(playing(app)) << app.Log();
    const std::string clip = RecordClip(desktop, films);
    ASSERT_FALSE(clip.empty()) << app.Log();
    // The file is there a moment before the badge says so; a click before that asks to cancel an export that is over.
    ASSERT_TRUE(Eventually([&] {
        desktop.click(kBadgeX, kBadgeY);
        return SpinFor(1s, [&] { return !manager.shown.empty(); });
    })) << app.Log();
    EXPECT_THAT(manager.shown, ElementsAre(QUrl::fromLocalFile(QString::fromStdString(clip)).toString().toStdString()));
}

// Without a file manager on the bus, the folder opens as any other would.
TEST_F(RevealTest, OpensTheClipsFolderWhenNoFileManagerAnswers) {
    const TempFolder tools;
    const std::string opened = tools / "opened";
    tools.Write("xdg-open", "#!/bin/sh\necho \"$@\" >>'" + opened + "'\n");
    ASSERT_EQ(::chmod((tools / "xdg-open").c_str(), 0755), 0);

    Peer app = desktop.launch({film}, {{"PATH", tools.path() + ":" + std::getenv("PATH")}});
    ASSERT_TRUE(playing(app)) << app.Log();
    const std::string clip = RecordClip(desktop, films);
    ASSERT_FALSE(clip.empty()) << app.Log();
    ASSERT_TRUE(Eventually([&] {
        desktop.click(kBadgeX, kBadgeY);
        return Eventually([&] { return tools.Names().size() == 2; }, 1s);
    })) << app.Log();
    EXPECT_EQ(tools.Read("opened"),
              QUrl::fromLocalFile(QString::fromStdString(films.path())).toString().toStdString() + "\n");
}

}  // namespace
}  // namespace tovrel::native
