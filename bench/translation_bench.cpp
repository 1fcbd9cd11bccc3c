/*
 * Benchmarks the English-to-Spanish Apertium pair in three ways: a cold first request that starts
 * the pair's programs, warm requests to programs already running, and the overlay model's path
 * from a hover on a recognised line to its translation being ready. Every benchmark first makes
 * sure a QCoreApplication exists, because results arrive through the event loop. Each then checks
 * that the pair is installed and skips with an error if not. translateNow turns the callback-based
 * session into a blocking call by running the event loop until the callback fires or a minute
 * passes.
 */
#include "platform/apertium_translation.h"
#include "translation/translation_overlay_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

void ensureTranslationApplication()
{
    // These are static because QCoreApplication keeps references to argc and argv for its whole
    // life; the application is created once and never deleted.
    static int argc = 1;
    static char name[] = "zembra_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// 40-character English lines, a different one each time.
const QString kLines[] = {
    "Sign in with your email address to start", "Forgot your password? Reset it from here",
    "Your order is on its way to the new house", "Choose a time for the driver to pick you up",
};

std::optional<TranslationResult> translateNow(TranslationSession& session, const QString& text)
{
    std::optional<TranslationResult> result;
    session.translate(text, [&](const TranslationResult& r) { result = r; });
    const QDeadlineTimer deadline(60000);
    // If the callback has not run within 60 s, the returned optional stays empty, and callers
    // treat that as a failed translation.
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

bool installed(benchmark::State& state, ApertiumTranslation& service)
{
    if (service.status("en", "es") == TranslationAvailability::installed)
        return true;
    state.SkipWithError("apertium-eng-spa is not installed");
    return false;
}

// A first request: the pair's programs start and load their data, then translate.
void BM_ApertiumFirstTranslation(benchmark::State& state)
{
    ensureTranslationApplication();
    for (auto _ : state) {
        ApertiumTranslation service;
        if (!installed(state, service))
            return;
        auto session = service.makeSession(QString("en"), "es");
        const auto result = translateNow(*session, kLines[0]);
        if (!result || !result->text) {
            state.SkipWithError("no translation");
            return;
        }
        // Tearing down the session and service is left out of the timed region, so each round
        // measures only startup plus one translation.
        state.PauseTiming();
        session.reset();
        service.shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApertiumFirstTranslation)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Later requests to the running programs.
void BM_ApertiumWarmTranslation(benchmark::State& state)
{
    ensureTranslationApplication();
    ApertiumTranslation service;
    if (!installed(state, service))
        return;
    auto session = service.makeSession(QString("en"), "es");
    // This untimed request starts the programs, so the loop below measures only warm requests.
    translateNow(*session, kLines[0]);
    size_t i = 0;
    for (auto _ : state) {
        const auto result = translateNow(*session, kLines[++i % std::size(kLines)]);
        if (!result || !result->text) {
            state.SkipWithError("no translation");
            return;
        }
    }
}
BENCHMARK(BM_ApertiumWarmTranslation)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the pointer resting on an untranslated 40-character English line to its Spanish text
// being ready for the bubble, the pair's programs already running; the overlay's 80 ms turn
// included.
void BM_HoverToTranslatedBubble(benchmark::State& state)
{
    ensureTranslationApplication();
    ApertiumTranslation service;
    if (!installed(state, service))
        return;
    translateNow(*service.makeSession(QString("en"), "es"), kLines[2]);
    const std::vector<TextLine> lines = {
        {kLines[0], {0.1, 0.1, 0.8, 0.05}, std::nullopt},
        {kLines[1], {0.1, 0.3, 0.8, 0.05}, std::nullopt},
    };
    TranslationOverlayModel model(service, nullptr);
    model.setFrame({0, 0, 400, 800});
    model.setLanguage("es");
    int screen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model.setHoverPoint(std::nullopt);
        // Each round clears the hover and gives a new screen path, so each timed hover lands on a
        // screen the model has not seen.
        model.setScreen(QStringLiteral("/bench/%1.png").arg(++screen), [&] { return RecognisedText{{}, lines}; }, nullptr);
        state.ResumeTiming();
        model.setHoverPoint(model.lineRect(screen % 2).center());
        const QDeadlineTimer deadline(60000);
        while (!model.hoveredTranslation() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!model.hoveredTranslation()) {
            state.SkipWithError("no translation within a minute");
            return;
        }
    }
}
BENCHMARK(BM_HoverToTranslatedBubble)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
