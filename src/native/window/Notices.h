#pragma once

#include <QTimer>

namespace tovrel::native {

class Label;
class Sheets;

/// How the interface tells the user something: a line over the video for progress and hints, a sheet for failures.
class Notices : public QObject {
    Q_OBJECT

public:
    Notices(Label& status, Sheets& sheets);

    /// Shows the text for four seconds. An empty one hides the notice.
    void showStatus(const QString& text);
    /// Shows the text for one second: called on every report tick, it stays as long as a wait lasts.
    void holdStatus(const QString& text);
    /// The last status, whether or not it still shows.
    QString statusText() const;

    /// Shows the message as the status and in a sheet.
    void error(const QString& message);
    /// For runs that nobody attends, where a sheet would stay for ever.
    void suppressErrorSheets() { errorSheets_ = false; }

signals:
    void statusShown(const QString& text);
    void errorShown(const QString& message);

private:
    Label& status_;
    Sheets& sheets_;
    QTimer statusTimer_;
    bool errorSheets_ = true;
};

}  // namespace tovrel::native
