/*
 * Fakes the translation platform for tests. The service reports every language pair as installed
 * unless the source appears in `availability`, and it records each session's source. Its sessions
 * answer prepare at once with `prepareFailure`. They queue every translate call into the service's
 * shared `requests`, where the test answers it by calling `done`.
 */
#pragma once

#include "platform/translation_service.h"

#include <map>
#include <vector>

namespace zembra::test {

// A translation request held until the test answers it.
struct TranslationRequest {
    QString text;
    TranslationSession::Done done;
};

class FakeTranslationSession : public TranslationSession {
public:
    FakeTranslationSession(std::vector<TranslationRequest>& requests, std::optional<QString> prepareFailure)
        : requests_(requests), prepareFailure_(std::move(prepareFailure))
    {
    }
    // The callback runs before prepare returns, not later.
    void prepare(Prepared done) override { done(prepareFailure_); }
    void translate(const QString& text, Done done) override { requests_.push_back({text, std::move(done)}); }

private:
    // A reference into the service's vector, so a session must not outlive the service that made
    // it.
    std::vector<TranslationRequest>& requests_;
    std::optional<QString> prepareFailure_;
};

// Every pair installed unless told otherwise; requests pile up in `requests`.
class FakeTranslationService : public TranslationService {
public:
    TranslationAvailability status(const QString& source, const QString&) const override
    {
        // A source missing from the map counts as installed; the target language is ignored.
        return availability.count(source) ? availability.at(source) : TranslationAvailability::installed;
    }
    std::unique_ptr<TranslationSession> makeSession(const std::optional<QString>& source, const QString&) override
    {
        sources.push_back(source);
        return std::make_unique<FakeTranslationSession>(requests, prepareFailure);
    }
    QStringList supportedLanguages() const override { return {"en", "es"}; }

    std::map<QString, TranslationAvailability> availability;
    std::optional<QString> prepareFailure;
    std::vector<std::optional<QString>> sources;
    std::vector<TranslationRequest> requests;
};

}  // namespace zembra::test
