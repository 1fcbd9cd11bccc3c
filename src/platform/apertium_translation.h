#pragma once

#include "platform/apertium_catalog.h"
#include "platform/translation_service.h"

#include <chrono>

namespace zembra {

// Translation through the `apertium` command: one process per request and mode, fed on
// standard input, in text format with unknown-word marks off, so markup stays plain text.
class ApertiumTranslation : public TranslationService {
public:
    struct Options {
        QString program = QStringLiteral("apertium");
        QString dataFolder = QStringLiteral("/usr/share/apertium");  // holds modes/
        std::chrono::milliseconds timeout{20000};
    };

    ApertiumTranslation();
    explicit ApertiumTranslation(Options options);

    TranslationAvailability status(const QString& source, const QString& target) const override;
    std::unique_ptr<TranslationSession> makeSession(const std::optional<QString>& source,
                                                    const QString& target) override;
    QStringList supportedLanguages() const override;

    // The modes folder is read again on the next question.
    void rescan() { catalog_.reset(); }

private:
    const ApertiumCatalog& catalog() const;

    Options options_;
    mutable std::optional<ApertiumCatalog> catalog_;
};

}  // namespace zembra
