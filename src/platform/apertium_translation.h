#pragma once

#include "platform/apertium_catalog.h"
#include "platform/translation_service.h"

#include <chrono>
#include <memory>

namespace zembra {

class ApertiumWorker;

// Translation through Apertium's installed modes. Each mode runs as a long-lived pipeline on
// the translation thread, started when a session for its pair is made and kept for later
// requests; text goes in as plain text, with unknown-word marks off, so markup stays text.
class ApertiumTranslation : public TranslationService {
public:
    struct Options {
        QString dataFolder = QStringLiteral("/usr/share/apertium");  // holds modes/
        // From a request to its answer, the start of the programs included.
        std::chrono::milliseconds timeout{20000};
    };

    ApertiumTranslation();
    explicit ApertiumTranslation(Options options);
    // Stops every program.
    ~ApertiumTranslation() override;

    TranslationAvailability status(const QString& source, const QString& target) const override;
    // Sessions must not outlive the service.
    std::unique_ptr<TranslationSession> makeSession(const std::optional<QString>& source,
                                                    const QString& target) override;
    QStringList supportedLanguages() const override;

    // The modes folder is read again on the next question.
    void rescan() { catalog_.reset(); }
    // Stops every program and the translation thread; a later request starts them again.
    void shutdown();

private:
    const ApertiumCatalog& catalog() const;
    ApertiumWorker& worker();

    Options options_;
    mutable std::optional<ApertiumCatalog> catalog_;
    std::unique_ptr<ApertiumWorker> worker_;
};

}  // namespace zembra
