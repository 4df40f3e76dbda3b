#pragma once

#include <QObject>

namespace tovrel::native {

/// An application-wide filter that shows the tooltips of widgets, table rows and menu items as plain text in this
/// desktop's wording. Left to itself, Qt would render a file name that looks like HTML.
class PlainToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tovrel::native
