// The page editor holds whole only the layouts of the blocks it used last and makes the others
// again when they are drawn, hit or moved through; a frame of the whole screen lets go of those it
// did not draw past a smaller budget. Seeded sessions of scrolling, clicks, typing, Enter, line
// breaks, caret keys and other columns are played on an editor that lets every layout go as soon
// as another is used, on one that holds every layout until a frame lets go of all it did not
// draw, and on one that holds them all: what they draw, where a point lands, where a caret
// stands and what the keys do to the chapter must be the same, on a screen of every ratio; and
// the window, drawn a key's lines or a caret's place at a time, shows what a whole frame draws.
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/block_layout_cache.h"
#include "page_editor_fixtures.h"
#include "support/screen_ratio.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <random>

using namespace morvane;
using namespace morvane::test;

namespace {

VirtualizedDocumentEditorSettings holding(
    qsizetype characters, const PageGeometry &geometry, qsizetype shaped = -1)
{
    VirtualizedDocumentEditorSettings settings = settingsFor(geometry);
    settings.heldLayoutCharacters = characters;
    settings.usedLayoutCharacters = shaped < 0 ? characters : shaped;
    return settings;
}

// A chapter with a paragraph longer than a page and one with hard line breaks in it.
MorvaneDocument chapterToPlay()
{
    QList<MorvaneBlock> blocks = proseChapter(40).blocks();
    blocks[5] = MorvaneBlock::plain(
        blocks[5].id(), MorvaneBlockType::paragraph, prose(30, 5));
    blocks[9] = MorvaneBlock::plain(blocks[9].id(), MorvaneBlockType::paragraph,
        prose(2, 9) + u'\n' + prose(1, 10) + u'\n' + u'\n' + prose(2, 11));
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"), blocks);
}

// The three editors side by side in one window, the keyboard on a field beside them, so that
// none draws a blinking caret.
struct Pair
{
    explicit Pair(const MorvaneDocument &chapter)
        : letting(chapter)
        , lettingUsed(chapter)
        , holdingAll(chapter)
        , lettingGo(new VirtualizedDocumentEditor(&letting, holding(1, smallPage())))
        , lettingUsedGo(new VirtualizedDocumentEditor(
              &lettingUsed, holding(BlockLayoutCache::kHoldAll, smallPage(), 1)))
        , holdingEvery(new VirtualizedDocumentEditor(
              &holdingAll, holding(BlockLayoutCache::kHoldAll, smallPage())))
    {
        auto *row = new QHBoxLayout(&window);
        for (VirtualizedDocumentEditor *editor : all()) {
            row->addWidget(editor);
            editor->setFixedSize(620, 520);
        }
        row->addWidget(keyboard);
        window.show();
        keyboard->setFocus();
    }
    QList<VirtualizedDocumentEditor *> all() const
    {
        return { lettingGo, lettingUsedGo, holdingEvery };
    }
    MorvaneEditorController &controllerOf(VirtualizedDocumentEditor *editor)
    {
        return editor == lettingGo ? letting : editor == lettingUsedGo ? lettingUsed : holdingAll;
    }

    MorvaneEditorController letting;
    MorvaneEditorController lettingUsed;
    MorvaneEditorController holdingAll;
    QWidget window;
    VirtualizedDocumentEditor *lettingGo;
    VirtualizedDocumentEditor *lettingUsedGo;
    VirtualizedDocumentEditor *holdingEvery;
    QLineEdit *keyboard = new QLineEdit(&window);
};

void press(QWidget *editor, int key, const QString &text = QString(),
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(editor, &event);
}

// The chapter's text and the selection, blocks by their place: Enter gives each editor's new
// blocks ids of their own.
QString textOf(const MorvaneEditorController &controller)
{
    QStringList texts;
    for (const MorvaneBlock &block : controller.blocks())
        texts.append(block.text());
    const std::optional<MorvaneEditorSelection> selection = controller.selection();
    if (selection)
        texts.append(QStringLiteral("%1:%2-%3:%4")
                .arg(controller.indexOfBlock(selection->baseBlockId()))
                .arg(selection->baseOffset())
                .arg(controller.indexOfBlock(selection->extentBlockId()))
                .arg(selection->extentOffset()));
    return texts.join(u'|');
}

QImage shown(VirtualizedDocumentEditor *editor)
{
    return editor->viewport()->grab().toImage();
}

// A click where a pointer lands on the screen: on a device pixel, a fraction of a pixel across on
// a screen of a fractional ratio.
void click(QWidget *viewport, QPointF at)
{
    const QPointF global = viewport->mapToGlobal(at);
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, at, at, global, Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }
}

} // namespace

class TestHeldLayouts : public QObject
{
    Q_OBJECT

private slots:
    void lettingLayoutsGoChangesNothingDrawnOrHit_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<qreal>("ratio");
        for (const int seed : { 1, 2, 3, 4, 5, 6 })
            QTest::addRow("seed %d", seed) << seed << 1.0;
        // On screens of other ratios, each row in a program of its own (a second or two each).
        // The first found the sheets' edge pixels left without the canvas behind them and the
        // paper laid half over a pixel a caret's repaint drew whole.
        QTest::newRow("seed 1 at ratio 1.25") << 1 << 1.25;
        QTest::newRow("seed 2 at ratio 1.5") << 2 << 1.5;
        QTest::newRow("seed 3 at ratio 2") << 3 << 2.0;
    }

    void lettingLayoutsGoChangesNothingDrawnOrHit()
    {
        QFETCH(int, seed);
        QFETCH(qreal, ratio);
        if (!runsOnScreenOfRatio(ratio))
            return;
        Pair pair(chapterToPlay());
        std::mt19937 random(seed);
        const auto pick = [&random](int below) { return int(random() % unsigned(below)); };
        // A point on a device pixel of the editor.
        const auto pickPoint = [&pick, ratio] {
            const double x = pick(int(620 * ratio)) / ratio;
            return QPointF(x, pick(int(520 * ratio)) / ratio);
        };
        const QList<VirtualizedDocumentEditor *> all = pair.all();
        const QList<QWidget *> editors(all.cbegin(), all.cend());
        const QStringList letters { QStringLiteral("ж"), QStringLiteral(" "),
            QStringLiteral("слово "), QStringLiteral("а") };
        for (int step = 0; step < 40; ++step) {
            const int what = pick(9);
            const QPointF point = pickPoint();
            const int scrollTo = pick(std::max(1, pair.lettingGo->verticalScrollBar()->maximum()));
            const QString letter = letters.at(pick(int(letters.size())));
            const bool wide = pick(2) == 0;
            const int index = pick(int(pair.letting.blocks().size()));
            const int at = pick(400);
            for (VirtualizedDocumentEditor *editor : pair.all()) {
                MorvaneEditorController &controller = pair.controllerOf(editor);
                const MorvaneBlock block = controller.blockAt(index);
                const int offset = std::min(at, int(block.length()));
                const auto caretThere = [&] {
                    controller.updateSelection(MorvaneEditorSelection::caret(block.id(), offset));
                };
                switch (what) {
                case 0:
                case 1:
                    editor->verticalScrollBar()->setValue(scrollTo);
                    break;
                case 2:
                    click(editor->viewport(), point);
                    break;
                case 3:
                case 4:
                    caretThere();
                    press(editor, Qt::Key_unknown, letter);
                    break;
                case 5:
                    caretThere();
                    press(editor, Qt::Key_Return, QStringLiteral("\r"));
                    break;
                case 6: {
                    QString text = block.text();
                    text.insert(offset, u'\n');
                    controller.replaceText(block.id(), text, offset + 1, offset + 1);
                    break;
                }
                case 7:
                    caretThere();
                    press(editor, Qt::Key_Backspace);
                    break;
                case 8: {
                    // Another column: every layout made again at its width.
                    const PageGeometry geometry = wide
                        ? PageGeometry(500, 500, 10, 100, 50, 100, PageGeometry::kPageGap)
                        : smallPage();
                    VirtualizedDocumentEditorSettings settings = editor->settings();
                    settings.geometry = geometry;
                    editor->setSettings(settings);
                    break;
                }
                }
            }
            // A click takes the keyboard, and the caret would blink in one editor and not in
            // another.
            pair.keyboard->setFocus();
            QCoreApplication::processEvents();
            for (VirtualizedDocumentEditor *editor : pair.all())
                QVERIFY(!editor->hasFocus());
            const QString when = QStringLiteral("step %1, action %2").arg(step).arg(what);
            for (VirtualizedDocumentEditor *editor : { pair.lettingGo, pair.lettingUsedGo }) {
                const MorvaneEditorController &controller = pair.controllerOf(editor);
                QVERIFY2(textOf(controller) == textOf(pair.holdingAll), qPrintable(when));
                // Once a scroll to the caret has run its course in both.
                QTRY_VERIFY2(shown(editor) == shown(pair.holdingEvery), qPrintable(when));
            }
            QTRY_VERIFY2(showsAFreshFrame(editors),
                qPrintable(when + QStringLiteral(", the window as drawn in parts")));
            for (int probe = 0; probe < 4; ++probe) {
                const QPointF at = pickPoint();
                const auto b = pair.holdingEvery->positionAt(at, true);
                for (VirtualizedDocumentEditor *editor : { pair.lettingGo, pair.lettingUsedGo }) {
                    const auto a = editor->positionAt(at, true);
                    QVERIFY2(a.has_value() == b.has_value(), qPrintable(when));
                    if (!a)
                        continue;
                    QVERIFY2(pair.controllerOf(editor).indexOfBlock(a->blockId)
                                == pair.holdingAll.indexOfBlock(b->blockId)
                            && a->offset == b->offset,
                        qPrintable(when));
                    QVERIFY2(editor->caretRect(*a) == pair.holdingEvery->caretRect(*b),
                        qPrintable(when));
                }
            }
        }
        // Laid out again and again, never more than the last one used held whole.
        QVERIFY(pair.lettingGo->layouts().heldBlocks().size() <= 1);
        QVERIFY(pair.lettingGo->layouts().builds() > pair.holdingEvery->layouts().builds());
        // Once a frame is drawn, only the layouts it drew are held as used.
        pair.lettingUsedGo->viewport()->grab();
        const QStringList used = pair.lettingUsedGo->layouts().usedBlocks();
        QVERIFY(!used.isEmpty() && used.size() < pair.lettingUsed.blocks().size() / 2);
    }

    void aKeyLaysOutOnlyTheBlockTypedInThoughTheFrameDrawsMoreThanTheBudget()
    {
        // A paragraph of thirty sentences, far past the budget of the layouts used, cut in two
        // near its start by Enter: the frames draw both halves, and no key lays either out again
        // but the one typed in.
        QList<MorvaneBlock> blocks = proseChapter(3).blocks();
        blocks[0] = MorvaneBlock::plain(blocks[0].id(), MorvaneBlockType::paragraph, prose(30, 5));
        MorvaneEditorController controller(
            MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"), blocks));
        VirtualizedDocumentEditor editor(
            &controller, holding(BlockLayoutCache::kHeldCharacters, smallPage(), 100));
        editor.resize(620, 520);
        editor.show();
        QTRY_VERIFY(editor.layouts().size() == blocks.size());
        controller.updateSelection(MorvaneEditorSelection::caret(blocks[0].id(), 200));
        press(&editor, Qt::Key_Return, QStringLiteral("\r"));
        QCOMPARE(controller.blocks().size(), blocks.size() + 1);
        QTRY_VERIFY(!editor.layouts().layingOutRest());
        editor.viewport()->grab();
        const QString head = controller.blockAt(0).id();
        const QString tail = controller.blockAt(1).id();
        QVERIFY(tail != head && controller.blockAt(1).length() > 2000);
        const qint64 before = editor.layouts().builds();
        for (int key = 0; key < 3; ++key) {
            // The key's own frame, of its lines alone, then one of the whole screen.
            press(&editor, Qt::Key_unknown, QStringLiteral("ж"));
            QCoreApplication::processEvents();
            editor.viewport()->grab();
        }
        QCOMPARE(controller.blockAt(1).text().left(3), QStringLiteral("жжж"));
        QCOMPARE(editor.layouts().builds(), before + 3);
        // A frame of a corner of the screen, as the caret's own, lets go of nothing shown.
        editor.viewport()->repaint(QRect(0, 0, 8, 8));
        editor.viewport()->grab();
        QCOMPARE(editor.layouts().builds(), before + 3);
        const QStringList used = editor.layouts().usedBlocks();
        QVERIFY(used.contains(head) && used.contains(tail));
    }

    void theLayoutsHeldStayWithinTheBudgetWhileReadingThrough()
    {
        // A hundred short pages read through: the layouts held are those of the last pages, the
        // lines of every block kept for planning.
        const MorvaneDocument chapter = proseChapter(400);
        MorvaneEditorController controller(chapter);
        VirtualizedDocumentEditor editor(&controller, holding(3'000, smallPage()));
        editor.resize(620, 520);
        editor.show();
        QTRY_VERIFY(editor.layouts().size() == chapter.blocks().size());
        QScrollBar *scroll = editor.verticalScrollBar();
        for (int value = 0; value <= scroll->maximum(); value += 200) {
            scroll->setValue(value);
            editor.viewport()->grab();
            QVERIFY(editor.layouts().heldCharacters() <= 3'000 + 1'000);
        }
        QCOMPARE(editor.layouts().size(), chapter.blocks().size());
        // What is on the last page is among what is held.
        const auto shown = editor.positionAt(QPointF(310, 260), true);
        QVERIFY(shown);
        QVERIFY(editor.layouts().heldBlocks().contains(shown->blockId));
    }
};

MORVANE_TEST(TestHeldLayouts)
#include "tst_held_layouts.moc"
