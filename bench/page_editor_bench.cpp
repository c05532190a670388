// The page editor on a whole chapter of Russian prose (25,000 words in 800 paragraphs), offscreen
// with the real fonts: opening it to its first painted frame, repainting while scrolling page by
// page, and re-planning after a keystroke that re-wraps a paragraph. Each figure is set against
// the bare text-engine work the same step cannot avoid, measured in the same run. Typing and
// Enter are measured from the key event to the repainted sheet on a short and a long chapter, in
// turns, and set against each other. The editor holding whole only the layouts it used last is
// set against itself holding them all.
#include "core/model/page_setup.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/block_layout_cache.h"
#include "features/editor/domain/block_text_style.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "support/median_millis.h"
#include "support/russian_prose.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

using namespace morvane;

namespace {

double millisSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor of laying out a paragraph: one QTextLayout of its text in the same type and width.
std::unique_ptr<QTextLayout> bareLayout(const QString &text, const QFont &font, double width)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

struct Fixture
{
    MorvaneDocument chapter = novelChapter();
    PageGeometry geometry = PageSetup().geometry();
    QFont font = BlockTextStyle::forBlock(MorvaneBlockType::paragraph, ManuscriptTypography()).font();
};

VirtualizedDocumentEditorSettings settingsOf(const Fixture &fixture)
{
    VirtualizedDocumentEditorSettings settings;
    settings.geometry = fixture.geometry;
    settings.chapterTitle = QStringLiteral("Глава");
    return settings;
}

void BM_OpenChapterToFirstFrame(benchmark::State &state)
{
    const Fixture fixture;
    QImage frame(900, 1000, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> open;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            MorvaneEditorController controller(fixture.chapter);
            VirtualizedDocumentEditor editor(&controller, settingsOf(fixture));
            editor.resize(frame.size());
            editor.viewport()->render(&frame);
            open.push_back(millisSince(timer));
        }
    }
    // The floor: every paragraph shaped once at the column width, which the page plan needs.
    std::vector<double> floor;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        for (const MorvaneBlock &block : fixture.chapter.blocks())
            layouts.push_back(bareLayout(block.text(), fixture.font, fixture.geometry.contentWidth()));
        benchmark::DoNotOptimize(layouts);
        floor.push_back(millisSince(timer));
    }
    state.counters["first_frame_ms"] = median(open);
    state.counters["shape_all_floor_ms"] = median(floor);
    state.counters["first_frame_vs_shape_floor_ratio"] = median(open) / median(floor);
    state.counters["first_frame_vs_goal_150ms_ratio"] = median(open) / 150.0;
}

void BM_RepaintWhileScrollingPageByPage(benchmark::State &state)
{
    const Fixture fixture;
    MorvaneEditorController controller(fixture.chapter);
    VirtualizedDocumentEditor editor(&controller, settingsOf(fixture));
    editor.resize(900, 1000);
    QImage frame(editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    editor.viewport()->render(&frame);
    QScrollBar *scroll = editor.verticalScrollBar();
    const int step = qRound(editor.pitch() / 4);
    std::vector<double> repaint;
    for (auto _ : state) {
        for (int offset = 0; offset <= scroll->maximum(); offset += step) {
            scroll->setValue(offset);
            QElapsedTimer timer;
            timer.start();
            editor.viewport()->render(&frame);
            repaint.push_back(millisSince(timer));
        }
    }
    // The floor: drawing the lines of one full page of already shaped paragraphs on the same
    // frame, with nothing around them.
    std::vector<std::unique_ptr<QTextLayout>> page;
    for (int i = 0; i < 12; ++i)
        page.push_back(bareLayout(fixture.chapter.blocks().at(i).text(), fixture.font,
            fixture.geometry.contentWidth()));
    std::vector<double> floor;
    for (int run = 0; run < 200; ++run) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), Qt::white);
        double y = 0;
        for (const auto &layout : page) {
            layout->draw(&painter, QPointF(100, y));
            y += layout->boundingRect().height();
        }
        painter.end();
        floor.push_back(millisSince(timer));
    }
    state.counters["repaint_median_ms"] = median(repaint);
    state.counters["draw_page_floor_ms"] = median(floor);
    state.counters["repaint_vs_draw_floor_ratio"] = median(repaint) / median(floor);
    state.counters["repaint_vs_goal_4ms_ratio"] = median(repaint) / 4.0;
}

void BM_ReplanAfterKeystrokeThatRewraps(benchmark::State &state)
{
    const Fixture fixture;
    MorvaneEditorController controller(fixture.chapter);
    VirtualizedDocumentEditor editor(&controller, settingsOf(fixture));
    editor.resize(900, 1000);
    const QString id = fixture.chapter.blocks().at(400).id();
    std::vector<double> replan;
    std::vector<double> floor;
    const qint64 buildsBefore = editor.layouts().builds();
    int keystrokes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const QString text = controller.blockAt(400).text();
            // Typing a word and a space at the start pushes every line's last word on.
            const QString typed = (i % 2 == 0) ? QStringLiteral("Тогда ") + text : text.mid(6);
            QElapsedTimer timer;
            timer.start();
            controller.replaceText(id, typed, 6, 6);
            replan.push_back(millisSince(timer));
            ++keystrokes;
            timer.start();
            benchmark::DoNotOptimize(bareLayout(typed, fixture.font, fixture.geometry.contentWidth()));
            floor.push_back(millisSince(timer));
        }
    }
    state.counters["replan_median_ms"] = median(replan);
    state.counters["relayout_one_floor_ms"] = median(floor);
    state.counters["replan_vs_relayout_floor_ratio"] = median(replan) / median(floor);
    state.counters["replan_vs_goal_1ms_ratio"] = median(replan) / 1.0;
    state.counters["layouts_per_keystroke"]
        = double(editor.layouts().builds() - buildsBefore) / keystrokes;
}

void sendKey(QWidget &widget, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&widget, &press);
}

struct KeyTimes
{
    std::vector<double> typing;
    std::vector<double> enter;
};

// A letter typed in the middle of a paragraph on screen, from the key event to the sheet drawn
// again, and Enter in the middle of a paragraph (split, re-plan, redraw), on a chapter of
// `blocks` paragraphs.
KeyTimes keysOn(int blocks, int rounds)
{
    Fixture fixture;
    fixture.chapter = novelChapter(blocks);
    MorvaneEditorController controller(fixture.chapter);
    VirtualizedDocumentEditor editor(&controller, settingsOf(fixture));
    editor.resize(900, 1000);
    QImage frame(editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    editor.viewport()->render(&frame);
    const QString id = fixture.chapter.blocks().at(2).id();
    controller.updateSelection(MorvaneEditorSelection::caret(id, 40));
    KeyTimes times;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            sendKey(editor, Qt::Key_unknown, QStringLiteral("ж"));
            editor.viewport()->render(&frame);
            times.typing.push_back(millisSince(timer));
        }
        for (int i = 0; i < 10; ++i) {
            controller.updateSelection(MorvaneEditorSelection::caret(id, 30));
            QElapsedTimer timer;
            timer.start();
            sendKey(editor, Qt::Key_Return);
            editor.viewport()->render(&frame);
            times.enter.push_back(millisSince(timer));
            // Join the halves again so that every press splits the same paragraph.
            sendKey(editor, Qt::Key_Backspace);
        }
    }
    return times;
}

void append(std::vector<double> &to, const std::vector<double> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// The same keys on a chapter of 50 and one of 5,000 paragraphs, in turns within one run, so that
// both meet the same machine: the figures should be alike, whatever the chapter's length.
void BM_KeystrokeToRepaintedSheet(benchmark::State &state)
{
    KeyTimes shortChapter;
    KeyTimes longChapter;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        for (int turn = 0; turn < 10; ++turn) {
            const KeyTimes a = keysOn(50, 1);
            const KeyTimes b = keysOn(5000, 1);
            append(shortChapter.typing, a.typing);
            append(shortChapter.enter, a.enter);
            append(longChapter.typing, b.typing);
            append(longChapter.enter, b.enter);
        }
    }
    // The floor: shaping the edited paragraph once and drawing the frame's page of text.
    Fixture fixture;
    const QString text = fixture.chapter.blocks().at(2).text();
    QImage frame(QSize(900, 1000), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> floor;
    for (int run = 0; run < 200; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto layout = bareLayout(text, fixture.font, fixture.geometry.contentWidth());
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), Qt::white);
        double y = 0;
        for (int i = 0; i < 12; ++i) {
            layout->draw(&painter, QPointF(100, y));
            y += layout->boundingRect().height();
        }
        painter.end();
        floor.push_back(millisSince(timer));
    }
    state.counters["key_50_median_ms"] = median(shortChapter.typing);
    state.counters["key_5000_median_ms"] = median(longChapter.typing);
    state.counters["key_5000_p99_ms"] = percentile(longChapter.typing, 0.99);
    state.counters["enter_50_median_ms"] = median(shortChapter.enter);
    state.counters["enter_5000_median_ms"] = median(longChapter.enter);
    state.counters["enter_5000_p99_ms"] = percentile(longChapter.enter, 0.99);
    state.counters["key_5000_vs_50_ratio"] = median(longChapter.typing) / median(shortChapter.typing);
    state.counters["enter_5000_vs_50_ratio"] = median(longChapter.enter) / median(shortChapter.enter);
    state.counters["shape_and_draw_floor_ms"] = median(floor);
    state.counters["key_vs_floor_ratio"] = median(longChapter.typing) / median(floor);
    state.counters["load_average"] = (loadBefore + loadAverage()) / 2;
}

// The editor as it is, holding whole only the layouts used last, against itself holding every
// layout as it once did, in turns within one run on a chapter of 5,000 paragraphs (about 1.9
// million characters, far past what is held): opening to the first frame, each repaint while
// scrolling page after page through the whole chapter (the layouts of each page made again as it
// comes into view), each repaint while scrolling back up over the last sixty pages read (past the
// layouts used last, within those held), and a letter typed to its repainted sheet. Ratios above 1
// are what letting layouts go costs.
struct HeldTimes
{
    std::vector<double> open;
    std::vector<double> repaint;
    std::vector<double> scrollThrough;
    std::vector<double> back;
    std::vector<double> typing;
};

void heldRound(qsizetype held, const MorvaneDocument &chapter, HeldTimes &times)
{
    Fixture fixture;
    VirtualizedDocumentEditorSettings settings = settingsOf(fixture);
    settings.heldLayoutCharacters = held;
    if (held == BlockLayoutCache::kHoldAll)
        settings.usedLayoutCharacters = BlockLayoutCache::kHoldAll;
    QImage frame(900, 1000, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    MorvaneEditorController controller(chapter);
    VirtualizedDocumentEditor editor(&controller, settings);
    editor.resize(frame.size());
    editor.viewport()->render(&frame);
    times.open.push_back(millisSince(timer));
    QScrollBar *scroll = editor.verticalScrollBar();
    const int step = qRound(editor.pitch() / 4);
    QElapsedTimer through;
    through.start();
    for (int offset = 0; offset <= scroll->maximum(); offset += step) {
        scroll->setValue(offset);
        timer.start();
        editor.viewport()->render(&frame);
        times.repaint.push_back(millisSince(timer));
    }
    times.scrollThrough.push_back(millisSince(through));
    const int top = std::max(0, scroll->maximum() - 60 * int(editor.pitch()));
    for (int offset = scroll->maximum(); offset >= top; offset -= step) {
        scroll->setValue(offset);
        timer.start();
        editor.viewport()->render(&frame);
        times.back.push_back(millisSince(timer));
    }
    scroll->setValue(0);
    editor.viewport()->render(&frame);
    const QString id = chapter.blocks().at(2).id();
    controller.updateSelection(MorvaneEditorSelection::caret(id, 40));
    for (int i = 0; i < 30; ++i) {
        timer.start();
        sendKey(editor, Qt::Key_unknown, QStringLiteral("ж"));
        editor.viewport()->render(&frame);
        times.typing.push_back(millisSince(timer));
    }
}

void BM_HeldLayoutsAgainstHoldingAll(benchmark::State &state)
{
    const MorvaneDocument chapter = novelChapter(5000);
    HeldTimes held;
    HeldTimes all;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            heldRound(BlockLayoutCache::kHeldCharacters, chapter, held);
            heldRound(BlockLayoutCache::kHoldAll, chapter, all);
        }
    }
    const auto ratio = [](const std::vector<double> &a, const std::vector<double> &b) {
        return median(a) / median(b);
    };
    state.counters["open_ms"] = median(held.open);
    state.counters["open_vs_holding_all_ratio"] = ratio(held.open, all.open);
    state.counters["repaint_median_ms"] = median(held.repaint);
    state.counters["repaint_vs_holding_all_ratio"] = ratio(held.repaint, all.repaint);
    state.counters["repaint_p90_vs_holding_all_ratio"]
        = percentile(held.repaint, 0.9) / percentile(all.repaint, 0.9);
    state.counters["scroll_through_ms"] = median(held.scrollThrough);
    state.counters["scroll_through_vs_holding_all_ratio"]
        = ratio(held.scrollThrough, all.scrollThrough);
    state.counters["repaint_back_median_ms"] = median(held.back);
    state.counters["repaint_back_vs_holding_all_ratio"] = ratio(held.back, all.back);
    state.counters["repaint_back_p90_vs_holding_all_ratio"]
        = percentile(held.back, 0.9) / percentile(all.back, 0.9);
    state.counters["key_median_ms"] = median(held.typing);
    state.counters["key_vs_holding_all_ratio"] = ratio(held.typing, all.typing);
    state.counters["load_average"] = (loadBefore + loadAverage()) / 2;
}

} // namespace

BENCHMARK(BM_HeldLayoutsAgainstHoldingAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeToRepaintedSheet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChapterToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWhileScrollingPageByPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplanAfterKeystrokeThatRewraps)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
