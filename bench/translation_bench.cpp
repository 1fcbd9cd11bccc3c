#include "platform/apertium_translation.h"
#include "translation/translation_overlay_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

void ensureTranslationApplication()
{
    static int argc = 1;
    static char name[] = "zembra_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// From the pointer resting on an untranslated 40-character English line to its Spanish text
// being ready for the bubble.
void BM_HoverToTranslatedBubble(benchmark::State& state)
{
    ensureTranslationApplication();
    ApertiumTranslation service;
    if (service.status("en", "es") != TranslationAvailability::installed) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    const std::vector<TextLine> lines = {
        {"Sign in with your email address to start", {0.1, 0.1, 0.8, 0.05}, std::nullopt},
        {"Forgot your password? Reset it from here", {0.1, 0.3, 0.8, 0.05}, std::nullopt},
    };
    TranslationOverlayModel model(service, nullptr);
    model.setFrame({0, 0, 400, 800});
    model.setLanguage("es");
    int screen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model.setHoverPoint(std::nullopt);
        model.setScreen(QStringLiteral("/bench/%1.png").arg(++screen), [&] { return lines; }, nullptr);
        state.ResumeTiming();
        model.setHoverPoint(model.lineRect(0).center());
        const QDeadlineTimer deadline(60000);
        while (!model.hoveredTranslation() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!model.hoveredTranslation()) {
            state.SkipWithError("no translation within a minute");
            return;
        }
    }
}
BENCHMARK(BM_HoverToTranslatedBubble)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
