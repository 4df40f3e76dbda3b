#pragma once

#include <QString>

namespace tovrel::native {

/// A text as this desktop says it. The code and the bridge speak of the Mac, its Finder and its keys; one table maps
/// each such text, whole, and any other text stays as it is. Labels, buttons, menus and tooltips apply it themselves.
QString wording(const QString& text);

}  // namespace tovrel::native
