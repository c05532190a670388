// Spell checking while the author types into a 25,000-word draft chapter (a character's name and
// two misspelt words in every tenth paragraph) on the real Russian dictionary, offscreen with the
// real fonts. Measured is the UI thread's own processor time per keystroke over whole sentences
// typed in a burst and the pause after each, in which the changed paragraph is checked: the key
// event, the editor's work, the repaint, and every spelling step that runs on the UI thread
// (findings moved with the text, results taken in, highlights published). The rival is the same
// typing into the same chapter with spelling off, in the same run.
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "support/median_millis.h"
#include "support/russian_prose.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace morvane;

namespace {

const QString kTyped = QStringLiteral("Потом он сказал, что всё это было напрасно, и ушол не прощаясь. ");
constexpr int kSentences = 8;

double threadSeconds()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// Lets the event loop run without spinning until `done` holds.
template<typename Done> void waitUntil(Done done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

struct Session
{
    double uiMsPerKey = 0;
    double keyMedianMs = 0;
    double openCheckUiMs = 0;
    qsizetype findings = 0;
};

Session typeSentences(const SpellEngineConfig *spelling)
{
    const MorvaneDocument chapter = novelChapter(800, 10);
    MorvaneEditorController controller(chapter);
    VirtualizedDocumentEditorSettings settings;
    settings.chapterTitle = QStringLiteral("Глава");
    VirtualizedDocumentEditor editor(&controller, settings);
    editor.resize(900, 1000);
    QImage frame(editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    editor.viewport()->render(&frame);

    Session session;
    std::unique_ptr<TextAnalysisController> checker;
    if (spelling) {
        auto engine = std::make_shared<HunspellSpellEngine>(RussianSuggestionRanker::shared());
        engine->initialize(*spelling);
        checker = std::make_unique<TextAnalysisController>(engine, nullptr, nullptr);
        const double start = threadSeconds();
        checker->attach(&controller);
        waitUntil([&] { return checker->isSettled(); });
        session.openCheckUiMs = (threadSeconds() - start) * 1e3;
    }
    const auto settled = [&] { return !checker || checker->isSettled(); };

    // Typing goes in before the draft sentence that ends the first paragraph, so that its
    // findings move with every keystroke.
    const QString id = chapter.blocks().at(0).id();
    controller.updateSelection(MorvaneEditorSelection::caret(id, 40));
    std::vector<double> keys;
    const double start = threadSeconds();
    for (int sentence = 0; sentence < kSentences; ++sentence) {
        for (const QChar c : kTyped) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&editor, &press);
            editor.viewport()->render(&frame);
            keys.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The author pauses; the paragraph is checked.
        QEventLoop loop;
        QTimer::singleShot(TextAnalysisController::kIntervalMs + 30, &loop, &QEventLoop::quit);
        loop.exec();
        waitUntil(settled);
    }
    session.uiMsPerKey = (threadSeconds() - start) * 1e3 / double(keys.size());
    session.keyMedianMs = median(keys);
    if (checker)
        session.findings = checker->diagnosticsForBlock(id).size();
    return session;
}

void BM_TypingWithSpellingOnAndOff(benchmark::State &state)
{
    QTemporaryDir support;
    const SpellEngineConfig config
        = BundledRussianDictionary(BundledRussianDictionary::defaultAssetFolder(), [&] {
              return support.path();
          }).prepare();
    Session off;
    Session on;
    for (auto _ : state) {
        off = typeSentences(nullptr);
        on = typeSentences(&config);
    }
    state.counters["ui_ms_per_key_off"] = off.uiMsPerKey;
    state.counters["ui_ms_per_key_on"] = on.uiMsPerKey;
    state.counters["key_median_ms_off"] = off.keyMedianMs;
    state.counters["key_median_ms_on"] = on.keyMedianMs;
    state.counters["chapter_check_ui_ms"] = on.openCheckUiMs;
    state.counters["findings_in_typed_block"] = double(on.findings);
    state.counters["spelling_on_vs_off_ratio"] = on.uiMsPerKey / off.uiMsPerKey;
    state.counters["spelling_on_vs_goal_1_2x_ratio"] = on.uiMsPerKey / off.uiMsPerKey / 1.2;
}

} // namespace

BENCHMARK(BM_TypingWithSpellingOnAndOff)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
