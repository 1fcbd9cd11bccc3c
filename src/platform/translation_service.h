#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zembra {

// Whether text can be translated from one language into another on this computer.
enum class TranslationAvailability { installed, supported, unsupported };

// The outcome of one request: the translated text, or the failure's description for the user.
// A cancelled request reports neither.
struct TranslationResult {
    std::optional<QString> text;
    QString failure;
    bool cancelled = false;
};

// Translates between one pair of languages. Lives and answers on the main thread; a session
// destroyed while a request runs stops it and never calls back.
class TranslationSession : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const TranslationResult&)>;
    using Prepared = std::function<void(const std::optional<QString>& failure)>;

    using QObject::QObject;
    ~TranslationSession() override = default;

    // Readies what the pair needs; `done` gets the failure's description, or nothing.
    virtual void prepare(Prepared done) = 0;
    // At most one request at a time.
    virtual void translate(const QString& text, Done done) = 0;
};

// The translation of the platform: what it offers and sessions for a pair.
class TranslationService {
public:
    virtual ~TranslationService() = default;

    virtual TranslationAvailability status(const QString& source, const QString& target) const = 0;
    // `source` absent: the session tells the language of each text itself.
    virtual std::unique_ptr<TranslationSession> makeSession(const std::optional<QString>& source,
                                                            const QString& target) = 0;
    // The language codes translation can be offered for, in no particular order.
    virtual QStringList supportedLanguages() const = 0;
};

// The platform's service: Apertium language pairs from Debian packages.
TranslationService& systemTranslationService();

}  // namespace zembra
