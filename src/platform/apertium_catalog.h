#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zembra {

// The Apertium language pairs installed in a modes folder, and the Debian packages that
// bring the ones that are not. Languages are compared by their base code ("en" of "en-GB",
// "eng" read as "en").
class ApertiumCatalog {
public:
    struct Mode {
        QString name;    // as passed to apertium: "eng-spa"
        QString source;  // two-letter code where there is one: "en"
        QString target;
    };

    ApertiumCatalog() = default;
    explicit ApertiumCatalog(std::vector<Mode> modes);
    // Reads the *.mode files of the folder (usually /usr/share/apertium/modes).
    static ApertiumCatalog scan(const QString& modesFolder);

    const std::vector<Mode>& modes() const { return modes_; }

    // The modes to run in turn: a direct one, or two through one intermediate language;
    // absent when the pair is not installed.
    std::optional<QStringList> route(const QString& source, const QString& target) const;
    // The Debian package providing the pair, whether installed or not.
    static std::optional<QString> debianPackage(const QString& source, const QString& target);
    // Every language of an installed mode or of a known package.
    QStringList languages() const;

    // The base code of an identifier or a mode's language part ("spa", "en-GB", "cat_iec2017").
    static QString baseCode(const QString& identifier);

private:
    std::optional<QString> directMode(const QString& source, const QString& target) const;

    std::vector<Mode> modes_;
};

}  // namespace zembra
