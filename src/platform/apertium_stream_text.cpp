/*
 * Converts plain text to and from Apertium's stream format. request backslash-escapes every
 * reserved character, drops NULs and ends with a line break and a NUL. answer undoes the escapes,
 * removes superblank brackets and NULs, and trims the result.
 */
#include "platform/apertium_stream_text.h"

namespace zembra::ApertiumStreamText {

namespace {

bool isReserved(QChar c)
{
    return QStringLiteral("\\[]^$@/<>{}").contains(c);
}

}  // namespace

QByteArray request(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QChar(0))
            continue;  // would end the request early
        if (isReserved(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    QByteArray bytes = escaped.toUtf8();
    bytes.append('\n');
    bytes.append('\0');
    return bytes;
}

QString answer(const QByteArray& stream)
{
    const QString text = QString::fromUtf8(stream);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An escaped character is kept whatever it is, so "\[" yields "[". A lone final backslash
        // has nothing to escape and stays.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            out += text.at(++i);
        } else if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
            // Superblanks carry the text's own blanks (line breaks) through the pipeline.
        } else if (c != QChar(0)) {
            out += c;
        }
    }
    return out.trimmed();
}

}  // namespace zembra::ApertiumStreamText
