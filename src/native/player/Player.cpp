/*
 * Turns one libmpv handle into Qt signals, commands and property values. libmpv's wakeup callback
 * runs on its own threads and only queues a drain; the drain then takes the events on this
 * object's thread and hands each to the handler. Signals pass through a gate: while answers to a
 * refresh of the kept values are outstanding they are stored, and they go out once the last answer
 * is in, so listeners find fresh values. Commands are sent without waiting, while running a
 * command for its result and reading or writing a property block until the player answers.
 */
#include "native/player/Player.h"

#include <mpv/client.h>

#include <QRegularExpression>
#include <vector>

#include "native/Log.h"

namespace tovrel::native {
namespace {

/// Reply numbers, by which changes of kept values and the answers to a refresh are told from the rest.
enum Reply : uint64_t { kAnnounced = 0, kKept = 1, kRefresh = 2 };

// Copies the node deeply, recursing into lists and maps, so that the caller may free the node
// afterwards. The type is kept: a flag becomes a bool and an integer a qint64, which callers can
// tell apart by the variant's type. A node without a value gives an invalid variant.
QVariant toVariant(const mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING: return QString::fromUtf8(node.u.string);
        case MPV_FORMAT_FLAG: return node.u.flag != 0;
        case MPV_FORMAT_INT64: return static_cast<qint64>(node.u.int64);
        case MPV_FORMAT_DOUBLE: return node.u.double_;
        case MPV_FORMAT_BYTE_ARRAY:
            return QByteArray(static_cast<const char*>(node.u.ba->data), static_cast<qsizetype>(node.u.ba->size));
        case MPV_FORMAT_NODE_ARRAY: {
            QVariantList list;
            for (int i = 0; i < node.u.list->num; ++i) {
                list.append(toVariant(node.u.list->values[i]));
            }
            return list;
        }
        case MPV_FORMAT_NODE_MAP: {
            QVariantMap map;
            for (int i = 0; i < node.u.list->num; ++i) {
                map.insert(node.u.list->keys[i], toVariant(node.u.list->values[i]));
            }
            return map;
        }
        default: return {};
    }
}

/// A command's arguments as libmpv takes them, alive as long as this is.
struct CommandLine {
    explicit CommandLine(const QStringList& arguments) {
        for (const QString& argument : arguments) {
            // The pointer leads to the characters on the heap, which stay where they are when the
            // list grows and moves its QByteArray objects.
            pointers.push_back(texts.emplaceBack(argument.toUtf8()).constData());
        }
        // libmpv finds the end of the arguments by this null: three arguments make four pointers.
        pointers.push_back(nullptr);
    }

    QByteArrayList texts;
    std::vector<const char*> pointers;
};

// Only a stop and an error are told apart; every other reason counts as finished.
Player::EndReason endReason(const mpv_event_end_file& end) {
    switch (end.reason) {
        case MPV_END_FILE_REASON_STOP: return Player::EndReason::Stopped;
        case MPV_END_FILE_REASON_ERROR: return Player::EndReason::Failed;
        default: return Player::EndReason::Finished;
    }
}

}  // namespace

Player::~Player() {
    if (mpv_) {
        // The callback holds a bare pointer to this object and is called from other threads, so it
        // is taken away before the handle is destroyed.
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
    }
}

// The handle stays in a local variable until it is initialized, so after a failure the member is
// still null and the other methods take their path for no player.
bool Player::create(std::initializer_list<Option> options) {
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        emit failed("Could not create the playback engine");
        return false;
    }
    for (const auto& [name, value] : options) {
        // A libmpv built without some feature lacks its option too, and plays all the same.
        mpv_set_option_string(mpv, name, value);
    }
    if (const int result = mpv_initialize(mpv); result < 0) {
        mpv_terminate_destroy(mpv);
        emit failed(QString("Playback initialization: %1").arg(mpv_error_string(result)));
        return false;
    }
    mpv_ = mpv;
    mpv_request_log_messages(mpv_, "warn");
    // Names kept before the player existed were only stored; they are observed from here on.
    for (const QByteArray& name : kept_) {
        mpv_observe_property(mpv_, kKept, name.constData(), MPV_FORMAT_NODE);
    }
    mpv_set_wakeup_callback(
        mpv_, [](void* player) { static_cast<Player*>(player)->queueDrain(); }, this);
    return true;
}

void Player::command(const QStringList& arguments) {
    if (!mpv_) {
        return;
    }
    CommandLine line(arguments);
    // A negative result means that the command was never queued. One that fails while running is
    // told by a later reply event.
    if (const int result = mpv_command_async(mpv_, 0, line.pointers.data()); result < 0) {
        emit failed(mpv_error_string(result));
    }
}

QVariant Player::run(const QStringList& arguments) {
    if (!mpv_) {
        return {};
    }
    CommandLine line(arguments);
    mpv_node result;
    if (mpv_command_ret(mpv_, line.pointers.data(), &result) < 0) {
        return {};
    }
    QVariant value = toVariant(result);
    mpv_free_node_contents(&result);
    return value;
}

void Player::setOption(const QString& name, const QString& value) {
    command({"set", name, value});
}

QVariant Player::read(const char* name) const {
    mpv_node node;
    if (!mpv_ || mpv_get_property(mpv_, name, MPV_FORMAT_NODE, &node) < 0) {
        return {};
    }
    QVariant value = toVariant(node);
    mpv_free_node_contents(&node);
    return value;
}

QString Player::readText(const char* name) const {
    // Without a player or a value the text is null, which converts to an empty string and which
    // `mpv_free` accepts.
    char* text = mpv_ ? mpv_get_property_string(mpv_, name) : nullptr;
    const QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

bool Player::write(const char* name, const QString& value) {
    return mpv_ && mpv_set_property_string(mpv_, name, value.toUtf8().constData()) >= 0;
}

void Player::observe(const char* name) {
    if (mpv_) {
        mpv_observe_property(mpv_, kAnnounced, name, MPV_FORMAT_NODE);
    }
}

void Player::keep(const char* name) {
    kept_.emplace_back(name);
    if (mpv_) {
        mpv_observe_property(mpv_, kKept, name, MPV_FORMAT_NODE);
    }
}

// Serves both change events and refresh answers. A property that has lost its value is removed, so
// that `current` gives an invalid variant and not the last value.
void Player::keepValue(const mpv_event_property& property) {
    if (property.format == MPV_FORMAT_NODE) {
        values_.insert(property.name, toVariant(*static_cast<mpv_node*>(property.data)));
    } else {
        values_.remove(property.name);
    }
}

void Player::refreshKept() {
    for (const QByteArray& name : kept_) {
        // Only accepted requests are counted: a refused one gets no answer, and counting it would
        // hold the signals back for good.
        if (mpv_get_property_async(mpv_, kRefresh, name.constData(), MPV_FORMAT_NODE) >= 0) {
            ++refreshing_;
        }
    }
}

// Stored signals run later, when the event they came from is gone, so they must own what they
// carry. That is why the callers capture converted copies and not pointers into the event.
void Player::announce(std::function<void()> signal) {
    if (refreshing_ > 0) {
        held_.push_back(std::move(signal));
        return;
    }
    signal();
}

// Runs on one of libmpv's threads.
void Player::queueDrain() {
    // However many wakeups come before the drain runs, one queued call is enough, since it empties
    // the whole queue.
    if (!drainQueued_.exchange(true)) {
        QMetaObject::invokeMethod(this, &Player::drainEvents, Qt::QueuedConnection);
    }
}

void Player::drainEvents() {
    if (!mpv_) {
        return;
    }
    // Cleared before the loop: a wakeup during it then queues another drain, where clearing it
    // afterwards could lose that wakeup and leave an event lying.
    drainQueued_ = false;
    // A timeout of 0 makes the call return at once, with `MPV_EVENT_NONE` when the queue is empty.
    // An event is valid only until the next call.
    for (auto* event = mpv_wait_event(mpv_, 0); event->event_id != MPV_EVENT_NONE; event = mpv_wait_event(mpv_, 0)) {
        handle(*event);
    }
    emit drained();
}

void Player::handle(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            const auto& message = *static_cast<mpv_event_log_message*>(event.data);
            logLine(QString("mpv [%1]: %2").arg(message.prefix, withoutStreamToken(message.text).trimmed()));
            break;
        }
        case MPV_EVENT_START_FILE: announce([this] { emit fileStarted(); }); break;
        case MPV_EVENT_FILE_LOADED:
            // Must come before the announcement, which would otherwise go out at once with the old
            // values. Refreshes may overlap: with three kept names, a load and a reconfiguration
            // close together make the count 6, and both signals wait for the sixth answer.
            refreshKept();
            announce([this] { emit fileLoaded(); });
            break;
        case MPV_EVENT_VIDEO_RECONFIG:
            refreshKept();
            announce([this] { emit videoReconfigured(); });
            break;
        case MPV_EVENT_PLAYBACK_RESTART: announce([this] { emit playbackRestarted(); }); break;
        case MPV_EVENT_END_FILE: {
            const auto& end = *static_cast<mpv_event_end_file*>(event.data);
            announce([this, reason = endReason(end), error = QString(mpv_error_string(end.error))] {
                emit fileEnded(reason, error);
            });
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto& property = *static_cast<mpv_event_property*>(event.data);
            // A kept property is stored silently; only observed ones are announced.
            if (event.reply_userdata == kKept) {
                keepValue(property);
            } else if (property.format == MPV_FORMAT_NODE) {
                announce(
                    [this, name = QByteArray(property.name),
                     value = toVariant(*static_cast<mpv_node*>(property.data))] { emit propertyChanged(name, value); });
            }
            break;
        }
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            if (event.reply_userdata != kRefresh) {
                break;
            }
            // A failed read has no value, like a property that has none.
            keepValue(*static_cast<mpv_event_property*>(event.data));
            if (--refreshing_ == 0) {
                // One at a time, since a listener may drain events itself.
                while (refreshing_ == 0 && !held_.empty()) {
                    // Taken off the queue before it is called, so that a drain inside the listener
                    // cannot run it again. If that drain starts a new refresh, the loop stops and
                    // the rest waits.
                    const auto signal = std::move(held_.front());
                    held_.pop_front();
                    signal();
                }
            }
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event.error < 0) {
                announce([this, error = QString(mpv_error_string(event.error))] { emit commandFailed(error); });
            }
            break;
        default: break;
    }
}

// Matches http URLs with a numeric host and a port, keeps both, and puts an ellipsis for the first
// path segment: a path `token/film.mkv` becomes `…/film.mkv`.
QString withoutStreamToken(QString text) {
    static const QRegularExpression streamUrl(R"((http://[0-9.]+:[0-9]+/)[^/\s]+/)");
    return text.replace(streamUrl, R"(\1…/)");
}

}  // namespace tovrel::native
