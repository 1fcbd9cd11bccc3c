#include "platform/apertium_translation.h"

#include "platform/language_detector.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace zembra {

namespace {

class ApertiumSession : public TranslationSession {
public:
    ApertiumSession(ApertiumTranslation::Options options, ApertiumCatalog catalog,
                    std::optional<QString> source, QString target)
        : options_(std::move(options)), catalog_(std::move(catalog)), source_(std::move(source)),
          target_(std::move(target))
    {
    }

    ~ApertiumSession() override { stop(); }

    void prepare(Prepared done) override
    {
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
        stop();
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
        done_ = std::move(done);
        run(text, *route);
    }

private:
    void run(const QString& text, QStringList modes)
    {
        const QString mode = modes.takeFirst();
        auto* process = new QProcess(this);
        process_ = process;
        auto* timer = new QTimer(process);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, process, [this, process] {
            process->disconnect(this);
            finish(process, {std::nullopt, QStringLiteral("Apertium didn't answer in time"), false});
        });
        QObject::connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;  // crashes are reported by finished()
            finish(process, {std::nullopt, QStringLiteral("Apertium isn't installed on this computer"), false});
        });
        QObject::connect(process, &QProcess::finished, this,
                         [this, process, modes](int code, QProcess::ExitStatus status) {
                             if (status != QProcess::NormalExit) {
                                 finish(process, {std::nullopt, QStringLiteral("Apertium stopped unexpectedly"), false});
                                 return;
                             }
                             if (code != 0) {
                                 QString reason = QString::fromUtf8(process->readAllStandardError())
                                                      .trimmed()
                                                      .section(QLatin1Char('\n'), 0, 0);
                                 if (reason.isEmpty())
                                     reason = QStringLiteral("exit status %1").arg(code);
                                 finish(process, {std::nullopt, QStringLiteral("Apertium failed: ") + reason, false});
                                 return;
                             }
                             const QString output = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
                             if (!modes.isEmpty()) {
                                 process->disconnect(this);
                                 process->deleteLater();
                                 run(output, modes);
                                 return;
                             }
                             finish(process, {output, QString(), false});
                         });
        process->setProgram(options_.program);
        process->setArguments({QStringLiteral("-d"), options_.dataFolder, QStringLiteral("-u"),
                               QStringLiteral("-f"), QStringLiteral("txt"), mode});
        timer->start(options_.timeout);
        process->start(QIODevice::ReadWrite);
        process->write(text.toUtf8());
        process->write("\n");
        process->closeWriteChannel();
    }

    void finish(QProcess* process, const TranslationResult& result)
    {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
        if (process_ == process)
            process_ = nullptr;
        Done done = std::move(done_);
        done_ = nullptr;
        if (done)
            done(result);
    }

    void stop()
    {
        if (!process_)
            return;
        QProcess* process = process_;
        process_ = nullptr;
        done_ = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
    }

    ApertiumTranslation::Options options_;
    ApertiumCatalog catalog_;
    std::optional<QString> source_;
    QString target_;
    QPointer<QProcess> process_;
    Done done_;
};

}  // namespace

ApertiumTranslation::ApertiumTranslation() : ApertiumTranslation(Options{}) {}

ApertiumTranslation::ApertiumTranslation(Options options) : options_(std::move(options)) {}

const ApertiumCatalog& ApertiumTranslation::catalog() const
{
    if (!catalog_)
        catalog_ = ApertiumCatalog::scan(options_.dataFolder + QStringLiteral("/modes"));
    return *catalog_;
}

TranslationAvailability ApertiumTranslation::status(const QString& source, const QString& target) const
{
    if (catalog().route(source, target))
        return TranslationAvailability::installed;
    if (ApertiumCatalog::debianPackage(source, target))
        return TranslationAvailability::supported;
    return TranslationAvailability::unsupported;
}

std::unique_ptr<TranslationSession> ApertiumTranslation::makeSession(const std::optional<QString>& source,
                                                                     const QString& target)
{
    return std::make_unique<ApertiumSession>(options_, catalog(), source, target);
}

QStringList ApertiumTranslation::supportedLanguages() const
{
    return catalog().languages();
}

TranslationService& systemTranslationService()
{
    static ApertiumTranslation service;
    return service;
}

}  // namespace zembra
