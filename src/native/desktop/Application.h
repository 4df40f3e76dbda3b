#pragma once

#include <QApplication>
#include <memory>

namespace tovrel::native {

/// The toolkit's application object, ready for libmpv. Without a display it says so on standard error and ends the
/// process with status 1.
std::unique_ptr<QApplication> createApplication();

/// Themes the application for the window. Without OpenGL it says so on standard error and ends the process with
/// status 1. Opening the first OpenGL context takes a while on a software renderer.
void prepareWindowing(QApplication& application);

}  // namespace tovrel::native
