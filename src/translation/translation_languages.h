#pragma once

#include <QString>
#include <QStringList>

namespace zembra {
class TranslationService;
}

// The languages that can be chosen, and pairs named for the user.
namespace zembra::TranslationLanguages {

// The service's languages reduced to their minimal identifiers, each once, sorted by own name.
QStringList supported(const TranslationService& service);
// Orders codes as `supported` does: minimal identifiers, first of each kept, by own name.
QStringList ordered(const QStringList& codes);
// "English and Spanish"; one name when both are named alike.
QString pairName(const QString& from, const QString& to);

}  // namespace zembra::TranslationLanguages
