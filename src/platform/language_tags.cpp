/*
 * Converts language tags through ICU locales. toLocale parses a BCP 47 tag and marks the locale
 * bogus when parsing fails; toTag writes a tag back and gives an empty one on failure. maximal and
 * minimal fall back to the input when ICU fails or yields only "und". shortCode builds its
 * three-to-two-letter table once from ICU's language list, and standardCompare shares one collator
 * behind a mutex.
 */
#include "platform/language_tags.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QMutex>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

namespace zembra::LanguageTags {

namespace {

icu::Locale toLocale(const QString& identifier)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
    if (U_FAILURE(status))
        locale.setToBogus();
    return locale;
}

QString toTag(const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = locale.toLanguageTag<std::string>(status);
    if (U_FAILURE(status))
        return {};
    return QString::fromStdString(tag);
}

QString fromUnicode(const icu::UnicodeString& s)
{
    // UnicodeString stores UTF-16, the same layout as QChar, so the buffer is copied over as it
    // is.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

}  // namespace

QString maximal(const QString& identifier)
{
    icu::Locale locale = toLocale(identifier);
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    const QString tag = U_FAILURE(status) || locale.isBogus() ? QString() : toTag(locale);
    // Example: "en" becomes "en-Latn-US"; an unreadable tag leaves a bogus locale and comes back
    // unchanged.
    return tag.isEmpty() || tag == QLatin1String("und") ? identifier : tag;
}

QString minimal(const QString& identifier)
{
    icu::Locale locale = toLocale(identifier);
    UErrorCode status = U_ZERO_ERROR;
    locale.minimizeSubtags(status);
    const QString tag = U_FAILURE(status) || locale.isBogus() ? QString() : toTag(locale);
    return tag.isEmpty() || tag == QLatin1String("und") ? identifier : tag;
}

QString languageCode(const QString& identifier)
{
    return QString::fromLatin1(toLocale(identifier).getLanguage());
}

QString script(const QString& identifier)
{
    return QString::fromLatin1(toLocale(identifier).getScript());
}

QString shortCode(const QString& code)
{
    static const QHash<QString, QString> byLongCode = [] {
        QHash<QString, QString> map;
        for (const char* const* two = uloc_getISOLanguages(); *two; ++two) {
            // A language with no three-letter code is left out of the table.
            const char* three = icu::Locale(*two).getISO3Language();
            if (three && *three)
                map.insert(QString::fromLatin1(three), QString::fromLatin1(*two));
        }
        return map;
    }();
    // The lookup lowercases its key, so "SPA" gives "es"; an unknown code comes back exactly as
    // given, case included.
    return byLongCode.value(code.toLower(), code);
}

QString ownName(const QString& code)
{
    const icu::Locale locale = toLocale(code);
    // A bogus locale, or one with no language subtag, has no name to look up.
    if (locale.isBogus() || !*locale.getLanguage())
        return code;
    icu::UnicodeString name;
    locale.getDisplayName(locale, name);
    // ICU echoes a code it has no name for.
    if (name.isEmpty() || fromUnicode(name) == code || fromUnicode(name) == QString::fromLatin1(locale.getName()))
        return code;
    // Title casing follows the system locale, not the language being named.
    const icu::Locale user(QLocale::system().name().toStdString().c_str());
    name.toTitle(nullptr, user);
    return fromUnicode(name);
}

int standardCompare(const QString& a, const QString& b)
{
    // The mutex serialises every comparison and the one-time setup of the shared collator.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    static QCollator collator = [] {
        QCollator c{QLocale::system()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a, b);
}

}  // namespace zembra::LanguageTags
