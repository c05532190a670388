// Typing in the assembled workspace: a book opened to the revealed WorkspaceScreen with every
// per-book service attached (spelling on the real Russian dictionary, whole-book search with a
// query standing, the statistics section open, change marks, characters with their mentions
// highlighted, notes), the caret in a paragraph of the open chapter, letters and Enter sent as
// key events through the application, each timed from the key to the repainted page editor. The
// open chapter is an ordinary one of 2,500 words, a short one of 50 paragraphs or one of 5,000
// paragraphs, in a book of sixty chapters more; each case runs in a process of its own on a fresh
// copy of its book, the cases taking turns, so that none inherits another's heap, caches or typed
// text. The floors, measured in the same process on the same screen: the edited paragraph shaped
// once and drawn over the rectangle the editor repaints for it; for Enter its two halves shaped
// and the sheet's text drawn from the split to the bottom of the page, which no Enter can avoid.
//
// Beside it, the window thread's processor time while a 500,000-word book lies open and nothing
// is typed, against the same editor alone on the same chapter with only its caret blinking.
//
// And the pause after a word: in the same 500,000-word book, with the statistics section open and
// a character whose name is typed, a word goes in and the typing stops; the window thread's
// processor time from the last key until the pause has brought the mentions, the statistics, the
// search and the spelling up to date (and its longest turn of the event loop meanwhile), less the
// same stretch with nothing typed, against the floor of counting that one block alone: its
// mentions scanned and its words counted. And the same after an Enter in a paragraph of an open
// chapter of 5,000 paragraphs, where whatever reads the chapter whole shows.
#include "core/model/page_setup.h"
#include "core/ui/keyboard_focus_ring.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/text_keeps_keyboard.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/domain/character_mention.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/block_layout.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/statistics/domain/manuscript_statistics.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/presentation/text_analysis_host.h"
#include "features/workspace/application/book_session.h"
#include "features/characters/presentation/characters_section.h"
#include "features/search/presentation/search_section.h"
#include "features/workspace/presentation/spelling_section.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/median_millis.h"
#include "support/novel_book.h"
#include "support/russian_prose.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

constexpr int kOtherChapters = 60;
// An author's pace: a key every tenth of a second within a sentence, a pause after it.
constexpr int kKeyGapMs = 100;
constexpr int kSentencePauseMs = 700;
constexpr int kIdleSeconds = 8;
const QString kTyped
    = QStringLiteral("Потом он сказал, что всё это было напрасно, и ушёл не прощаясь. ");

double threadMillis()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) * 1e-6;
}

double millisSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop, the thread asleep in it, for a while.
void idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Done> bool waitUntil(Done done, int timeoutMs = 600000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        idle(20);
    }
    return true;
}

// A chapter of draft prose (two misspelt words and a character's name in every tenth paragraph)
// under its own ids.
// The keyboard in the editor, the caret inside the paragraph `edited`; its id.
QString placeCaretForTyping(
    MorvaneEditorController &controller, VirtualizedDocumentEditor &editor, int edited)
{
    editor.setFocus();
    const QString id = controller.blockAt(edited).id();
    controller.selectTextRange(id, 40, 40);
    if (!waitUntil([&] { return QApplication::focusWidget() == &editor; }, 5000))
        qFatal("Редактор не получил клавиатуру");
    return id;
}

MorvaneDocument draftChapter(const QString &id, const QString &title, int paragraphs)
{
    const MorvaneDocument draft = novelChapter(paragraphs, 10);
    QList<MorvaneBlock> blocks;
    for (const MorvaneBlock &block : draft.blocks())
        blocks.append(MorvaneBlock(id + u'-' + block.id(), block.type(), block.runs()));
    return MorvaneDocument(id, title, blocks);
}

// ---- The measuring process -----------------------------------------------------------------

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *viewport) { viewport->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Counts timer events per receiving class while the book lies idle.
class TimerCount : public QObject
{
public:
    std::map<QString, int> counts;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::UpdateRequest) {
            QString name = QString::fromLatin1(receiver->metaObject()->className());
            if (!receiver->objectName().isEmpty())
                name += u'/' + receiver->objectName();
            if (event->type() == QEvent::UpdateRequest)
                name += QStringLiteral(" (repaint)");
            ++counts[name];
        }
        return false;
    }
};

struct OpenWorkspace
{
    std::unique_ptr<LocalProjectRepository> repository = createDefaultProjectRepository();
    LocalProjectOpener opener { std::make_unique<PrototypeProjectKeyProvider>() };
    std::unique_ptr<WorkspaceScreen> screen;
    QString folder;

    explicit OpenWorkspace(const QString &file)
    {
        const ProjectSession session = await(opener.open(file));
        folder = session.workspacePath();
        WorkspaceScreenInputs inputs;
        inputs.session = session;
        inputs.repository = repository.get();
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        // The window of a laptop by default; MORVANE_BENCH_WINDOW_WIDTH gives another width, so
        // that typing on pages drawn at their own size and on pages shrunk beside the open panels
        // can be set side by side.
        const int width = qEnvironmentVariableIntValue("MORVANE_BENCH_WINDOW_WIDTH");
        screen->resize(width > 0 ? width : 1440, 900);
        screen->show();
        screen->activateWindow();
        if (!waitUntil([&] { return screen->isRevealed(); }))
            qFatal("Книга не открылась");
    }
    ~OpenWorkspace()
    {
        screen.reset();
        closeFolder(folder);
    }

    MorvaneEditorController &controller() const
    {
        return *screen->state().bookSession()->documentController();
    }
    VirtualizedDocumentEditor &editor() const { return *screen->pageEditor(); }

    // Every service has done what opening the book started: the chapter checked, the book
    // indexed, the cast's mentions marked (when the chapter has findings and mentions).
    void settle(const QString &query, bool marked = true)
    {
        auto *characters = screen->state().section<CharactersSection>()->service();
        await(characters->create(QStringLiteral("Аглая"), std::nullopt, std::nullopt));
        await(characters->create(QStringLiteral("Карамазов"), std::nullopt, std::nullopt));
        screen->state().section<SearchSection>()->controller()->setQuery(query);
        const bool settled = waitUntil([&] {
            TextAnalysisController *spelling = screen->state().section<SpellingSection>()->host()
                ? screen->state().section<SpellingSection>()->host()->controller()
                : nullptr;
            bool mentions = false;
            bool findings = false;
            for (const DocumentTextHighlight &highlight : controller().transientHighlights()) {
                mentions = mentions || highlight.kind() == QStringLiteral("character");
                findings = findings || highlight.kind() == TextAnalysisController::kHighlightKind;
            }
            return spelling && spelling->isSettled() && (!marked || (mentions && findings))
                && !screen->state().section<SearchSection>()->controller()->isLoading()
                && screen->state().section<SearchSection>()->controller()->result().total > 0;
        });
        if (!settled)
            qFatal("Службы книги не успокоились");
        idle(1500);
    }
};

// Sends a key as the window system delivers it: a shortcut override first, then the press and
// the release, to the widget with the keyboard.
void pressKey(Qt::Key key, const QString &text = QString())
{
    QWidget *focus = QApplication::focusWidget();
    QTest::sendKeyEvent(QTest::Press, focus, key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, focus, key, text, Qt::NoModifier);
}

Qt::Key keyOf(QChar c)
{
    if (c == u' ')
        return Qt::Key_Space;
    return Qt::Key(c.toUpper().unicode());
}

// From the key to the page editor drawn again, with whatever the key left for the same turn of
// the event loop.
double timedKey(PaintWatch &watch, Qt::Key key, const QString &text = QString())
{
    watch.painted = false;
    QElapsedTimer timer;
    timer.start();
    pressKey(key, text);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return millisSince(timer);
}

std::unique_ptr<QTextLayout> shaped(const MorvaneBlock &block, const BlockLayout &like)
{
    auto layout = std::make_unique<QTextLayout>(block.text(), like.textLayout().font());
    layout->setTextOption(like.textLayout().textOption());
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(like.width());
        line.setPosition(QPointF(0, y));
        y += like.lineHeight();
    }
    layout->endLayout();
    return layout;
}

// The work no keystroke can avoid, drawn where the editor draws it. A letter: the edited
// paragraph shaped once and drawn over its own rectangle (the area the editor repaints for it).
// Enter: its two halves shaped, split where the caret stands, and the sheet's text drawn from the
// paragraph's top to the bottom of the page's text area, since everything below the split moves
// down a line; the paragraphs below it are shaped beforehand, as the editor keeps them.
std::vector<double> shapeAndDrawFloor(
    const OpenWorkspace &book, int editedIndex, std::optional<int> splitAt = std::nullopt)
{
    const MorvaneEditorController &controller = book.controller();
    const VirtualizedDocumentEditor &editor = book.editor();
    const MorvaneBlock &block = controller.blockAt(editedIndex);
    const auto like = BlockLayout::build(
        block, book.screen->project().documentAppearance().typography(), editor.layouts().width());
    const std::optional<QRectF> placed
        = editor.rectOf(QStringLiteral("virtual-block-") + block.id());
    if (!placed)
        qFatal("Абзац, в котором печатали, не на экране");
    const double scale = editor.scale();
    // As the editor widens a block's repaint: room for the spelling wave and the caret.
    QRect area = placed->toAlignedRect().adjusted(-4, -2, 4, 6);
    std::vector<std::unique_ptr<QTextLayout>> below;
    if (splitAt) {
        const PageGeometry geometry = editor.canvasGeometry();
        for (const VirtualizedDocumentEditor::KeyedRect &sheet : editor.paintedElements()) {
            if (!sheet.key.startsWith(QStringLiteral("virtual-page-"))
                || sheet.key.startsWith(QStringLiteral("virtual-page-host-"))
                || !sheet.rect.contains(placed->topLeft()))
                continue;
            const double textBottom
                = sheet.rect.top() + (geometry.marginTop() + geometry.contentHeight()) * scale;
            area.setBottom(int(std::ceil(textBottom)) + 6);
        }
        double y = placed->bottom();
        for (qsizetype i = editedIndex + 1; i < controller.blockCount() && y < area.bottom(); ++i) {
            below.push_back(shaped(controller.blockAt(i), *like));
            y += below.back()->lineCount() * like->lineHeight() * scale;
        }
    }
    QImage frame(
        editor.viewport()->size() * editor.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(editor.devicePixelRatio());
    frame.fill(Qt::white);
    std::vector<double> floor;
    for (int run = 0; run < 200; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<QTextLayout>> edited;
        if (splitAt) {
            edited.push_back(shaped(
                MorvaneBlock::plain(block.id(), block.type(), block.text().left(*splitAt)), *like));
            edited.push_back(shaped(
                MorvaneBlock::plain(block.id(), block.type(), block.text().mid(*splitAt)), *like));
        } else {
            edited.push_back(shaped(block, *like));
        }
        QPainter painter(&frame);
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(area, Qt::white);
        painter.scale(scale, scale);
        QPointF at = placed->topLeft() / scale;
        for (const auto *layouts : { &edited, &below }) {
            for (const auto &layout : *layouts) {
                layout->draw(&painter, at);
                at.ry() += layout->lineCount() * like->lineHeight();
            }
        }
        painter.end();
        benchmark::DoNotOptimize(edited);
        floor.push_back(millisSince(timer));
    }
    return floor;
}

QJsonArray toJson(const std::vector<double> &values)
{
    QJsonArray array;
    for (const double value : values)
        array.append(value);
    return array;
}

int runTypingCase(const QString &file)
{
    OpenWorkspace book(file);
    book.settle(QStringLiteral("дом"));
    book.screen->openSection(QStringLiteral("statistics"));
    idle(500);

    MorvaneEditorController &controller = book.controller();
    VirtualizedDocumentEditor &editor = book.editor();
    for (const VirtualizedDocumentEditor::KeyedRect &element : editor.paintedElements()) {
        if (element.key.startsWith(QStringLiteral("virtual-page-"))
            && !element.key.startsWith(QStringLiteral("virtual-page-host-"))) {
            fprintf(stderr,
                "typing: window %d px, page drawn at %.3f of its size, %d px of it seen\n",
                book.screen->width(), element.rect.width() / editor.canvasGeometry().width(),
                int(std::min(element.rect.right(), double(editor.viewport()->width()))
                    - std::max(element.rect.left(), 0.0)));
            break;
        }
    }
    const int edited = 2;
    const QString id = placeCaretForTyping(controller, editor, edited);
    PaintWatch watch(editor.viewport());
    idle(300);

    std::vector<double> letters;
    std::vector<double> enters;
    constexpr int kEnterAt = 30;
    int keys = 0;
    const double cpuStart = threadMillis();
    for (int sentence = 0; sentence < 2; ++sentence) {
        for (const QChar c : kTyped) {
            letters.push_back(timedKey(watch, keyOf(c), QString(c)));
            ++keys;
            idle(kKeyGapMs);
        }
        idle(kSentencePauseMs);
    }
    // Forty in each process, so that the median of a case stands on 120 of them; more with
    // MORVANE_BENCH_ENTERS, for a profile of Enter alone.
    const int enterCount = std::max(40, qEnvironmentVariableIntValue("MORVANE_BENCH_ENTERS"));
    for (int i = 0; i < enterCount; ++i) {
        controller.selectTextRange(id, kEnterAt, kEnterAt);
        enters.push_back(timedKey(watch, Qt::Key_Return));
        idle(kKeyGapMs);
        // Join the halves again, so that every Enter splits the same paragraph.
        timedKey(watch, Qt::Key_Backspace);
        idle(kKeyGapMs);
        keys += 2;
    }
    const double cpuPerKey = (threadMillis() - cpuStart) / keys;
    // MORVANE_BENCH_SHOT names a picture of the screen as the typing left it, to look at.
    if (const QString shot = qEnvironmentVariable("MORVANE_BENCH_SHOT"); !shot.isEmpty()) {
        idle(500);
        book.screen->grab().save(shot);
    }
    const std::vector<double> floor = shapeAndDrawFloor(book, edited);
    const std::vector<double> enterFloor = shapeAndDrawFloor(book, edited, kEnterAt);

    QJsonObject result;
    result[QStringLiteral("letters")] = toJson(letters);
    result[QStringLiteral("enters")] = toJson(enters);
    result[QStringLiteral("floor")] = toJson(floor);
    result[QStringLiteral("enterFloor")] = toJson(enterFloor);
    result[QStringLiteral("cpuPerKey")] = cpuPerKey;
    result[QStringLiteral("paragraphs")] = double(controller.blockCount());
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
    return 0;
}

int runIdleCase(const QString &file)
{
    double workspacePercent = 0;
    TimerCount timers;
    MorvaneDocument chapter;
    {
        OpenWorkspace book(file);
        book.settle(QStringLiteral("дом"));
        chapter = book.controller().document();
        book.editor().setFocus();
        book.controller().selectTextRange(book.controller().blockAt(0).id(), 10, 10);
        idle(1000);
        qApp->installEventFilter(&timers);
        const double start = threadMillis();
        QElapsedTimer wall;
        wall.start();
        idle(kIdleSeconds * 1000);
        workspacePercent = (threadMillis() - start) / double(wall.elapsed()) * 100;
        qApp->removeEventFilter(&timers);
    }
    // The rival: the page editor alone on the same chapter, its caret blinking.
    double blinkPercent = 0;
    {
        MorvaneEditorController controller(chapter);
        VirtualizedDocumentEditorSettings settings;
        settings.chapterTitle = chapter.title();
        VirtualizedDocumentEditor editor(&controller, settings);
        editor.resize(900, 860);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        controller.selectTextRange(controller.blockAt(0).id(), 10, 10);
        idle(1000);
        const double start = threadMillis();
        QElapsedTimer wall;
        wall.start();
        idle(kIdleSeconds * 1000);
        blinkPercent = (threadMillis() - start) / double(wall.elapsed()) * 100;
    }
    QJsonObject result;
    result[QStringLiteral("workspacePercent")] = workspacePercent;
    result[QStringLiteral("blinkPercent")] = blinkPercent;
    QJsonObject counts;
    for (const auto &[name, count] : timers.counts)
        counts[name] = count;
    result[QStringLiteral("timers")] = counts;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
    return 0;
}

// The longest time the window thread could not turn its event loop: how late a tick due every
// few milliseconds came.
class TurnWatch : public QObject
{
public:
    TurnWatch()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (m_since.isValid())
                longest = std::max(longest, millisSince(m_since) - kTickMs);
            m_since.start();
        });
        m_tick.start();
    }
    double longest = 0;

private:
    static constexpr int kTickMs = 5;
    QTimer m_tick;
    QElapsedTimer m_since;
};

// The number of words the statistics panel shows.
QString statisticsWords(const OpenWorkspace &book)
{
    auto *shown = book.screen->findChild<MorvaneElidedLabel *>(
        QStringLiteral("statistics-tile-words-value"));
    return shown ? shown->text() : QString();
}

// What no pause can avoid: the edited block alone, its mentions scanned for the cast and its
// words counted.
std::vector<double> oneBlockFloor(const MorvaneBlock &block, const QList<BookCharacter> &cast)
{
    CharacterMentionScanner scanner;
    const MorvaneDocument alone(QStringLiteral("open"), QStringLiteral("Глава 1"), { block });
    scanner.build({ { alone.id(), alone } }, cast);
    std::vector<double> floor;
    for (int run = 0; run < 200; ++run) {
        const MorvaneBlock typed = block.withRuns(
            { MorvaneTextRun(block.text() + QStringLiteral(" Аглая%1").arg(run)) });
        const MorvaneDocument edited(alone.id(), alone.title(), { typed });
        QElapsedTimer timer;
        timer.start();
        const CharacterMentionIndex index = scanner.build({ { edited.id(), edited } }, cast);
        const ChapterStatistics counted = ChapterStatistics::fromDocument(edited);
        floor.push_back(millisSince(timer));
        benchmark::DoNotOptimize(counted);
        benchmark::DoNotOptimize(index);
    }
    return floor;
}

constexpr int kPauseWindowMs = 1500;

// With `enter`, the pause follows an Enter in a paragraph in place of a word, and the Backspace
// that joins the halves again gets a pause of its own, not counted.
int runPauseCase(const QString &file, bool enter)
{
    OpenWorkspace book(file);
    book.settle(QStringLiteral("дом"));
    book.screen->openSection(QStringLiteral("statistics"));
    idle(1500);
    MorvaneEditorController &controller = book.controller();
    VirtualizedDocumentEditor &editor = book.editor();
    const int edited = 2;
    const QString id = placeCaretForTyping(controller, editor, edited);
    PaintWatch watch(editor.viewport());
    WorkspaceCharactersService *characters = book.screen->state().section<CharactersSection>()->service();
    const QString aglaya = characters->list().constFirst().id();
    idle(1000);

    // The same stretch of time with nothing typed: the caret's blink and whatever else runs.
    TurnWatch turns;
    double start = threadMillis();
    idle(kPauseWindowMs);
    const double quiet = threadMillis() - start;

    std::vector<double> pauses;
    std::vector<double> longestTurns;
    const QString word = QStringLiteral(" Аглая ");
    for (int round = 0; round < 8; ++round) {
        const qsizetype mentionsBefore = characters->mentionIndex().totalFor(aglaya);
        const QString wordsBefore = statisticsWords(book);
        if (enter) {
            controller.selectTextRange(id, 40, 40);
            timedKey(watch, Qt::Key_Return);
            idle(kKeyGapMs);
        } else {
            for (const QChar c : word) {
                timedKey(watch, keyOf(c), QString(c));
                idle(kKeyGapMs);
            }
        }
        turns.longest = 0;
        start = threadMillis();
        QElapsedTimer wall;
        wall.start();
        idle(kPauseWindowMs);
        if (enter) {
            pauses.push_back(threadMillis() - start - quiet * wall.elapsed() / kPauseWindowMs);
            longestTurns.push_back(turns.longest);
            timedKey(watch, Qt::Key_Backspace);
            idle(kPauseWindowMs);
            continue;
        }
        if (!waitUntil(
                [&] {
                    return characters->mentionIndex().totalFor(aglaya) == mentionsBefore + 1
                        && statisticsWords(book) != wordsBefore;
                },
                20000))
            qFatal("Пауза не обновила упоминания (%d из %d) или статистику (%s)",
                int(characters->mentionIndex().totalFor(aglaya)), int(mentionsBefore + 1),
                qPrintable(statisticsWords(book)));
        pauses.push_back(threadMillis() - start - quiet * wall.elapsed() / kPauseWindowMs);
        longestTurns.push_back(turns.longest);
    }
    const std::vector<double> floor = oneBlockFloor(controller.blockAt(edited), characters->list());

    // The search's two costs of a pause, each beside what it used to be, on this book and its
    // open chapter: the standing query searched again after an edit of one block, against the
    // whole book searched for it; and an edit of blocks taken into the index alone, against the
    // open chapter read into it whole.
    std::vector<double> wholeBook;
    std::vector<double> standing;
    std::vector<double> chapterRead;
    std::vector<double> blocksRead;
    const QString query = book.screen->state().section<SearchSection>()->controller()->query();
    const QString chapterId = controller.document().id();
    for (int i = 0; i < 9; ++i) {
        InMemoryBookSearchIndex index = *book.screen->state().section<SearchSection>()->index();
        index.search(query + QStringLiteral("и"), 1);
        // The copy holds the chapters of its own, and the edited chapter's places by block, as the
        // screen's index does once the author has typed in it.
        const MorvaneBlock &typedIn = controller.blockAt(edited);
        index.replaceBlockText(chapterId, typedIn.id(), typedIn.text());
        QElapsedTimer clock;
        clock.start();
        const BookSearchResult whole = index.search(query, BookSearchController::kResultLimit);
        wholeBook.push_back(clock.nsecsElapsed() / 1e6);
        const MorvaneBlock &block = controller.blockAt(edited);
        const auto previous = [&controller](const QString &blockId) -> std::optional<QString> {
            const qsizetype at = controller.indexOfBlock(blockId);
            if (at < 0)
                return std::nullopt;
            return at == 0 ? QString() : controller.blockAt(at - 1).id();
        };
        clock.restart();
        index.replaceBlocks(chapterId, {}, { { block.id(), block.text() + QString::number(i) } },
            previous);
        blocksRead.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const BookSearchResult again = index.search(query, BookSearchController::kResultLimit);
        standing.push_back(clock.nsecsElapsed() / 1e6);
        if (again.total < whole.total)
            qFatal("Поиск после правки нашёл меньше");
        clock.restart();
        index.replaceChapter(controller.document());
        chapterRead.push_back(clock.nsecsElapsed() / 1e6);
    }

    QJsonObject result;
    result[QStringLiteral("wholeBookSearch")] = toJson(wholeBook);
    result[QStringLiteral("standingSearch")] = toJson(standing);
    result[QStringLiteral("chapterRead")] = toJson(chapterRead);
    result[QStringLiteral("blocksRead")] = toJson(blocksRead);
    result[QStringLiteral("pauses")] = toJson(pauses);
    result[QStringLiteral("longestTurns")] = toJson(longestTurns);
    result[QStringLiteral("floor")] = toJson(floor);
    result[QStringLiteral("quiet")] = quiet;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
    return 0;
}

// ---- The benchmarks, each case in a process of its own ------------------------------------

QJsonObject runChild(const QString &mode, const QString &file)
{
    static QTemporaryDir home;
    // The measuring process types into the book and its autosave writes it back: each process
    // opens a copy of the book as it was made, so that no case or round starts from the text an
    // earlier one left.
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QFileInfo(file).fileName());
    if (!QFile::copy(file, copy))
        qFatal("Книгу не удалось скопировать");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MORVANE_BENCH_CHILD"), mode);
    environment.insert(QStringLiteral("MORVANE_BENCH_BOOK"), copy);
    // The installed dictionary and the application's files go to a folder of the run's own.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("Замер в отдельном процессе не удался");
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

std::vector<double> valuesOf(const QJsonValue &array)
{
    std::vector<double> values;
    for (const QJsonValue &value : array.toArray())
        values.push_back(value.toDouble());
    return values;
}

struct CaseFigures
{
    std::vector<double> letters;
    std::vector<double> enters;
    std::vector<double> floor;
    std::vector<double> enterFloor;
    std::vector<double> cpuPerKey;
    void add(const QJsonObject &result)
    {
        for (auto [to, key] : { std::pair { &letters, "letters" }, std::pair { &enters, "enters" },
                 std::pair { &floor, "floor" }, std::pair { &enterFloor, "enterFloor" } }) {
            const std::vector<double> values = valuesOf(result.value(QLatin1String(key)));
            to->insert(to->end(), values.begin(), values.end());
        }
        cpuPerKey.push_back(result.value(QStringLiteral("cpuPerKey")).toDouble());
    }
};

void BM_KeystrokeInTheWorkspace(benchmark::State &state)
{
    QList<MorvaneDocument> others;
    for (int i = 0; i < kOtherChapters; ++i)
        others.append(
            draftChapter(QStringLiteral("o%1").arg(i), QStringLiteral("Глава %1").arg(i + 2), 80));
    // 80 paragraphs of about 31 words: an ordinary chapter of 2,500 words; beside it a short one
    // of 50 paragraphs and a long one of 5,000.
    const Book ordinary(
        QList { draftChapter(QStringLiteral("open"), QStringLiteral("Глава 1"), 80) } + others);
    const Book short_(
        QList { draftChapter(QStringLiteral("open"), QStringLiteral("Глава 1"), 50) } + others);
    const Book long_(
        QList { draftChapter(QStringLiteral("open"), QStringLiteral("Глава 1"), 5000) } + others);
    // A copy of the long book for trying it by hand; MORVANE_BENCH_KEEP_BOOKS names a folder that
    // receives all three, so that one case can be run alone under a profiler.
    if (const QString keep = qEnvironmentVariable("MORVANE_BENCH_KEEP_BOOK"); !keep.isEmpty())
        QFile::copy(long_.file, keep);
    if (const QString folder = qEnvironmentVariable("MORVANE_BENCH_KEEP_BOOKS"); !folder.isEmpty()) {
        QFile::copy(ordinary.file, folder + QStringLiteral("/2500w.mrv"));
        QFile::copy(short_.file, folder + QStringLiteral("/50p.mrv"));
        QFile::copy(long_.file, folder + QStringLiteral("/5000p.mrv"));
    }
    CaseFigures ordinaryCase;
    CaseFigures shortCase;
    CaseFigures longCase;
    const std::vector<std::pair<const Book *, CaseFigures *>> cases { { &ordinary, &ordinaryCase },
        { &short_, &shortCase }, { &long_, &longCase } };
    for (auto _ : state) {
        // Each case first, in the middle and last once.
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < cases.size(); ++i) {
                const auto &[book, figures] = cases.at((i + size_t(round)) % cases.size());
                figures->add(runChild(QStringLiteral("typing"), book->file));
            }
        }
    }
    std::vector<double> floor;
    std::vector<double> enterFloor;
    for (const CaseFigures *figures : { &ordinaryCase, &shortCase, &longCase }) {
        floor.insert(floor.end(), figures->floor.begin(), figures->floor.end());
        enterFloor.insert(enterFloor.end(), figures->enterFloor.begin(), figures->enterFloor.end());
    }
    const double floorMs = median(floor);
    const double enterFloorMs = median(enterFloor);
    state.counters["floor_shape_and_draw_paragraph_ms"] = floorMs;
    state.counters["floor_enter_shape_halves_and_draw_rest_of_page_ms"] = enterFloorMs;
    for (const auto &[name, figures] : { std::pair { "2500w", &ordinaryCase },
             std::pair { "50p", &shortCase }, std::pair { "5000p", &longCase } }) {
        const std::string suffix(name);
        state.counters["key_" + suffix + "_median_ms"] = median(figures->letters);
        state.counters["key_" + suffix + "_p99_ms"] = percentile(figures->letters, 0.99);
        state.counters["key_" + suffix + "_vs_floor_ratio"] = median(figures->letters) / floorMs;
        state.counters["enter_" + suffix + "_median_ms"] = median(figures->enters);
        state.counters["enter_" + suffix + "_p99_ms"] = percentile(figures->enters, 0.99);
        state.counters["enter_" + suffix + "_vs_floor_ratio"]
            = median(figures->enters) / enterFloorMs;
        state.counters["ui_cpu_per_key_" + suffix + "_ms"] = median(figures->cpuPerKey);
    }
    state.counters["key_5000p_vs_2500w_ratio"]
        = median(longCase.letters) / median(ordinaryCase.letters);
    state.counters["enter_5000p_vs_50p_ratio"] = median(longCase.enters) / median(shortCase.enters);
}

void BM_IdleWorkspaceWithTheNovelOpen(benchmark::State &state)
{
    // The 500,000-word novel, its open chapter a draft with findings and mentions.
    std::mt19937 random(20261213);
    QList<MorvaneDocument> chapters { draftChapter(
        QStringLiteral("open"), QStringLiteral("Глава 1"), 80) };
    for (int i = 1; i < kChapters; ++i)
        chapters.append(makeChapter(i, random));
    const Book novel(chapters);
    QJsonObject result;
    for (auto _ : state)
        result = runChild(QStringLiteral("idle"), novel.file);
    const double workspace = result.value(QStringLiteral("workspacePercent")).toDouble();
    const double blink = result.value(QStringLiteral("blinkPercent")).toDouble();
    state.counters["idle_ui_cpu_percent"] = workspace;
    state.counters["caret_blink_alone_cpu_percent"] = blink;
    state.counters["idle_vs_caret_blink_ratio"] = workspace / std::max(blink, 1e-3);
    const QJsonObject timers = result.value(QStringLiteral("timers")).toObject();
    int wakeUps = 0;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        fprintf(stderr, "idle: %s × %d\n", qPrintable(it.key()), it.value().toInt());
        // A repaint is asked for by a timer's handler in the same wake-up.
        if (!it.key().endsWith(QStringLiteral("(repaint)")))
            wakeUps += it.value().toInt();
    }
    state.counters["idle_timer_wakeups_per_s"] = double(wakeUps) / kIdleSeconds;
}

void pauseInTheNovel(benchmark::State &state, const QString &mode, int openParagraphs)
{
    std::mt19937 random(20261213);
    QList<MorvaneDocument> chapters { draftChapter(
        QStringLiteral("open"), QStringLiteral("Глава 1"), openParagraphs) };
    for (int i = 1; i < kChapters; ++i)
        chapters.append(makeChapter(i, random));
    const Book novel(chapters);
    // A copy of the novel for trying it by hand.
    if (const QString keep = qEnvironmentVariable("MORVANE_BENCH_KEEP_NOVEL"); !keep.isEmpty())
        QFile::copy(novel.file, keep);
    std::vector<double> pauses;
    std::vector<double> turns;
    std::vector<double> floor;
    std::vector<double> wholeBook;
    std::vector<double> standing;
    std::vector<double> chapterRead;
    std::vector<double> blocksRead;
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            const QJsonObject result = runChild(mode, novel.file);
            for (auto [to, key] : { std::pair { &pauses, "pauses" },
                     std::pair { &turns, "longestTurns" }, std::pair { &floor, "floor" },
                     std::pair { &wholeBook, "wholeBookSearch" },
                     std::pair { &standing, "standingSearch" },
                     std::pair { &chapterRead, "chapterRead" },
                     std::pair { &blocksRead, "blocksRead" } }) {
                const std::vector<double> values = valuesOf(result.value(QLatin1String(key)));
                to->insert(to->end(), values.begin(), values.end());
            }
        }
    }
    const double floorMs = median(floor);
    state.counters["pause_ui_cpu_median_ms"] = median(pauses);
    state.counters["pause_ui_cpu_max_ms"] = *std::max_element(pauses.begin(), pauses.end());
    state.counters["pause_longest_turn_ms"] = *std::max_element(turns.begin(), turns.end());
    state.counters["search_standing_query_ms"] = median(standing);
    state.counters["search_whole_book_ms"] = median(wholeBook);
    state.counters["search_standing_vs_whole_book_ratio"] = median(standing) / median(wholeBook);
    state.counters["index_edited_blocks_ms"] = median(blocksRead);
    state.counters["index_open_chapter_whole_ms"] = median(chapterRead);
    state.counters["index_blocks_vs_chapter_ratio"] = median(blocksRead) / median(chapterRead);
    state.counters["floor_one_block_ms"] = floorMs;
    state.counters["pause_vs_one_block_ratio"] = median(pauses) / std::max(floorMs, 1e-4);
    state.counters["longest_turn_vs_one_block_ratio"]
        = *std::max_element(turns.begin(), turns.end()) / std::max(floorMs, 1e-4);
}

void BM_PauseAfterAWordInTheNovel(benchmark::State &state)
{
    pauseInTheNovel(state, QStringLiteral("pause"), 80);
}

// The same novel with its open chapter of 5,000 paragraphs, and an Enter in place of the word.
void BM_PauseAfterEnterInALongChapterOfTheNovel(benchmark::State &state)
{
    pauseInTheNovel(state, QStringLiteral("pause-enter"), 5000);
}

} // namespace

BENCHMARK(BM_PauseAfterAWordInTheNovel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseAfterEnterInALongChapterOfTheNovel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeInTheWorkspace)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWorkspaceWithTheNovelOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const QString child = qEnvironmentVariable("MORVANE_BENCH_CHILD");
    if (child.isEmpty())
        return bench::runWidgetBenchmarks(argc, argv);
    return bench::runWidgetChild(argc, argv, [&] {
        const QString file = qEnvironmentVariable("MORVANE_BENCH_BOOK");
        if (child == QStringLiteral("pause") || child == QStringLiteral("pause-enter"))
            return runPauseCase(file, child == QStringLiteral("pause-enter"));
        return child == QStringLiteral("idle") ? runIdleCase(file) : runTypingCase(file);
    });
}
