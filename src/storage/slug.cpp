/*
 * Builds folder names. `make` turns a name into a lower-case ASCII slug. `truncated` cuts text to
 * a UTF-8 byte limit. `uniqueFolderName` adds "-N" until the name is not in use.
 */
#include "storage/slug.h"

#include <QTextBoundaryFinder>

namespace zembra::Slug {

QString make(const QString& name)
{
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());

    // Grapheme clusters, so an "e" followed by a combining accent is one character and becomes one
    // "-".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(lower).mid(start, end - start);
        start = end;
        // Only a single-unit cluster in a–z or 0–9 is kept; "café menu" gives "caf--menu", which
        // the next step collapses to "caf-menu".
        const bool keep = cluster.size() == 1
            && ((cluster[0] >= QLatin1Char('a') && cluster[0] <= QLatin1Char('z'))
                || (cluster[0] >= QLatin1Char('0') && cluster[0] <= QLatin1Char('9')));
        out += keep ? cluster[0] : QLatin1Char('-');
    }

    while (out.contains(QLatin1String("--")))
        out.replace(QLatin1String("--"), QLatin1String("-"));
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    // The cut can end on a "-", so that end is trimmed again.
    out = truncated(out, maxBytes);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("untitled") : out;
}

QString truncated(const QString& text, qsizetype bytes)
{
    QString kept = text;
    // Each pass cuts one UTF-16 unit and encodes the text again; a high surrogate left at the end
    // is cut with it, so no pair is split.
    while (kept.toUtf8().size() > bytes) {
        kept.chop(1);
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
    return kept;
}

QString uniqueFolderName(const QString& base, const QSet<QString>& existing)
{
    const QString fitted = truncated(base, maxLeafBytes);
    if (!existing.contains(fitted))
        return fitted;
    // Numbering starts at 2. The suffix is ASCII, so its size in units equals its bytes: "-2"
    // leaves 206 bytes for the base.
    for (qint64 counter = 2;; ++counter) {
        const QString suffix = QLatin1Char('-') + QString::number(counter);
        const QString candidate = truncated(base, maxLeafBytes - suffix.size()) + suffix;
        if (!existing.contains(candidate))
            return candidate;
    }
}

}  // namespace zembra::Slug
