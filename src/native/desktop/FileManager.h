#pragma once

#include <QString>

namespace tovrel::native {

/// Shows the file selected in the desktop's file manager or, when no file manager answers for that, opens its folder.
/// Never waits.
void revealInFileManager(const QString& path);
/// Opens the folder in the desktop's file manager.
void openFolder(const QString& folder);

}  // namespace tovrel::native
