#pragma once

#include <QApplication>
#include <memory>

namespace tovrel::native {

/// The toolkit's application object, themed and ready for libmpv. Without a display, or without OpenGL, it says so on
/// standard error and ends the process with status 1.
std::unique_ptr<QApplication> createApplication();

}  // namespace tovrel::native
