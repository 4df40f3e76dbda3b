#include "native/desktop/Application.h"

#include <QOpenGLContext>
#include <clocale>
#include <cstdlib>

#include "native/Log.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

constexpr auto kNoDisplay = "Tovrel needs a graphical desktop, and could not open a display.";
constexpr auto kNoOpenGL =
    "Tovrel needs OpenGL to show video, and this display offers none. Check the graphics driver.";

/// Qt aborts when it misses something that it needs. This ends the process with an explanation instead.
template <const char* const& explanation>
void explainFatalMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    logLine(type == QtFatalMsg ? explanation : message);
    if (type == QtFatalMsg) {
        std::_Exit(EXIT_FAILURE);
    }
}

}  // namespace

std::unique_ptr<QApplication> createApplication() {
    // Qt keeps these for life, and the real arguments are not meant for it.
    static char name[] = "Tovrel";
    static char* arguments[] = {name, nullptr};
    static int count = 1;

    const QtMessageHandler usualHandler = qInstallMessageHandler(explainFatalMessage<kNoDisplay>);
    auto application = std::make_unique<QApplication>(count, arguments);
    qInstallMessageHandler(usualHandler);

    // Qt has just adopted the user's locale, and libmpv refuses to start under one with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationVersion(TOVREL_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

void prepareWindowing(QApplication& application) {
    const QtMessageHandler usualHandler = qInstallMessageHandler(explainFatalMessage<kNoOpenGL>);
    if (!QOpenGLContext().create()) {
        qFatal("no OpenGL context");
    }
    qInstallMessageHandler(usualHandler);
    theme::apply(application);
}

}  // namespace tovrel::native
