// Typing in the assembled program, on X11: each case starts the program as main() starts it, with
// the book it reopens (the main window, its title bar and menus, the workspace with every per-book
// service attached: spelling on the real Russian dictionary, whole-book search with a query
// standing, the statistics section open, change marks, characters with their mentions
// highlighted, notes), in a process of its own on a private Xvfb with Qt's default transport.
// Keys are sent as the window system sends them (shortcut override, press, release) at an author's
// pace, into a paragraph in the middle of the screen of the open chapter: two sentences letter by
// letter, then Enter in the paragraph and the Backspace that joins it again, then a letter and the
// Backspace that erases it. Each key is timed from the press to the end of the frame that drew the
// editor (…_ms), and until the window thread has also run what the key posted for after that
// frame (…_busy_ms: the keys come 100 ms apart, and a key sent sooner would wait for that work;
// the rest of a long block laid out a few lines a turn after the frame counts to its end);
// the area the frame drew is kept: on the editor's viewport and over the whole window.
//
// The floors, in the same process and run, typed the same way into the same paragraph: a bare
// QPlainTextEdit and a QTextEdit holding the whole book, each in a window of the program's size,
// the text column as wide as the page's and in the manuscript's typeface at the size the page is
// drawn at. Half of the processes type into the program first and half into the floors first (the
// program's window open behind them). Books of 500,000 words (200 chapters) and of 3,000,000
// (1,200 chapters); each figure is printed as the program's median over the floor's (…_ratio), and
// the 90th percentile of each key's time beside it (…_p90_ms, …_p90_vs_plain_ratio): the slow keys
// an author notices.
//
// Beside it, the book lying open and untouched for 30 s (MORVANE_TYPING_BENCH_IDLE_S): the
// process's processor time and its threads' wake-ups, against a bare QPlainTextEdit holding the
// same book with only its caret blinking, each in a process of its own on the same X server.
//
// And the pause after a word: in the 500,000-word book, with the statistics section open and a
// character whose name is typed, a word goes in and the typing stops; the window thread's
// processor time from the last key until the pause has brought the mentions, the statistics, the
// search and the spelling up to date (and its longest turn of the event loop meanwhile), less the
// same stretch with nothing typed, against the floor of counting that one block alone: its
// mentions scanned and its words counted. And the same after an Enter in a paragraph of an open
// chapter of 5,000 paragraphs, where whatever reads the chapter whole shows.
//
// For the figures (on a quiet machine; bench/run runs them with the rest):
//   taskset -c 0-3 build/bench/workspace_typing_bench --benchmark_counters_tabular=true
// MORVANE_TYPING_BENCH_ROUNDS (3) sets the processes of each book; --benchmark_filter=Typing
// keeps the typing alone. MORVANE_BENCH_PAINTS=1 prints every widget each key's frame drew.
// MORVANE_TYPING_BENCH_PROSE=shuffled makes the 5,000-word paragraph of prose that does not cycle
// (see longParagraph).
#include "morvane_program.h"

#include "app/app_router.h"
#include "app/morvane_app.h"
#include "core/base/worker_pools.h"
#include "core/ui/morvane_elided_label.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/domain/character_mention.h"
#include "features/characters/presentation/characters_section.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/block_layout.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/search/presentation/search_section.h"
#include "features/statistics/domain/manuscript_statistics.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/presentation/spelling_section.h"
#include "features/text_analysis/presentation/text_analysis_host.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/author_database.h"
#include "support/book_section_of.h"
#include "support/median_millis.h"
#include "support/novel_book.h"
#include "support/private_x_server.h"
#include "support/russian_prose.h"
#include "support/thread_wakeups.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

// An author's pace: a key every tenth of a second within a sentence, a pause after it.
constexpr int kKeyGapMs = 100;
constexpr int kSentencePauseMs = 700;
constexpr int kEnterRounds = 20;
constexpr int kEnterAt = 30;

// Where in the paragraph the letters go: on its first line, at the 40th character, as an author
// adds a word near a paragraph's start; MORVANE_TYPING_BENCH_AT=middle puts them halfway through
// it, where the lines above are kept and only those below can move, to compare the two.
int lettersAt(qsizetype paragraphLength)
{
    if (qEnvironmentVariable("MORVANE_TYPING_BENCH_AT") == QLatin1String("middle"))
        return int(paragraphLength / 2);
    return int(std::min<qsizetype>(40, paragraphLength));
}

const QString kTyped
    = QStringLiteral("Потом он сказал, что всё это было напрасно, и ушёл не прощаясь. ");

double threadMillis()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) * 1e-6;
}

double processMillis()
{
    timespec time {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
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

QJsonArray toJson(const std::vector<double> &values)
{
    QJsonArray array;
    for (const double value : values)
        array.append(value);
    return array;
}

std::vector<double> valuesOf(const QJsonValue &array)
{
    std::vector<double> values;
    for (const QJsonValue &value : array.toArray())
        values.push_back(value.toDouble());
    return values;
}

int printResult(const QJsonObject &result)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
    return 0;
}

// ---- The books ------------------------------------------------------------------------------

// A chapter of draft prose (two misspelt words and a character's name in every tenth paragraph)
// under its own ids.
MorvaneDocument draftChapter(const QString &id, const QString &title, int paragraphs)
{
    const MorvaneDocument draft = novelChapter(paragraphs, 10);
    QList<MorvaneBlock> blocks;
    for (const MorvaneBlock &block : draft.blocks())
        blocks.append(MorvaneBlock(id + u'-' + block.id(), block.type(), block.runs()));
    return MorvaneDocument(id, title, blocks);
}

// A paragraph of `words` words of the novel's prose, a stress mark on one word in its middle.
// The novel's paragraphs repeat a score of sentences in turn, and so does this one: a key that
// moves one line's break moves the breaks of the paragraph's every line below, for the lines of
// a text cycling through the same sentences seldom fall back in step. MORVANE_TYPING_BENCH_PROSE=shuffled takes the
// paragraphs in a shuffled order, as prose that does not cycle, where the breaks a key moved
// come back in step a few lines down.
QString longParagraph(int words)
{
    QStringList taken;
    QList<MorvaneBlock> blocks = novelChapter(800).blocks();
    if (qEnvironmentVariable("MORVANE_TYPING_BENCH_PROSE") == QLatin1String("shuffled"))
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    for (const MorvaneBlock &block : std::as_const(blocks)) {
        for (const QString &word : block.text().split(u' ', Qt::SkipEmptyParts)) {
            if (taken.size() == words)
                break;
            taken.append(word);
        }
    }
    taken[taken.size() / 2] = QStringLiteral("за\u0301мок");
    return taken.join(u' ');
}

// The novel of `chapters` chapters of 2,500 words, its first (the open one) a draft of
// `openParagraphs` paragraphs, the first of them `longWords` words long where asked; beside its
// file, its text for the floors, a paragraph a line.
struct TypingBook
{
    std::unique_ptr<Book> book;
    QString text;

    TypingBook(int chapters, int openParagraphs, int longWords = 0)
    {
        std::mt19937 random(20261213);
        MorvaneDocument open
            = draftChapter(QStringLiteral("open"), QStringLiteral("Глава 1"), openParagraphs);
        if (longWords > 0) {
            QList<MorvaneBlock> blocks = open.blocks();
            blocks[0] = MorvaneBlock(blocks[0].id(), blocks[0].type(),
                { MorvaneTextRun(longParagraph(longWords)) });
            open = MorvaneDocument(open.id(), open.title(), blocks);
        }
        QList<MorvaneDocument> list { open };
        for (int i = 1; i < chapters; ++i)
            list.append(makeChapter(i, random));
        book = std::make_unique<Book>(list);
        QStringList paragraphs;
        for (const MorvaneDocument &chapter : std::as_const(list)) {
            for (const MorvaneBlock &block : chapter.blocks())
                paragraphs.append(block.text());
        }
        text = book->folder.filePath(QStringLiteral("book.txt"));
        QFile file(text);
        if (!file.open(QIODevice::WriteOnly) || file.write(paragraphs.join(u'\n').toUtf8()) < 0)
            qFatal("Текст книги не записан");
    }
};

// ---- The measuring process ------------------------------------------------------------------

QString bookText()
{
    QFile file(qEnvironmentVariable("MORVANE_BENCH_TEXT"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Нет текста книги");
    return QString::fromUtf8(file.readAll());
}

// The program as main() makes it, started with the book it reopens, once the author can type in
// it.
struct OpenWorkspace
{
    std::unique_ptr<MorvaneProgram> program;
    WorkspaceScreen *screen = nullptr;

    explicit OpenWorkspace(const QString &file)
    {
        prepareUserDatabase(file, true);
        program = std::make_unique<MorvaneProgram>();
        const auto typeable = [this] {
            MorvaneApp *app = program->app();
            screen = app ? qobject_cast<WorkspaceScreen *>(app->router().currentPage()) : nullptr;
            const QWidget *focus = QApplication::focusWidget();
            return screen && screen->isRevealed() && screen->pageEditor() && focus
                && (focus == screen->pageEditor() || screen->pageEditor()->isAncestorOf(focus));
        };
        if (!waitUntil(typeable))
            qFatal("Книга не открылась");
    }

    MorvaneEditorController &controller() const
    {
        return *screen->state().bookSession()->documentController();
    }
    VirtualizedDocumentEditor &editor() const { return *screen->pageEditor(); }

    // Every service has done what opening the book started: the chapter checked, the book
    // indexed, the cast's mentions marked, and the workers quiet.
    void settle(const QString &query)
    {
        auto *characters = test::section<CharactersSection>(screen->state())->service();
        await(characters->create(QStringLiteral("Аглая"), std::nullopt, std::nullopt));
        await(characters->create(QStringLiteral("Карамазов"), std::nullopt, std::nullopt));
        test::section<SearchSection>(screen->state())->controller()->setQuery(query);
        const bool settled = waitUntil([&] {
            TextAnalysisController *spelling
                = test::section<SpellingSection>(screen->state())->host()
                ? test::section<SpellingSection>(screen->state())->host()->controller()
                : nullptr;
            bool mentions = false;
            bool findings = false;
            for (const DocumentTextHighlight &highlight : controller().transientHighlights()) {
                mentions = mentions || highlight.kind() == QStringLiteral("character");
                findings = findings || highlight.kind() == TextAnalysisController::kHighlightKind;
            }
            return spelling && spelling->isSettled() && mentions && findings
                && !test::section<SearchSection>(screen->state())->controller()->isLoading()
                && test::section<SearchSection>(screen->state())->controller()->result().total > 0;
        });
        if (!settled)
            qFatal("Службы книги не успокоились");
        // The work the open left for later (the history's counts, the index) has ended: the other
        // threads used less than a tenth of a core over half a second.
        for (int i = 0; i < 240; ++i) {
            const double before = processMillis() - threadMillis();
            idle(500);
            if (processMillis() - threadMillis() - before < 50)
                break;
        }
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

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

// What a key's frame drew: the paint events of the editor's window, on its viewport and over the
// whole window, and whether the viewport has drawn.
class FrameRecord : public QObject
{
public:
    explicit FrameRecord(QWidget *viewport)
        : m_viewport(viewport)
    {
        qApp->installEventFilter(this);
    }
    ~FrameRecord() override { qApp->removeEventFilter(this); }
    void reset()
    {
        timer.start();
        frameMs = -1;
        painted = false;
        viewport = QRegion();
        window = QRegion();
    }
    bool painted = false;
    // From the key's press: to the end of the frame that drew the viewport.
    QElapsedTimer timer;
    double frameMs = -1;
    QRegion viewport;
    QRegion window;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // The window's update request paints its dirty widgets and puts the frame on the screen
        // in one event: handled here, so that the moment the frame holding the viewport went out
        // is known, not only when the work the key posted for later had run too.
        if (event->type() == QEvent::UpdateRequest && receiver == m_viewport->window() && !m_inFrame
            && timer.isValid()) {
            m_inFrame = true;
            QCoreApplication::sendEvent(receiver, event);
            m_inFrame = false;
            if (painted && frameMs < 0)
                frameMs = millisSince(timer);
            return true;
        }
        if (event->type() != QEvent::Paint || !receiver->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(receiver);
        if (widget->window() != m_viewport->window())
            return false;
        const QRegion region = static_cast<QPaintEvent *>(event)->region();
        window += region.translated(widget->mapTo(widget->window(), QPoint()));
        if (m_trace) {
            const QRect box = region.boundingRect();
            std::fprintf(stderr, "  painted %s \"%s\": %lld px in %d,%d %d×%d\n",
                widget->metaObject()->className(), qPrintable(widget->objectName()), areaOf(region),
                box.x(), box.y(), box.width(), box.height());
        }
        if (widget == m_viewport) {
            painted = true;
            viewport += region;
        }
        return false;
    }

private:
    QWidget *m_viewport;
    bool m_inFrame = false;
    const bool m_trace = qEnvironmentVariableIsSet("MORVANE_BENCH_PAINTS");
};

struct KeyFigures
{
    std::vector<double> ms;
    // From the press until the window thread has handled what the key posted.
    std::vector<double> busyMs;
    std::vector<double> viewportPx;
    std::vector<double> windowPx;
    QJsonObject toJson() const
    {
        return { { "ms", ::toJson(ms) }, { "busy_ms", ::toJson(busyMs) },
            { "viewport_px", ::toJson(viewportPx) },
            { "window_px", ::toJson(windowPx) } };
    }
};

// An editor to type into: its viewport, and how the caret goes to an offset of the paragraph
// typed in.
struct TypingTarget
{
    QWidget *viewport = nullptr;
    std::function<void(int offset)> placeCaret;
    // Whether the editor is still at work on what the key left for the turns after its frame
    // (the rest of a long block laid out a few lines a turn).
    std::function<bool()> working;
};

// The author's keys into `target`, each timed from the press to the viewport drawn, with the
// rest of that frame.
QJsonObject typeInto(const TypingTarget &target, const char *name, int letterAt)
{
    FrameRecord frames(target.viewport);
    const bool trace = qEnvironmentVariableIsSet("MORVANE_BENCH_PAINTS");
    const auto timed = [&](KeyFigures &into, Qt::Key key, const QString &text = QString()) {
        if (trace)
            std::fprintf(stderr, "%s: key %s\n", name,
                qPrintable(text.isEmpty() ? QKeySequence(key).toString() : text));
        frames.reset();
        pressKey(key, text);
        while (frames.frameMs < 0)
            QCoreApplication::processEvents(
                QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        into.ms.push_back(frames.frameMs);
        // What the key left for after its frame, posted to run at once, runs before the next
        // key is taken: its time is the key's too, as the window thread is not free before.
        QCoreApplication::processEvents();
        if (target.working && target.working()) {
            while (target.working())
                QCoreApplication::processEvents(
                    QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            // And what its last turn posted (the pages told).
            QCoreApplication::processEvents();
        }
        into.busyMs.push_back(millisSince(frames.timer));
        into.viewportPx.push_back(double(areaOf(frames.viewport)));
        into.windowPx.push_back(double(areaOf(frames.window)));
        idle(kKeyGapMs);
    };
    KeyFigures letters;
    KeyFigures enters;
    KeyFigures joins;
    KeyFigures erasures;
    target.placeCaret(letterAt);
    idle(500);
    for (int sentence = 0; sentence < 2; ++sentence) {
        for (const QChar c : kTyped)
            timed(letters, keyOf(c), QString(c));
        idle(kSentencePauseMs);
    }
    for (int i = 0; i < kEnterRounds; ++i) {
        target.placeCaret(kEnterAt);
        idle(kKeyGapMs);
        timed(enters, Qt::Key_Return);
        timed(joins, Qt::Key_Backspace);
        timed(letters, Qt::Key(0x42F), QStringLiteral("я"));
        timed(erasures, Qt::Key_Backspace);
    }
    return { { "letter", letters.toJson() }, { "enter", enters.toJson() },
        { "join", joins.toJson() }, { "erase", erasures.toJson() } };
}

// The paragraph of the open chapter nearest the middle of the page editor's viewport.
int middleParagraph(const OpenWorkspace &book)
{
    const VirtualizedDocumentEditor &editor = book.editor();
    const double middle = editor.viewport()->height() / 2.0;
    int best = 0;
    double nearest = 1e9;
    for (int i = 0; i < book.controller().blockCount(); ++i) {
        const auto rect
            = editor.rectOf(QStringLiteral("virtual-block-") + book.controller().blockAt(i).id());
        if (rect && std::abs(rect->center().y() - middle) < nearest) {
            nearest = std::abs(rect->center().y() - middle);
            best = i;
        }
        if (rect && rect->top() > editor.viewport()->height())
            break;
    }
    return best;
}

// A floor: a plain editor holding the book, its text column and typeface those of the program's
// page as drawn, in a window of the program's size where the program's window is.
template <typename Editor> struct FloorWindow
{
    QWidget window;
    Editor *editor = new Editor;

    FloorWindow(const QString &text, const OpenWorkspace &book, int paragraph)
    {
        const VirtualizedDocumentEditor &pages = book.editor();
        const MorvaneBlock &block = book.controller().blockAt(paragraph);
        const auto layout = BlockLayout::build(block,
            book.screen->project().documentAppearance().typography(), pages.layouts().width());
        QFont font = layout->font();
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * pages.scale()));
        else
            font.setPointSizeF(font.pointSizeF() * pages.scale());
        const QRectF placed = *pages.rectOf(QStringLiteral("virtual-block-") + block.id());
        const QRectF sheet = *pages.rectOf(
            QStringLiteral("virtual-page-%1").arg(pages.canvasSlots().slotsBefore()));
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        row->addWidget(editor);
        row->addStretch();
        editor->setFont(font);
        editor->setFrameShape(QFrame::NoFrame);
        editor->setFixedWidth(qRound(sheet.width()));
        editor->document()->setDocumentMargin(std::max(0.0, placed.left() - sheet.left()));
        editor->setPlainText(text);
        window.setGeometry(book.program->window().geometry());
        window.show();
        window.activateWindow();
        editor->setFocus();
        // Laid out to its end, as the program's pages are planned before the author types.
        editor->document()->documentLayout()->blockBoundingRect(editor->document()->lastBlock());
        if (!waitUntil([this] { return QApplication::focusWidget() == editor; }, 10000))
            qFatal("Простой редактор не получил клавиатуру");
    }
    TypingTarget target(int paragraph)
    {
        return { editor->viewport(), [this, paragraph](int offset) {
                    QTextCursor cursor(editor->document()->findBlockByNumber(paragraph));
                    cursor.setPosition(cursor.block().position() + offset);
                    editor->setTextCursor(cursor);
                    centre();
                }, {} };
    }
    void centre()
    {
        const QRect caret = editor->cursorRect();
        QScrollBar *bar = editor->verticalScrollBar();
        if constexpr (std::is_same_v<Editor, QPlainTextEdit>)
            editor->centerCursor();
        else
            bar->setValue(bar->value() + caret.center().y() - editor->viewport()->height() / 2);
    }
};

int runTypingCase(const QString &file)
{
    const QString text = bookText();
    OpenWorkspace book(file);
    book.settle(QStringLiteral("дом"));
    book.screen->openSection(QStringLiteral("statistics"));
    idle(1000);
    const int paragraph = middleParagraph(book);
    const QString id = book.controller().blockAt(paragraph).id();
    const int letterAt = lettersAt(book.controller().blockAt(paragraph).length());
    std::fprintf(stderr, "letters typed at %d of the paragraph's %lld characters\n", letterAt,
        qlonglong(book.controller().blockAt(paragraph).length()));
    const auto typeIntoProgram = [&] {
        book.program->window().activateWindow();
        book.editor().setFocus();
        if (!waitUntil([&] { return QApplication::focusWidget() == &book.editor(); }, 10000))
            qFatal("Редактор не получил клавиатуру");
        return typeInto(
            { book.editor().viewport(),
                [&](int offset) { book.controller().selectTextRange(id, offset, offset); },
                [&] { return book.editor().layingOut(); } },
            "program", letterAt);
    };
    const auto typeIntoFloors = [&] {
        QJsonObject floors;
        {
            FloorWindow<QPlainTextEdit> plain(text, book, paragraph);
            floors[QStringLiteral("plain")] = typeInto(plain.target(paragraph), "plain", letterAt);
        }
        {
            FloorWindow<QTextEdit> rich(text, book, paragraph);
            floors[QStringLiteral("rich")] = typeInto(rich.target(paragraph), "rich", letterAt);
        }
        idle(500);
        return floors;
    };
    QJsonObject result;
    if (qEnvironmentVariable("MORVANE_BENCH_ORDER") == QLatin1String("floors-first")) {
        result = typeIntoFloors();
        result[QStringLiteral("program")] = typeIntoProgram();
    } else {
        const QJsonObject program = typeIntoProgram();
        result = typeIntoFloors();
        result[QStringLiteral("program")] = program;
    }
    return printResult(result);
}

// ---- Idle -----------------------------------------------------------------------------------

// The process's processor time and its threads' wake-ups, a second, over the idle stretch.
QJsonObject idleFigures()
{
    const int seconds = qEnvironmentVariableIntValue("MORVANE_TYPING_BENCH_IDLE_S") > 0
        ? qEnvironmentVariableIntValue("MORVANE_TYPING_BENCH_IDLE_S")
        : 30;
    const Wakeups before = wakeupsSoFar();
    const double cpu = processMillis();
    const double windowCpu = threadMillis();
    QElapsedTimer wall;
    wall.start();
    idle(seconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000;
    const Wakeups after = wakeupsSoFar();
    // A thread that ended meanwhile (an idle worker expiring) leaves the count; one that came
    // counts whole.
    qint64 woken = 0;
    for (const auto &[thread, count] : after.threads) {
        const auto it = before.threads.find(thread);
        const qint64 since = count - (it == before.threads.end() ? 0 : it->second);
        woken += since;
        if (since > 0 && qEnvironmentVariableIsSet("MORVANE_BENCH_PAINTS"))
            std::fprintf(stderr, "idle wake-ups %6lld %s\n", since, qPrintable(thread));
    }
    for (const auto &[thread, count] : before.threads) {
        if (!after.threads.count(thread) && qEnvironmentVariableIsSet("MORVANE_BENCH_PAINTS"))
            std::fprintf(stderr, "idle: thread ended %s\n", qPrintable(thread));
    }
    return { { "cpu_ms_per_s", (processMillis() - cpu) / elapsed },
        { "window_cpu_ms_per_s", (threadMillis() - windowCpu) / elapsed },
        // The wake-up that ends the wait is the benchmark's.
        { "wakeups_per_s", double(woken - 1) / elapsed },
        { "window_wakeups_per_s", double(after.window - before.window - 1) / elapsed } };
}

int runIdleCase(const QString &file)
{
    OpenWorkspace book(file);
    book.settle(QStringLiteral("дом"));
    const int paragraph = middleParagraph(book);
    book.controller().selectTextRange(book.controller().blockAt(paragraph).id(), 10, 10);
    idle(1000);
    return printResult(idleFigures());
}

// The rival: a bare QPlainTextEdit holding the same book, its caret blinking in it.
int runIdlePlainCase()
{
    QPlainTextEdit editor;
    editor.setPlainText(bookText());
    editor.resize(1440, 900);
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    if (!waitUntil([&] { return QApplication::focusWidget() == &editor; }, 10000))
        qFatal("Простой редактор не получил клавиатуру");
    idle(1000);
    return printResult(idleFigures());
}

// ---- The pause after a word -----------------------------------------------------------------

// True once the viewport has drawn.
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
    WorkspaceCharactersService *characters
        = test::section<CharactersSection>(book.screen->state())->service();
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

    // The search's two costs of a pause on this book and its open chapter, each beside the work
    // it spares: the standing query searched again after an edit of one block, against the whole
    // book searched for it; and an edit of blocks taken into the index alone, against the open
    // chapter read into it whole.
    std::vector<double> wholeBook;
    std::vector<double> standing;
    std::vector<double> chapterRead;
    std::vector<double> blocksRead;
    const QString query = test::section<SearchSection>(book.screen->state())->controller()->query();
    const QString chapterId = controller.document().id();
    for (int i = 0; i < 9; ++i) {
        InMemoryBookSearchIndex index
            = *test::section<SearchSection>(book.screen->state())->index();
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
        index.replaceBlocks(
            chapterId, {}, { { block.id(), block.text() + QString::number(i) } }, previous);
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

PrivateXServer &xServer()
{
    static PrivateXServer server;
    return server;
}

QJsonObject runChild(
    const QString &mode, const QString &file, const QString &text, const QString &order = QString())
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
    environment.insert(QStringLiteral("MORVANE_BENCH_TEXT"), text);
    environment.insert(QStringLiteral("MORVANE_BENCH_ORDER"), order);
    // The installed dictionary and the application's files go to a folder of the run's own.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    xServer().apply(environment);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("Замер в отдельном процессе не удался");
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

int rounds()
{
    const int asked = qEnvironmentVariableIntValue("MORVANE_TYPING_BENCH_ROUNDS");
    return asked > 0 ? asked : 3;
}

void typingInTheBook(benchmark::State &state, int chapters, int longWords = 0)
{
    const TypingBook book(chapters, 80, longWords);
    // MORVANE_BENCH_KEEP_BOOKS names a folder that receives the book and its text, so that one
    // measuring process can be run alone (under a profiler, say) with MORVANE_BENCH_CHILD=typing,
    // MORVANE_BENCH_BOOK and MORVANE_BENCH_TEXT.
    if (const QString folder = qEnvironmentVariable("MORVANE_BENCH_KEEP_BOOKS");
        !folder.isEmpty()) {
        QFile::copy(book.book->file, folder + QStringLiteral("/%1.mrv").arg(chapters));
        QFile::copy(book.text, folder + QStringLiteral("/%1.txt").arg(chapters));
    }
    // Per editor and key, every round's keys together.
    std::map<QString, std::map<QString, std::map<QString, std::vector<double>>>> figures;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            const QJsonObject result = runChild(QStringLiteral("typing"), book.book->file,
                book.text, round % 2 ? QStringLiteral("floors-first") : QString());
            for (const QString &editor :
                { QStringLiteral("program"), QStringLiteral("plain"), QStringLiteral("rich") }) {
                const QJsonObject keys = result.value(editor).toObject();
                for (auto key = keys.begin(); key != keys.end(); ++key) {
                    const QJsonObject measured = key.value().toObject();
                    for (auto figure = measured.begin(); figure != measured.end(); ++figure) {
                        std::vector<double> &to = figures[editor][key.key()][figure.key()];
                        const std::vector<double> values = valuesOf(figure.value());
                        to.insert(to.end(), values.begin(), values.end());
                    }
                }
            }
        }
    }
    for (const char *key : { "letter", "enter", "join", "erase" }) {
        const auto of = [&](const char *editor, const char *figure) {
            return median(
                figures[QLatin1String(editor)][QLatin1String(key)][QLatin1String(figure)]);
        };
        // The slow tail: the key that an author notices a frame late.
        const auto tailOf = [&](const char *editor) {
            return percentile(
                figures[QLatin1String(editor)][QLatin1String(key)][QStringLiteral("ms")], 0.9);
        };
        const std::string name = std::string(key == std::string("join") ? "backspace_join"
                : key == std::string("erase")                           ? "backspace_letter"
                                                                        : key);
        state.counters[name + "_ms"] = of("program", "ms");
        state.counters[name + "_plain_ms"] = of("plain", "ms");
        state.counters[name + "_rich_ms"] = of("rich", "ms");
        state.counters[name + "_vs_plain_ratio"] = of("program", "ms") / of("plain", "ms");
        state.counters[name + "_vs_rich_ratio"] = of("program", "ms") / of("rich", "ms");
        state.counters[name + "_p90_ms"] = tailOf("program");
        state.counters[name + "_plain_p90_ms"] = tailOf("plain");
        state.counters[name + "_rich_p90_ms"] = tailOf("rich");
        state.counters[name + "_p90_vs_plain_ratio"] = tailOf("program") / tailOf("plain");
        state.counters[name + "_p90_vs_rich_ratio"] = tailOf("program") / tailOf("rich");
        state.counters[name + "_busy_ms"] = of("program", "busy_ms");
        state.counters[name + "_busy_vs_plain_ratio"]
            = of("program", "busy_ms") / of("plain", "busy_ms");
        state.counters[name + "_px"] = of("program", "viewport_px");
        state.counters[name + "_window_px"] = of("program", "window_px");
        state.counters[name + "_plain_px"] = of("plain", "viewport_px");
    }
}

void BM_TypingIn500kWords(benchmark::State &state)
{
    typingInTheBook(state, kChapters);
}

void BM_TypingIn3MWords(benchmark::State &state)
{
    typingInTheBook(state, 6 * kChapters);
}

// The same keys in a paragraph of 5,000 words (a stress mark in it) opening the chapter, in the
// 500,000-word book: the text a key lays out again, and what it draws, against the floors'.
void BM_TypingInAParagraphOf5000Words(benchmark::State &state)
{
    typingInTheBook(state, kChapters, 5000);
}

void BM_IdleWithTheNovelOpen(benchmark::State &state)
{
    const TypingBook book(kChapters, 80);
    std::map<QString, std::vector<double>> program;
    std::map<QString, std::vector<double>> plain;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool ours = (turn + round) % 2 == 0;
                const QJsonObject result
                    = runChild(ours ? QStringLiteral("idle") : QStringLiteral("idle-plain"),
                        book.book->file, book.text);
                for (auto it = result.begin(); it != result.end(); ++it)
                    (ours ? program : plain)[it.key()].push_back(it.value().toDouble());
            }
        }
    }
    for (const char *figure :
        { "cpu_ms_per_s", "window_cpu_ms_per_s", "wakeups_per_s", "window_wakeups_per_s" }) {
        const std::string name(figure);
        const double ours = median(program[QLatin1String(figure)]);
        const double rival = median(plain[QLatin1String(figure)]);
        state.counters["idle_" + name] = ours;
        state.counters["idle_plain_" + name] = rival;
        state.counters["idle_" + name + "_vs_plain_ratio"] = ours / std::max(rival, 1e-3);
    }
}

void pauseInTheNovel(benchmark::State &state, const QString &mode, int openParagraphs)
{
    const TypingBook novel(kChapters, openParagraphs);
    // A copy of the novel for trying it by hand.
    if (const QString keep = qEnvironmentVariable("MORVANE_BENCH_KEEP_NOVEL"); !keep.isEmpty())
        QFile::copy(novel.book->file, keep);
    std::vector<double> pauses;
    std::vector<double> turns;
    std::vector<double> floor;
    std::vector<double> wholeBook;
    std::vector<double> standing;
    std::vector<double> chapterRead;
    std::vector<double> blocksRead;
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            const QJsonObject result = runChild(mode, novel.book->file, novel.text);
            for (auto [to, key] :
                { std::pair { &pauses, "pauses" }, std::pair { &turns, "longestTurns" },
                    std::pair { &floor, "floor" }, std::pair { &wholeBook, "wholeBookSearch" },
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

BENCHMARK(BM_TypingIn500kWords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingIn3MWords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingInAParagraphOf5000Words)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWithTheNovelOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseAfterAWordInTheNovel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseAfterEnterInALongChapterOfTheNovel)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const QString child = qEnvironmentVariable("MORVANE_BENCH_CHILD");
    if (child.isEmpty())
        return bench::runWidgetBenchmarks(argc, argv);
    if (child == QLatin1String("idle-plain"))
        return bench::runWidgetChild(argc, argv, [] { return runIdlePlainCase(); });
    // The program's own process settings and application, made as main() makes them.
    setUpMorvaneProcess();
    QApplication application(argc, argv);
    const auto workersStopped = qScopeGuard(&stopAllWorkers);
    setUpMorvaneApplication(application);
    const QString file = qEnvironmentVariable("MORVANE_BENCH_BOOK");
    if (child == QLatin1String("pause") || child == QLatin1String("pause-enter"))
        return runPauseCase(file, child == QLatin1String("pause-enter"));
    return child == QLatin1String("idle") ? runIdleCase(file) : runTypingCase(file);
}
