#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

struct mpv_event;
struct mpv_event_property;
struct mpv_handle;

namespace tovrel::native {

/// One libmpv player. Main thread only: its events arrive there as signals. Until `create` has succeeded, commands do
/// nothing and properties have no value.
///
/// The main thread also draws the player's frames, and the player may be waiting for the next one just then: `read`
/// would wait for it in turn until libmpv gives up. So what the window needs while it plays is kept, and read with
/// `current`.
class Player : public QObject {
    Q_OBJECT

public:
    struct Option {
        const char* name;
        const char* value;
    };

    enum class EndReason { Finished, Stopped, Failed };

    Player() = default;
    ~Player() override;

    /// Reports a failure through `failed`.
    bool create(std::initializer_list<Option> options);
    /// For the render context, which must be freed before the player.
    mpv_handle* mpv() const { return mpv_; }

    /// Never waits. A command that is refused is reported by `failed`, one that fails later by `commandFailed`.
    void command(const QStringList& arguments);
    void setOption(const QString& name, const QString& value);
    /// Runs a command and waits for its result, in the forms that `read` gives and bytes; invalid when it fails.
    QVariant run(const QStringList& arguments);

    /// Reads a property, waiting for the player: a number, flag, text, list or map, or invalid when it has no value.
    QVariant read(const char* name) const;
    /// Keeps the property's value up to date from now on, or from `create` on, for `current`.
    void keep(const char* name);
    /// The kept value, without waiting for the player; invalid while the property has none. A kept value is read again
    /// after a file has loaded and after the video has changed its shape, and those events, with all that follow
    /// them, are emitted only once it has been.
    QVariant current(const QByteArray& name) const { return values_.value(name); }
    /// The property as the player formats it for people; empty when it has no value.
    QString readText(const char* name) const;
    /// Writes a property and waits until it has taken effect.
    bool write(const char* name, const QString& value);
    /// Asks for `propertyChanged`.
    void observe(const char* name);

    /// Handles every queued event now, then emits `drained`.
    void drainEvents();

signals:
    void fileStarted();
    void fileLoaded();
    void videoReconfigured();
    /// Playback has begun, or has gone on after a seek.
    void playbackRestarted();
    void fileEnded(EndReason reason, const QString& error);
    /// Not emitted when a property loses its value.
    void propertyChanged(const QByteArray& name, const QVariant& value);
    void commandFailed(const QString& error);
    void failed(const QString& message);
    void drained();

private:
    void queueDrain();
    void handle(const mpv_event& event);
    void keepValue(const mpv_event_property& property);
    /// Asks again for every kept value; what is announced from now on waits for the answers.
    void refreshKept();
    void announce(std::function<void()> signal);

    mpv_handle* mpv_ = nullptr;
    std::atomic<bool> drainQueued_ = false;
    std::vector<QByteArray> kept_;
    QHash<QByteArray, QVariant> values_;
    int refreshing_ = 0;
    std::deque<std::function<void()>> held_;
};

/// The text with the secret token of every loopback stream URL in it blanked out.
QString withoutStreamToken(QString text);

}  // namespace tovrel::native
