#pragma once

#include <QString>

// Language identifiers (BCP 47 style: "en", "en-GB", "zh-Hant") and their names, over ICU.
namespace zembra::LanguageTags {

// Likely script and region filled in ("en" → "en-Latn-US"); the input when ICU can't read it.
QString maximal(const QString& identifier);
// The shortest identifier meaning the same ("en-Latn-US" → "en").
QString minimal(const QString& identifier);
// The language subtag ("en" of "en-GB"); empty when there is none.
QString languageCode(const QString& identifier);
// The script subtag ("Hant" of "zh-Hant"); empty when there is none.
QString script(const QString& identifier);

// The two-letter code of a three-letter one ("spa" → "es"); the input when there is none.
QString shortCode(const QString& code);

// The language named in its own language, capitalised word by word under the user's locale;
// the code itself when there is no name for it.
QString ownName(const QString& code);

// Case-insensitive comparison with numbers ordered by value, under the user's locale.
int standardCompare(const QString& a, const QString& b);

}  // namespace zembra::LanguageTags
