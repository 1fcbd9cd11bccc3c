/*
 * Finds Apertium translation modes installed as *.mode files in a folder and answers routes
 * between two languages from them: a direct mode, or two modes chained through a middle language.
 * Every code is normalised with baseCode, so regional and long forms compare equal. A fixed
 * package table can name the package that offers a pair. languages lists each code seen in
 * installed modes or in the table, once, in the order first seen.
 */
#include "platform/apertium_catalog.h"

#include "platform/language_tags.h"

#include <QDir>
#include <QSet>

namespace zembra {

namespace {

// When bothWays is false, the package translates only from first to second.
struct PackagedPair {
    const char* package;
    const char* first;
    const char* second;
    bool bothWays;
};

// Debian's Apertium pair packages (bookworm); newer three-letter packages first, so they win
// over the older ones that cover the same pair.
constexpr PackagedPair kPackages[] = {
    {"apertium-eng-spa", "en", "es", true},   {"apertium-eng-cat", "en", "ca", true},
    {"apertium-fra-cat", "fr", "ca", true},   {"apertium-fr-es", "fr", "es", true},
    {"apertium-spa-cat", "es", "ca", true},   {"apertium-spa-ita", "es", "it", true},
    {"apertium-spa-arg", "es", "an", true},   {"apertium-spa-ast", "es", "ast", false},
    {"apertium-cat-ita", "ca", "it", true},   {"apertium-cat-srd", "ca", "sc", true},
    {"apertium-por-cat", "pt", "ca", true},   {"apertium-afr-nld", "af", "nl", true},
    {"apertium-arg-cat", "an", "ca", true},   {"apertium-bel-rus", "be", "ru", true},
    {"apertium-rus-ukr", "ru", "uk", true},   {"apertium-hbs-eng", "sh", "en", true},
    {"apertium-hbs-mkd", "sh", "mk", true},   {"apertium-hbs-slv", "sh", "sl", true},
    {"apertium-ind-zlm", "id", "ms", true},   {"apertium-isl-eng", "is", "en", true},
    {"apertium-isl-swe", "is", "sv", true},   {"apertium-mkd-bul", "mk", "bg", true},
    {"apertium-mkd-eng", "mk", "en", true},   {"apertium-nno-nob", "nn", "nb", true},
    {"apertium-oci-fra", "oc", "fr", true},   {"apertium-pol-szl", "pl", "szl", true},
    {"apertium-srd-ita", "sc", "it", true},   {"apertium-swe-dan", "sv", "da", true},
    {"apertium-swe-nor", "sv", "no", true},   {"apertium-dan-nor", "da", "no", true},
    {"apertium-urd-hin", "ur", "hi", true},   {"apertium-fra-frp", "fr", "frp", true},
    {"apertium-en-gl", "en", "gl", true},     {"apertium-es-gl", "es", "gl", true},
    {"apertium-es-pt", "es", "pt", true},     {"apertium-es-ro", "es", "ro", true},
    {"apertium-es-it", "es", "it", true},     {"apertium-pt-gl", "pt", "gl", true},
    {"apertium-pt-ca", "pt", "ca", true},     {"apertium-oc-ca", "oc", "ca", true},
    {"apertium-oc-es", "oc", "es", true},     {"apertium-eu-en", "eu", "en", false},
    {"apertium-eu-es", "eu", "es", false},    {"apertium-eo-en", "eo", "en", false},
    {"apertium-eo-es", "eo", "es", false},    {"apertium-eo-fr", "eo", "fr", false},
    {"apertium-eo-ca", "eo", "ca", false},    {"apertium-br-fr", "br", "fr", false},
    {"apertium-id-ms", "id", "ms", true},     {"apertium-is-sv", "is", "sv", true},
    {"apertium-mk-bg", "mk", "bg", true},     {"apertium-mk-en", "mk", "en", true},
    {"apertium-af-nl", "af", "nl", true},
};

}  // namespace

ApertiumCatalog::ApertiumCatalog(std::vector<Mode> modes) : modes_(std::move(modes)) {}

// Drops everything from the first underscore on (a region or variant), maps the rest through
// LanguageTags and shortens it; when languageCode returns empty, the lower-cased part is used
// instead. Example: "eng_US" is looked up as "eng".
QString ApertiumCatalog::baseCode(const QString& identifier)
{
    QString part = identifier.section(QLatin1Char('_'), 0, 0);
    const QString language = LanguageTags::languageCode(part);
    return LanguageTags::shortCode(language.isEmpty() ? part.toLower() : language);
}

ApertiumCatalog ApertiumCatalog::scan(const QString& modesFolder)
{
    std::vector<Mode> modes;
    // Listed by name, so the scan order, and with it which of two equal pairs is found first, does
    // not depend on the file system.
    const QStringList files = QDir(modesFolder).entryList({QStringLiteral("*.mode")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Removes the five characters of ".mode".
        const QString name = file.chopped(5);
        const QStringList parts = name.split(QLatin1Char('-'));
        // Debugging and special modes ("eco-fr-es", "eng-spa-tagger") are not pairs.
        if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
            continue;
        // The full name is kept, variant suffix included, since that is what a route returns;
        // source and target are the normalised codes.
        modes.push_back({name, baseCode(parts[0]), baseCode(parts[1])});
    }
    // Plain modes before regional or orthographic variants of the same pair.
    std::stable_sort(modes.begin(), modes.end(), [](const Mode& a, const Mode& b) {
        // Only plain-before-variant is ordered, and stable_sort keeps name order otherwise, so a
        // mode named a-b sorts ahead of a-b_x and directMode finds the plain one first.
        return !a.name.contains(QLatin1Char('_')) && b.name.contains(QLatin1Char('_'));
    });
    return ApertiumCatalog(std::move(modes));
}

// Expects already normalised codes; the first match in modes_ order wins.
std::optional<QString> ApertiumCatalog::directMode(const QString& source, const QString& target) const
{
    for (const Mode& mode : modes_)
        if (mode.source == source && mode.target == target)
            return mode.name;
    return std::nullopt;
}

std::optional<QStringList> ApertiumCatalog::route(const QString& source, const QString& target) const
{
    const QString from = baseCode(source);
    const QString to = baseCode(target);
    // The same language on both sides gives no route, not an empty list.
    if (from == to)
        return std::nullopt;
    if (auto direct = directMode(from, to))
        return QStringList{*direct};
    // Pivot search: for each mode leaving the source, look for a mode from its target to the
    // destination, and the first such pair in modes_ order wins. Example: with no fr-en but with
    // fr-es and es-en installed, the route is fr-es then es-en.
    for (const Mode& first : modes_) {
        if (first.source != from || first.target == to)
            continue;
        if (auto second = directMode(first.target, to))
            return QStringList{first.name, *second};
    }
    return std::nullopt;
}

// Table codes go through baseCode too, so both sides are compared in the same form; rows are tried
// in table order and the first match wins, and a one-way row matches only first to second.
std::optional<QString> ApertiumCatalog::debianPackage(const QString& source, const QString& target)
{
    const QString from = baseCode(source);
    const QString to = baseCode(target);
    for (const PackagedPair& pair : kPackages) {
        const QString first = baseCode(QString::fromLatin1(pair.first));
        const QString second = baseCode(QString::fromLatin1(pair.second));
        if ((first == from && second == to) || (pair.bothWays && first == to && second == from))
            return QString::fromLatin1(pair.package);
    }
    return std::nullopt;
}

// Codes from installed modes come first, then codes offered only by packages, each added once.
QStringList ApertiumCatalog::languages() const
{
    QStringList codes;
    QSet<QString> seen;
    auto add = [&](const QString& code) {
        if (!seen.contains(code)) {
            seen.insert(code);
            codes.append(code);
        }
    };
    for (const Mode& mode : modes_) {
        add(mode.source);
        add(mode.target);
    }
    for (const PackagedPair& pair : kPackages) {
        add(baseCode(QString::fromLatin1(pair.first)));
        add(baseCode(QString::fromLatin1(pair.second)));
    }
    return codes;
}

}  // namespace zembra
