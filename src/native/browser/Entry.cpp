/*
 * Builds listing rows from JSON and derives the texts and the symbol shown for them. Paths are
 * taken apart as plain strings, without asking a file system.
 */
#include "native/browser/Entry.h"

#include "native/Event.h"

namespace tovrel::native {
namespace {

QString sizeText(qint64 bytes) {
    constexpr qint64 kKibibyte = 1024;
    constexpr qint64 kMebibyte = 1024 * kKibibyte;
    constexpr qint64 kGibibyte = 1024 * kMebibyte;
    // Whole division below one mebibyte, one decimal above: 1,536 bytes give "1 KB", 1,572,864
    // give "1.5 MB".
    if (bytes < kMebibyte) {
        return QString::asprintf("%lld KB", bytes / kKibibyte);
    }
    const auto size = static_cast<double>(bytes);
    return bytes < kGibibyte ? QString::asprintf("%.1f MB", size / kMebibyte)
                             : QString::asprintf("%.1f GB", size / kGibibyte);
}

}  // namespace

Entry Entry::fromJson(const QJsonObject& json) {
    const Event record(json);
    return {
        .name = record.text("name"),
        .path = record.text("path"),
        .size = record.integer("size"),
        .dir = record.flag("dir"),
        .video = record.flag("video"),
        .audio = record.flag("audio"),
    };
}

QString detailText(const Entry& entry) {
    return entry.dir ? "Folder" : extensionText(entry.name) + "  ·  " + sizeText(entry.size);
}

QString symbolFor(const Entry& entry) {
    if (entry.dir) {
        return "folder-fill";
    }
    // Asked before video, so an entry with both flags gets the sound wave.
    if (entry.audio) {
        return "soundwave";
    }
    return entry.video ? "film" : "file-earmark";
}

QString subfolderOf(const Entry& entry, const QString& folder) {
    const QString parent = parentFolder(entry.path);
    // The closing slash keeps "/films2" from counting as below "/films"; "/films/a/b.mkv" seen
    // from "/films" gives "a".
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    if (parent == folder) {
        return {};
    }
    return parent.startsWith(prefix) ? parent.mid(prefix.size()) : parent;
}

QString extensionText(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    // A leading dot starts no extension: ".profile" gives nothing, "a.tar.gz" gives "GZ".
    return dot > 0 ? name.mid(dot + 1).toUpper() : QString();
}

QString parentFolder(const QString& path) {
    // Starting at -2 passes over a trailing slash, so "/films/a/" gives "/films".
    const qsizetype slash = path.lastIndexOf('/', path.endsWith('/') ? -2 : -1);
    return slash > 0 ? path.left(slash) : "/";
}

}  // namespace tovrel::native
