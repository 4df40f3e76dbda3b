#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThreadPool>

namespace tovrel::native {

/// Runs `work` off the main thread and hands its result to `done` on the main thread, unless `owner` has gone by then.
/// `work` must touch no interface state, and `done` must check that its result is still wanted. The application waits
/// for all such work before it exits.
template <typename Work, typename Done>
void runInBackground(QObject* owner, Work work, Done done) {
    QThreadPool::globalInstance()->start([owner = QPointer(owner), work = std::move(work), done = std::move(done)] {
        const auto deliver = [owner, done, result = work()] {
            if (owner) {
                done(result);
            }
        };
        QMetaObject::invokeMethod(QCoreApplication::instance(), deliver, Qt::QueuedConnection);
    });
}

/// Decodes a picture file in the background. `done` gets a null image when the file is missing or damaged.
template <typename Done>
void decodeImage(QObject* owner, const QString& file, Done done) {
    runInBackground(
        owner, [file] { return QImage(file); }, std::move(done));
}

}  // namespace tovrel::native
