/*
 * Turns pasted or dropped text into targets: absolute paths, web URLs or magnet links, with an
 * empty string for whatever is refused. Text passes through TovrelOpenTarget one candidate at a
 * time; the pasteboard functions feed it the URL list first and fall back to the plain text when
 * that yields nothing. Limits on length and count bound the work for huge clipboards.
 */
#include "native/window/OpenTarget.h"

#include <QDir>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace tovrel::native {
namespace {

constexpr qsizetype kLongestCandidate = 65536;
constexpr qsizetype kMostItemsSearched = 64;
constexpr qsizetype kMostPlaylistTargets = 2000;

bool holdsControlCharacter(const QString& text) {
    static const QRegularExpression control(R"([\p{Cc}\p{Cf}])");
    return text.contains(control);
}

QString filePath(const QUrl& url) {
    const bool local = url.host().isEmpty() || url.host() == "localhost";
    const bool bare = url.userInfo().isEmpty() && url.port() < 0 && !url.hasQuery() && !url.hasFragment();
    const QString path = url.path();
    return local && bare && path.startsWith('/') && !path.contains(QChar::Null) ? QDir::cleanPath(path) : QString();
}

/// Encodes only what a URL cannot hold. QUrl would also decode and change case, which breaks signed links.
QString asWritten(const QString& link) {
    // Encoding turns each "%" into "%25", and the replacement turns it back. So "a b%2F" becomes
    // "a%20b%2F", with the escape that was already there untouched.
    return QString::fromLatin1(QUrl::toPercentEncoding(link, ":/?#[]@!$&'()*+,;=").replace("%25", "%"));
}

/// The URLs of a pasteboard, as texts.
QStringList items(const QMimeData& pasteboard) {
    // Lines of this format end in CR LF; the CR left by the split is trimmed in TovrelOpenTarget.
    // Comment lines starting with "#" name no target and drop out there.
    return QString::fromUtf8(pasteboard.data("text/uri-list")).split('\n', Qt::SkipEmptyParts);
}

// Keeps the order and any duplicates, skips what names no target, and stops at the given number.
QStringList targetsAmong(const QStringList& candidates, qsizetype most) {
    QStringList targets;
    for (const QString& candidate : candidates) {
        if (const QString target = TovrelOpenTarget(candidate); !target.isEmpty()) {
            targets.append(target);
        }
        if (targets.size() == most) {
            break;
        }
    }
    return targets;
}

}  // namespace

QString TovrelOpenTarget(const QString& candidate) {
    const QString text = candidate.trimmed();
    // The length is that of the untrimmed text, but control characters are sought after trimming:
    // a line break at the end is accepted, a tab in the middle is not.
    if (candidate.size() > kLongestCandidate || holdsControlCharacter(text)) {
        return {};
    }
    if (text.startsWith('/')) {
        return QDir::cleanPath(text);
    }
    if (text.startsWith("~/")) {
        return QDir::cleanPath(QDir::homePath() + text.mid(1));
    }
    const QUrl url(text);
    if (!url.isValid()) {
        return {};
    }
    if (url.scheme() == "file") {
        return filePath(url);
    }
    const bool web = (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
    const bool magnet = url.scheme() == "magnet" && !url.query().isEmpty();
    return web || magnet ? asWritten(text) : QString();
}

bool TovrelOffersOpenPasteboardTypes(const QMimeData* pasteboard) {
    return pasteboard && (pasteboard->hasUrls() || pasteboard->hasText());
}

QString TovrelOpenTargetFromPasteboard(const QMimeData* pasteboard) {
    if (!pasteboard) {
        return {};
    }
    // A limit of 1 stops at the first target found among the leading items.
    const QStringList targets = targetsAmong(items(*pasteboard).mid(0, kMostItemsSearched), 1);
    return targets.isEmpty() ? TovrelOpenTarget(pasteboard->text()) : targets.first();
}

QStringList TovrelPlaylistTargetsFromPasteboard(const QMimeData* pasteboard) {
    if (!pasteboard) {
        return {};
    }
    const QStringList targets = targetsAmong(items(*pasteboard), kMostPlaylistTargets);
    const QString text = pasteboard->text();
    // The text is a fallback, so a drag that offers the same files as URLs and as text does not
    // list them twice.
    if (!targets.isEmpty() || text.size() > kLongestCandidate) {
        return targets;
    }
    // Matches CR LF as one break, as well as a lone CR or LF.
    static const QRegularExpression lineBreak(R"(\R)");
    return targetsAmong(text.split(lineBreak), kMostPlaylistTargets);
}

bool TovrelIsBrowsableTarget(const QString& target) {
    // The folder test looks at the disk, while the other two go by the text alone, so a web link
    // ending in ".torrent" counts as well.
    return QFileInfo(target).isDir() || target.endsWith(".torrent", Qt::CaseInsensitive) ||
           target.startsWith("magnet:", Qt::CaseInsensitive);
}

}  // namespace tovrel::native
