/*
 * Connects the generic translation service to Apertium. The service reads the catalog of installed
 * modes on first use and creates one worker on demand. Each session turns a language pair into a
 * route of modes and hands text to that worker. Sessions reach the worker through a callback into
 * the service instead of holding it, so after shutdown the next request creates a new worker.
 * systemTranslationService gives one service for the whole process, which is never deleted; its
 * programs stop when the application is about to quit.
 */
#include "platform/apertium_translation.h"

#include "platform/apertium_worker.h"
#include "platform/language_detector.h"

#include <QCoreApplication>

namespace zembra {

namespace {

// Holds its own copy of the catalog, taken when it was made, so a later rescan doesn't change this
// session's routes.
class ApertiumSession : public TranslationSession {
public:
    // `worker` gives the service's worker, started again after a shutdown.
    ApertiumSession(std::function<ApertiumWorker&()> worker, ApertiumCatalog catalog, std::optional<QString> source,
                    QString target)
        : worker_(std::move(worker)), catalog_(std::move(catalog)), source_(std::move(source)), target_(std::move(target))
    {
        // The programs take a second or two to load their data: start them while the user
        // is still finding the line to point at.
        if (source_)
            if (const std::optional<QStringList> route = catalog_.route(*source_, target_))
                worker_().warmUp(*route);
    }

    void prepare(Prepared done) override
    {
        // Nothing to report when the source is left to detection or the pair has a route.
        // Otherwise the message names the package that would bring the pair.
        if (!source_ || catalog_.route(*source_, target_)) {
            done(std::nullopt);
            return;
        }
        // Packages can't be installed from here: say which one brings the pair.
        if (auto package = ApertiumCatalog::debianPackage(*source_, target_))
            done(QStringLiteral("install the package %1 to translate them on this computer").arg(*package));
        else
            done(QStringLiteral("no package translates them on this computer"));
    }

    void translate(const QString& text, Done done) override
    {
        // Without a fixed source, each text's language is detected, so one session may route
        // different texts through different pairs.
        std::optional<QString> source = source_;
        if (!source)
            source = LanguageDetector::dominantLanguage(text);
        if (!source) {
            done({std::nullopt, QStringLiteral("the language of this text can't be told"), false});
            return;
        }
        const std::optional<QStringList> route = catalog_.route(*source, target_);
        if (!route) {
            done({std::nullopt, QStringLiteral("no installed language pair translates it"), false});
            return;
        }
        // A session gone before the answer is never called back.
        worker_().translate(*route, text, this, std::move(done));
    }

private:
    std::function<ApertiumWorker&()> worker_;
    ApertiumCatalog catalog_;
    std::optional<QString> source_;
    QString target_;
};

}  // namespace

ApertiumTranslation::ApertiumTranslation() : ApertiumTranslation(Options{}) {}

ApertiumTranslation::ApertiumTranslation(Options options) : options_(std::move(options)) {}

ApertiumTranslation::~ApertiumTranslation() = default;

const ApertiumCatalog& ApertiumTranslation::catalog() const
{
    // Scanned on first use and kept until rescan. It is mutable so that const queries can fill it.
    if (!catalog_)
        catalog_ = ApertiumCatalog::scan(options_.dataFolder + QStringLiteral("/modes"));
    return *catalog_;
}

ApertiumWorker& ApertiumTranslation::worker()
{
    // Created on first use, which also starts the translation thread.
    if (!worker_)
        worker_ = std::make_unique<ApertiumWorker>(options_.dataFolder + QStringLiteral("/modes"), options_.timeout);
    return *worker_;
}

void ApertiumTranslation::shutdown()
{
    // The worker's destructor stops the programs and waits for its thread. Requests still pending
    // get no answer.
    worker_.reset();
}

TranslationAvailability ApertiumTranslation::status(const QString& source, const QString& target) const
{
    // An installed route wins. A pair with a package but no route is only supported.
    if (catalog().route(source, target))
        return TranslationAvailability::installed;
    if (ApertiumCatalog::debianPackage(source, target))
        return TranslationAvailability::supported;
    return TranslationAvailability::unsupported;
}

std::unique_ptr<TranslationSession> ApertiumTranslation::makeSession(const std::optional<QString>& source,
                                                                     const QString& target)
{
    // The session asks for the worker at each use, so it always gets the current one.
    return std::make_unique<ApertiumSession>([this]() -> ApertiumWorker& { return worker(); }, catalog(), source, target);
}

QStringList ApertiumTranslation::supportedLanguages() const
{
    return catalog().languages();
}

TranslationService& systemTranslationService()
{
    // Allocated once and never deleted. If no application object exists yet, nothing stops the
    // programs on quit.
    static ApertiumTranslation* service = [] {
        auto* made = new ApertiumTranslation;
        // The programs end with the application, not at some point of static destruction.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [made] { made->shutdown(); });
        return made;
    }();
    return *service;
}

}  // namespace zembra
