/*
 * Tests the Apertium translation service. It checks how the mode folder is scanned into pairs,
 * when a pair counts as installed or supported and by which route, and which package is named for
 * a missing pair. Two tests run real translations and need the packages installed. The rest give
 * each mode a shell script as its one program to check timeouts, crashes, restarts and cancelling.
 * Each test builds a throwaway data folder inside a QTemporaryDir.
 */
#include "platform/apertium_translation.h"
#include "support/future_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::eventually;

namespace {

// Because this returns void, an ASSERT here only ends this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Only the owner's execute bit is added, which is enough for the service to start the script.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A data folder whose modes/ holds empty mode files of the given names.
QString fakeDataFolder(const QTemporaryDir& dir, const QStringList& modes)
{
    QDir(dir.path()).mkpath(QStringLiteral("modes"));
    for (const QString& mode : modes)
        writeFile(dir.filePath(QStringLiteral("modes/") + mode + QStringLiteral(".mode")), "cat\n");
    return dir.path();
}

// Sends one request and waits up to timeoutMs (90 s by default) for its callback. If none comes,
// the expectation fails and an empty TranslationResult is returned.
TranslationResult translateNow(TranslationSession& session, const QString& text, int timeoutMs = 90000)
{
    std::optional<TranslationResult> result;
    session.translate(text, [&](const TranslationResult& r) { result = r; });
    EXPECT_TRUE(eventually([&] { return result.has_value(); }, timeoutMs));
    return result.value_or(TranslationResult{});
}

}  // namespace

TEST(ApertiumCatalog, ReadsPairsAndSkipsSpecialModes)
{
    QTemporaryDir dir;
    // "eng-spa-tagger" and "eco-fr-es" are expected to be left out of the list. The others are
    // named by their two-letter codes, so "eng-cat_valencia" reads as en>ca.
    fakeDataFolder(dir, {"eng-spa", "eng-cat_valencia", "eng-cat", "eco-fr-es", "eng-spa-tagger"});
    const ApertiumCatalog catalog = ApertiumCatalog::scan(dir.filePath("modes"));
    QStringList names;
    for (const auto& mode : catalog.modes())
        names.append(mode.name + ":" + mode.source + ">" + mode.target);
    // The plain mode of a pair comes before its variants.
    EXPECT_EQ(names, QStringList({"eng-cat:en>ca", "eng-spa:en>es", "eng-cat_valencia:en>ca"}));
}

TEST(ApertiumTranslation, AvailabilityOfPairs)
{
    QTemporaryDir dir;
    ApertiumTranslation::Options options;
    options.dataFolder = fakeDataFolder(dir, {"eng-spa", "spa-eng", "fr-es"});
    ApertiumTranslation service(options);
    const ApertiumCatalog catalog = ApertiumCatalog::scan(dir.filePath("modes"));

    struct Case {
        const char* source;
        const char* target;
        TranslationAvailability expected;
        QStringList route;
    };
    // "supported" means a package for the pair is known but its modes aren't in the folder. "fr"
    // to "en" is installed only as the chain fr-es then spa-eng.
    const Case cases[] = {
        {"en", "es", TranslationAvailability::installed, {"eng-spa"}},
        {"en-GB", "es-MX", TranslationAvailability::installed, {"eng-spa"}},  // regions ignored
        {"fr", "en", TranslationAvailability::installed, {"fr-es", "spa-eng"}},  // through Spanish
        {"es", "fr", TranslationAvailability::supported, {}},   // apertium-fr-es, not installed that way
        {"es", "it", TranslationAvailability::supported, {}},   // apertium-spa-ita
        {"ko", "en", TranslationAvailability::unsupported, {}},
        {"en", "ko", TranslationAvailability::unsupported, {}},
        {"en", "en", TranslationAvailability::unsupported, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " > " + c.target);
        EXPECT_EQ(service.status(c.source, c.target), c.expected);
        // A route exists only for installed pairs; the others give nullopt, which is compared as
        // an empty list.
        EXPECT_EQ(catalog.route(c.source, c.target).value_or(QStringList()), c.route);
    }
    // Package names follow the pair's own spelling: three-letter codes for spa-ita, two-letter
    // codes for fr-es.
    EXPECT_EQ(ApertiumCatalog::debianPackage("es", "it"), QString("apertium-spa-ita"));
    EXPECT_EQ(ApertiumCatalog::debianPackage("fr", "es"), QString("apertium-fr-es"));
    EXPECT_FALSE(ApertiumCatalog::debianPackage("ko", "en"));
    EXPECT_TRUE(service.supportedLanguages().contains("es"));
    EXPECT_FALSE(service.supportedLanguages().contains("ko"));
}

TEST(ApertiumTranslation, PreparingAMissingPairNamesItsPackage)
{
    QTemporaryDir dir;
    ApertiumTranslation::Options options;
    options.dataFolder = fakeDataFolder(dir, {"eng-spa"});
    ApertiumTranslation service(options);

    // The outer optional tells "never called back" apart from "called back with no failure".
    std::optional<std::optional<QString>> installed;
    service.makeSession(QString("en"), "es")->prepare([&](const auto& failure) { installed = failure; });
    // No wait comes first, so prepare must have called back before it returned.
    ASSERT_TRUE(installed);
    EXPECT_FALSE(*installed);

    std::optional<std::optional<QString>> missing;
    service.makeSession(QString("es"), "it")->prepare([&](const auto& failure) { missing = failure; });
    // For a missing pair the failure text must name the package to install.
    ASSERT_TRUE(missing && *missing);
    EXPECT_TRUE((*missing)->contains("apertium-spa-ita")) << (*missing)->toStdString();
    EXPECT_TRUE((*missing)->contains("on this computer"));
}

TEST(ApertiumTranslation, TranslatesEnglishIntoSpanishKeepingMarkupAsText)
{
    ApertiumTranslation service;
    // Stops the test with a hint when apertium-eng-spa isn't on this machine.
    ASSERT_EQ(service.status("en", "es"), TranslationAvailability::installed) << "apertium-eng-spa is needed";
    auto session = service.makeSession(QString("en"), "es");
    const TranslationResult house = translateNow(*session, "The house is big");
    EXPECT_EQ(house.text, QString("La casa es grande")) << house.failure.toStdString();
    // The markup must come back as the same characters, not be read as stream formatting.
    const TranslationResult markup = translateNow(*session, "<b>Open</b> the house [1]");
    ASSERT_TRUE(markup.text) << markup.failure.toStdString();
    EXPECT_TRUE(markup.text->startsWith("<b>")) << markup.text->toStdString();
    EXPECT_TRUE(markup.text->contains("[1]")) << markup.text->toStdString();
}

TEST(ApertiumTranslation, TranslatesThroughAnIntermediateLanguage)
{
    ApertiumTranslation service;
    ASSERT_EQ(service.status("fr", "en"), TranslationAvailability::installed)
        << "apertium-fr-es and apertium-eng-spa are needed";
    auto session = service.makeSession(QString("fr"), "en");
    const TranslationResult result = translateNow(*session, "la maison est grande");
    EXPECT_EQ(result.text, QString("The house is big")) << result.failure.toStdString();
}

namespace {

// A mode whose one program is the given script; the script gets "-z" like every stage.
// The timeout is long enough for a loaded machine to start a shell: only a script that hangs
// waits it out, so a test of hanging asks for a short one.
ApertiumTranslation::Options scriptedMode(const QTemporaryDir& dir, const QString& name, const QByteArray& script,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    // The fake data folder starts with an empty modes/ folder, and the one mode is written below.
    ApertiumTranslation::Options options;
    options.dataFolder = fakeDataFolder(dir, {});
    const QString program = dir.filePath(name);
    // An empty script writes no program at all, which is how the "missing" case gets a mode whose
    // program doesn't exist.
    if (!script.isEmpty())
        writeFile(program, script, true);
    // The program path is single-quoted so a temporary path with spaces stays one argument.
    writeFile(dir.filePath("modes/eng-spa.mode"), "'" + program.toUtf8() + "' $1\n");
    options.timeout = timeout;
    return options;
}

// Answers every NUL-ended request in capitals at once, noting each start and its process id.
QByteArray upperCaser(const QTemporaryDir& dir)
{
    // "starts" gains one line per start, so lineCount gives the number of starts. Because of exec,
    // the pid written by $$ is the one tr runs under. stdbuf -o0 makes tr write each answer at
    // once instead of holding it in a buffer.
    return "#!/bin/sh\necho started >> '" + dir.filePath("starts").toUtf8() + "'\necho $$ > '"
        + dir.filePath("pid").toUtf8() + "'\nexec stdbuf -o0 tr a-z A-Z\n";
}

int lineCount(const QString& path)
{
    QFile file(path);
    // A file that doesn't exist counts as 0 lines.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

pid_t pidIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
}

bool gone(pid_t pid)
{
    // Signal 0 only checks that the process exists, and ESRCH means there is no such process.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

TEST(ApertiumTranslation, HungOrDyingProgramsAreReportedAsFailures)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        QByteArray script;
        QString failure;
        std::chrono::milliseconds timeout;  // short only where it is waited out
    };
    // Only "hangs" waits out its 1 s timeout. "killed" dies on its own, "fails" puts its message
    // on stderr and exits 1, and "missing" has no program file.
    const Case cases[] = {
        {"hangs", "#!/bin/sh\nexec sleep 30\n", "Apertium didn't answer in time", 1s},
        {"killed", "#!/bin/sh\nkill -9 $$\n", "Apertium stopped unexpectedly", 60s},
        {"fails", "#!/bin/sh\necho 'Error: cannot open eng-spa.automorf.bin' >&2\nexit 1\n",
         "Apertium failed: Error: cannot open eng-spa.automorf.bin", 60s},
        {"missing", {}, "Apertium isn't installed on this computer", 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ApertiumTranslation service(scriptedMode(dir, c.name, c.script, c.timeout));
        auto session = service.makeSession(QString("en"), "es");
        const TranslationResult result = translateNow(*session, "Hello");
        EXPECT_FALSE(result.text);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.failure, c.failure);
    }
}

TEST(ApertiumTranslation, OnePipelineServesEveryRequestAndIsStartedAgainAfterItDies)
{
    QTemporaryDir dir;
    // The service is held in an optional so it can be destroyed at a chosen point at the end.
    std::optional<ApertiumTranslation> service(scriptedMode(dir, "upper", upperCaser(dir)));
    auto first = service->makeSession(QString("en"), "es");
    EXPECT_EQ(translateNow(*first, "sign in").text, QString("SIGN IN"));
    // Reserved characters of the stream travel escaped and come back as they were.
    EXPECT_EQ(translateNow(*first, "a [b] <c> ^d$ e/f @g {h} \\i").text, QString("A [B] <C> ^D$ E/F @G {H} \\I"));
    auto second = service->makeSession(QString("en"), "es");
    EXPECT_EQ(translateNow(*second, "next").text, QString("NEXT"));
    // Two sessions and three requests have led to one start, so every session shares the service's
    // single pipeline.
    EXPECT_EQ(lineCount(dir.filePath("starts")), 1);

    const pid_t crashed = pidIn(dir.filePath("pid"));
    ASSERT_GT(crashed, 0);
    ::kill(crashed, SIGKILL);
    // The test waits until the process is really gone, so the next request can't reach the dying
    // pipeline.
    ASSERT_TRUE(eventually([&] { return gone(crashed); }));
    EXPECT_EQ(translateNow(*second, "again").text, QString("AGAIN"));
    // The next request restarts the pipeline, which makes the second line in "starts".
    EXPECT_EQ(lineCount(dir.filePath("starts")), 2);

    // The programs end with the service.
    const pid_t running = pidIn(dir.filePath("pid"));
    // A different pid shows the restarted pipeline is a new process.
    ASSERT_NE(running, crashed);
    first.reset();
    second.reset();
    service.reset();
    // This is checked right after the service is destroyed, with no wait, so destruction must end
    // the program itself.
    EXPECT_TRUE(gone(running));
}

TEST(ApertiumTranslation, ATimedOutPipelineIsStoppedAndTheNextRequestStartsAFreshOne)
{
    QTemporaryDir dir;
    // Hangs while the test keeps a "hang" file, serves once it is gone: a start slowed down by
    // load can't slip past the check and hang the fresh pipeline too.
    const QString hang = dir.filePath("hang");
    const QByteArray script =
        "#!/bin/sh\nif [ -e '" + hang.toUtf8() + "' ]; then exec sleep 30; fi\n" + upperCaser(dir).mid(10);
    // Waited out once; the fresh pipeline has as long to start and answer.
    ApertiumTranslation service(scriptedMode(dir, "stalls", script, std::chrono::seconds(10)));
    // The hang file exists before the first request, so the first start sleeps.
    writeFile(hang, {});
    auto session = service.makeSession(QString("en"), "es");
    EXPECT_EQ(translateNow(*session, "hello").failure, QString("Apertium didn't answer in time"));
    ASSERT_TRUE(QFile::remove(hang));
    // The timed-out pipeline was stopped, so this request starts a new one. That one finds no hang
    // file and answers.
    EXPECT_EQ(translateNow(*session, "hello").text, QString("HELLO"));
}

TEST(ApertiumTranslation, DestroyingASessionStopsItsRequestWithoutCallingBack)
{
    QTemporaryDir dir;
    ApertiumTranslation::Options options =
        scriptedMode(dir, "slow", "#!/bin/sh\nexec sleep 30\n", std::chrono::milliseconds(200));
    ApertiumTranslation service(options);
    auto session = service.makeSession(QString("en"), "es");
    bool called = false;
    session->translate("Hello", [&](const TranslationResult&) { called = true; });
    // The session is destroyed while its request is still waiting.
    session.reset();
    // Requests are answered in order: once this one is back, the first one's answer came and went.
    auto later = service.makeSession(QString("en"), "es");
    // The later request also meets the sleeping script, so it fails. The 30 s wait leaves room for
    // the first request's timeout to pass before it.
    EXPECT_FALSE(translateNow(*later, "Hello", 30000).text);
    // The first request's callback must not run, even after its timeout has passed.
    EXPECT_FALSE(called);
}
