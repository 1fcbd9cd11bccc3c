#include "storage/slug.h"

#include <QTextBoundaryFinder>

namespace zembra::Slug {

QString make(const QString& name)
{
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(lower).mid(start, end - start);
        start = end;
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
    return out.isEmpty() ? QStringLiteral("untitled") : out;
}

QString uniqueFolderName(const QString& base, const QSet<QString>& existing)
{
    if (!existing.contains(base))
        return base;
    for (qint64 counter = 2;; ++counter) {
        const QString candidate = base + QLatin1Char('-') + QString::number(counter);
        if (!existing.contains(candidate))
            return candidate;
    }
}

}  // namespace zembra::Slug
