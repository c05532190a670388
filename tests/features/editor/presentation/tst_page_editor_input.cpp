#include "core/model/morvane_block_keys.h"
#include "core/ui/morvane_icons.h"
#include "features/editor/presentation/page_editor_menu.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/book_edits.h"
#include "page_editor_fixtures.h"
#include "support/test_registry.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// Blocks "a", "b", "c" of plain prose on a tall page, so that all of them are on screen.
MorvaneDocument threeBlocks(const QString &a = QStringLiteral("Первый абзац о саде."),
    const QString &b = QStringLiteral("Второй абзац о реке."),
    const QString &c = QStringLiteral("Третий абзац о доме."))
{
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
        { MorvaneBlock::plain(QStringLiteral("a"), MorvaneBlockType::paragraph, a),
            MorvaneBlock::plain(QStringLiteral("b"), MorvaneBlockType::paragraph, b),
            MorvaneBlock::plain(QStringLiteral("c"), MorvaneBlockType::paragraph, c) });
}

struct Editing
{
    explicit Editing(const MorvaneDocument &document)
        : controller(document)
        , editor(&controller, settingsFor(PageGeometry(600, 1200, 50, 60, 50, 60, 28)))
    {
        editor.resize(700, 900);
        editor.show();
        editor.setFocus();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&editor);
    }

    void caretAt(const QString &block, int offset)
    {
        controller.updateSelection(MorvaneEditorSelection::caret(block, offset));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&editor, &press);
    }
    // Cyrillic goes in as the key event's text, as a keyboard layout sends it.
    void type(const QString &text)
    {
        for (QChar c : text)
            key(Qt::Key_unknown, {}, QString(c));
    }
    QString text(const QString &id) const
    {
        return controller.blockAt(controller.indexOfBlock(id)).text();
    }
    QStringList texts() const
    {
        QStringList result;
        for (const MorvaneBlock &block : controller.blocks())
            result.append(block.text());
        return result;
    }
    QString selection() const
    {
        const auto &s = controller.selection();
        return s ? QStringLiteral("%1:%2-%3:%4").arg(s->baseBlockId()).arg(s->baseOffset()).arg(s->extentBlockId()).arg(s->extentOffset())
                 : QString();
    }
    // The viewport point of a text position.
    QPoint pointAt(const QString &block, int offset)
    {
        const QRectF caret = *editor.caretRect({ block, offset });
        return caret.center().toPoint();
    }

    MorvaneEditorController controller;
    VirtualizedDocumentEditor editor;
};

// A correction of "о реке" standing in the book's proposals, loaded.
void standRiverCorrection(BookEdits &edits)
{
    edits.load();
    QTRY_VERIFY(edits.isLoaded());
    edits.add(BookEdit(QStringLiteral("e1"), QStringLiteral("ch"), BookEditKind::replace,
        QStringLiteral("о реке"), QStringLiteral("о широкой и тёмной реке"),
        QStringLiteral("Образ"), UtcTime()));
}

// A paragraph whose words "о реке" carry that correction's anchor.
MorvaneBlock riverCorrectionBlock(const QString &id)
{
    return MorvaneBlock(id, MorvaneBlockType::paragraph,
        { MorvaneTextRun(QStringLiteral("Второй абзац ")),
            MorvaneTextRun(QStringLiteral("о реке"), { QStringLiteral("edit:e1") }),
            MorvaneTextRun(QStringLiteral(".")) });
}

} // namespace

class TestPageEditorInput : public QObject
{
    Q_OBJECT

private slots:
    void typingAndDeletingInABlock()
    {
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("a"), 6);
        editing.type(QStringLiteral("ый"));
        QCOMPARE(editing.text("a"), QStringLiteral("Первыйый абзац о саде."));
        QCOMPARE(editing.selection(), QStringLiteral("a:8-a:8"));
        editing.key(Qt::Key_Backspace);
        editing.key(Qt::Key_Backspace);
        QCOMPARE(editing.text("a"), QStringLiteral("Первый абзац о саде."));
        // A word at a time.
        editing.caretAt(QStringLiteral("a"), 12);
        editing.key(Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(editing.text("a"), QStringLiteral("Первый  о саде."));
        editing.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(editing.text("a"), QStringLiteral("Первый  саде."));
        // Undo takes typing back, redo brings it again.
        editing.key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(editing.text("a") != QStringLiteral("Первый  саде."));
        editing.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editing.text("a"), QStringLiteral("Первый  саде."));
    }

    // Alt with a letter is a command (a menu's mnemonic) and never lands in the book; AltGr and
    // Shift type what the layout gives. Both with a caret and over a selection across blocks.
    void onlyTextKeysType_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("types");
        QTest::newRow("plain") << int(Qt::NoModifier) << "ы" << true;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << "Ы" << true;
        QTest::newRow("altgr") << int(Qt::GroupSwitchModifier) << "€" << true;
        QTest::newRow("keypad digit") << int(Qt::KeypadModifier) << "7" << true;
        QTest::newRow("alt latin") << int(Qt::AltModifier) << "f" << false;
        QTest::newRow("alt cyrillic") << int(Qt::AltModifier) << "ф" << false;
        QTest::newRow("alt shift") << int(Qt::AltModifier | Qt::ShiftModifier) << "Ф" << false;
        QTest::newRow("control") << int(Qt::ControlModifier) << "e" << false;
        QTest::newRow("control alt") << int(Qt::ControlModifier | Qt::AltModifier) << "e" << false;
    }

    void onlyTextKeysType()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        QFETCH(bool, types);
        const QStringList before = Editing(threeBlocks()).texts();
        for (const bool across : { false, true }) {
            Editing editing(threeBlocks());
            editing.controller.updateSelection(MorvaneEditorSelection(
                QStringLiteral("b"), 6, across ? QStringLiteral("c") : QStringLiteral("b"), 6));
            editing.key(Qt::Key_unknown, Qt::KeyboardModifiers(modifiers), typed);
            if (!types) {
                QCOMPARE(editing.texts(), before);
                continue;
            }
            QCOMPARE(editing.text("b"),
                QStringLiteral("Второй") + typed
                    + (across ? QStringLiteral(" абзац о доме.")
                              : QStringLiteral(" абзац о реке.")));
        }
    }

    void enterSplitsAtTheCaret_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("caret in the middle") << 6 << 6 << 0
            << QStringList { "Первый", " абзац о саде.", "Второй абзац о реке.", "Третий абзац о доме." };
        QTest::newRow("a selected letter goes first") << 6 << 7 << 0
            << QStringList { "Первый", "абзац о саде.", "Второй абзац о реке.", "Третий абзац о доме." };
        QTest::newRow("Shift+Enter splits the same way") << 6 << 6 << int(Qt::ShiftModifier)
            << QStringList { "Первый", " абзац о саде.", "Второй абзац о реке.", "Третий абзац о доме." };
    }
    void enterSplitsAtTheCaret()
    {
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(int, modifiers);
        QFETCH(QStringList, texts);
        Editing editing(threeBlocks());
        editing.controller.updateSelection(MorvaneEditorSelection(QStringLiteral("a"), base, QStringLiteral("a"), extent));
        editing.key(Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(editing.texts(), texts);
        QCOMPARE(editing.controller.selection()->extentOffset(), 0);
        QCOMPARE(editing.controller.selection()->extentBlockId(), editing.controller.blockAt(1).id());
    }

    void blockEdges()
    {
        Editing editing(threeBlocks());
        // Backspace at the very start: nothing to join, nothing changes.
        editing.caretAt(QStringLiteral("a"), 0);
        editing.key(Qt::Key_Backspace);
        QCOMPARE(editing.texts().size(), 3);
        // Delete at a block's end never joins the next block.
        editing.caretAt(QStringLiteral("a"), 20);
        editing.key(Qt::Key_Delete);
        QCOMPARE(editing.texts().size(), 3);
        // Backspace at a later block's start joins it to the previous one.
        editing.caretAt(QStringLiteral("b"), 0);
        editing.key(Qt::Key_Backspace);
        QCOMPARE(editing.texts(), QStringList({ "Первый абзац о саде.Второй абзац о реке.", "Третий абзац о доме." }));

        // Left at a block's start lands at the end of the previous block; Right at the end moves on.
        Editing moving(threeBlocks());
        moving.caretAt(QStringLiteral("b"), 0);
        moving.key(Qt::Key_Left);
        QCOMPARE(moving.selection(), QStringLiteral("a:20-a:20"));
        moving.key(Qt::Key_Right);
        QCOMPARE(moving.selection(), QStringLiteral("b:0-b:0"));
        moving.caretAt(QStringLiteral("a"), 0);
        moving.key(Qt::Key_Left);
        QCOMPARE(moving.selection(), QStringLiteral("a:0-a:0"));
        // Shift extends across the edge.
        moving.caretAt(QStringLiteral("a"), 19);
        moving.key(Qt::Key_Right, Qt::ShiftModifier);
        moving.key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(moving.selection(), QStringLiteral("a:19-b:0"));
    }

    void upAndDownKeepTheColumn()
    {
        Editing editing(threeBlocks(prose(3), QStringLiteral("Коротко."), prose(2, 1)));
        const QPoint start = editing.pointAt(QStringLiteral("a"), 40);
        editing.caretAt(QStringLiteral("a"), 40);
        // Down until the caret leaves block "a", through the short block "b" and into "c".
        int guard = 0;
        while (editing.controller.selection()->extentBlockId() == u"a" && guard++ < 20)
            editing.key(Qt::Key_Down);
        QCOMPARE(editing.controller.selection()->extentBlockId(), QStringLiteral("b"));
        editing.key(Qt::Key_Down);
        QCOMPARE(editing.controller.selection()->extentBlockId(), QStringLiteral("c"));
        // "b" is shorter than the column, yet "c" is entered at the column the run began at.
        const QPoint landed = editing.pointAt(QStringLiteral("c"), editing.controller.selection()->extentOffset());
        QVERIFY2(std::abs(landed.x() - start.x()) < 14, qPrintable(QStringLiteral("%1 vs %2").arg(landed.x()).arg(start.x())));
        // Up at the chapter's first line stays.
        editing.caretAt(QStringLiteral("a"), 3);
        editing.key(Qt::Key_Up);
        QCOMPARE(editing.selection(), QStringLiteral("a:3-a:3"));
    }

    void typingOverASelectionAcrossBlocks()
    {
        Editing editing(threeBlocks());
        editing.controller.updateSelection(MorvaneEditorSelection(QStringLiteral("a"), 7, QStringLiteral("c"), 7));
        editing.type(QStringLiteral("ж"));
        QCOMPARE(editing.texts(), QStringList { "Первый жабзац о доме." });
    }

    void clipboard()
    {
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("b"), 3);
        editing.key(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(editing.selection(), QStringLiteral("a:0-c:20"));
        editing.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
            QStringLiteral("Первый абзац о саде.\n\nВторой абзац о реке.\n\nТретий абзац о доме."));

        // Paste puts paragraphs into blocks of their own, blank lines dropped, as one change:
        // one per paragraph froze the window for seconds on a chapter's worth.
        editing.caretAt(QStringLiteral("c"), 20);
        QGuiApplication::clipboard()->setText(QStringLiteral(" Утро.\r\n\r\nДень.\nВечер."));
        const qint64 revision = editing.controller.documentRevision();
        editing.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editing.controller.documentRevision(), revision + 1);
        QCOMPARE(editing.texts().mid(2), QStringList({ "Третий абзац о доме. Утро.", "День.", "Вечер." }));
        // Undone as a whole, however many paragraphs it brought.
        editing.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editing.texts().mid(2), QStringList({ "Третий абзац о доме." }));
        editing.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editing.texts().mid(2), QStringList({ "Третий абзац о доме. Утро.", "День.", "Вечер." }));

        // A cut across blocks the chapter refuses copies nothing and removes nothing.
        QList<MorvaneBlock> blocks = threeBlocks().blocks();
        blocks[1] = blocks.at(1).withMetadata(MorvaneMetadata(
            Json { { std::string(MorvaneBlockKeys::kProposedByEdit), "e1" } }));
        Editing refused(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
        refused.controller.updateSelection(MorvaneEditorSelection(QStringLiteral("a"), 2, QStringLiteral("c"), 2));
        refused.key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("прежнее"));
        QCOMPARE(refused.texts().size(), 3);
    }

    // Some programs put only HTML on the clipboard: its text comes in, a paragraph a block,
    // without the pictures.
    void pasteOfFormattedTextWithoutPlainText()
    {
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("c"), 20);
        auto *html = new QMimeData;
        html->setHtml(QStringLiteral("<html><body><p><b>Утро</b> над&nbsp;рекой.</p>"
                                     "<p>Вечер <img src=\"look.png\">у дома.</p></body></html>"));
        QGuiApplication::clipboard()->setMimeData(html);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        editing.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editing.texts().mid(2),
            QStringList({ "Третий абзац о доме.Утро над рекой.", "Вечер у дома." }));
    }

    // A paste that runs over many pages leaves the view at its end, where the caret is, also
    // when it comes from the Edit menu (whose shortcut takes Ctrl+V before the editor sees it).
    void longPasteShowsItsEnd()
    {
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("c"), 20);
        QStringList paragraphs;
        for (int i = 0; i < 300; ++i)
            paragraphs.append(QStringLiteral("Абзац номер %1 о саде и реке.").arg(i));
        QGuiApplication::clipboard()->setText(paragraphs.join(u'\n'));
        QMetaObject::invokeMethod(&editing.editor, "paste");
        const auto caret = editing.controller.selection();
        QCOMPARE(editing.text(caret->extentBlockId()), paragraphs.constLast());
        const auto rect = editing.editor.caretRect({ caret->extentBlockId(), caret->extentOffset() });
        QVERIFY(rect);
        QVERIFY2(editing.editor.viewport()->rect().contains(rect->toRect()),
            qPrintable(QStringLiteral("caret at %1").arg(rect->top())));
    }

    void dragSelectsAcrossBlocks_data()
    {
        QTest::addColumn<bool>("forwards");
        QTest::newRow("forwards") << true;
        QTest::newRow("backwards") << false;
    }
    void dragSelectsAcrossBlocks()
    {
        QFETCH(bool, forwards);
        Editing editing(threeBlocks());
        const QPoint one = editing.pointAt(QStringLiteral("a"), 3);
        const QPoint three = editing.pointAt(QStringLiteral("c"), 5);
        const QPoint from = forwards ? one : three;
        const QPoint to = forwards ? three : one;
        QWidget *viewport = editing.editor.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QCOMPARE(editing.selection(), forwards ? QStringLiteral("a:3-c:5") : QStringLiteral("c:5-a:3"));
    }

    // A tap beside or below the text puts the caret at the nearest place in it (below the text:
    // its end, wherever across), and the keys typed next land there.
    void aTapOutsideTheTextPutsTheCaretAtTheNearestPlace_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("below the end of the text") << QStringLiteral("c") << 20 << QPoint(0, 300);
        QTest::newRow("below the text, left of its end")
            << QStringLiteral("c") << 20 << QPoint(-120, 300);
        QTest::newRow("in the left margin") << QStringLiteral("b") << 0 << QPoint(-40, 0);
    }

    void aTapOutsideTheTextPutsTheCaretAtTheNearestPlace()
    {
        QFETCH(QString, block);
        QFETCH(int, offset);
        QFETCH(QPoint, shift);
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("a"), 0);
        QTest::mouseClick(
            editing.editor.viewport(), Qt::LeftButton, {}, editing.pointAt(block, offset) + shift);
        QCOMPARE(editing.selection(), QStringLiteral("%1:%2-%1:%2").arg(block).arg(offset));
        editing.type(QStringLiteral("ё"));
        QCOMPARE(editing.text(block).mid(offset, 1), QStringLiteral("ё"));
    }

    // A click in the margin beside any line of a long paragraph under a short heading puts the
    // caret on that line, at its start: the paragraph spans the click's height, however far its
    // middle lies from it and however near the heading's.
    void aClickBesideALineLandsOnThatLine()
    {
        Editing editing(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
            { MorvaneBlock::plain(
                  QStringLiteral("h"), MorvaneBlockType::heading, QStringLiteral("Глава 1")),
                MorvaneBlock::plain(QStringLiteral("p"), MorvaneBlockType::paragraph, prose(9)) }));
        const QString text = editing.text(QStringLiteral("p"));
        // The height of each line, by where the caret stands.
        QList<double> lines;
        for (int offset = 0; offset <= text.size(); ++offset) {
            const double y
                = editing.editor.caretRect({ QStringLiteral("p"), offset })->center().y();
            if (lines.isEmpty() || y > lines.constLast() + 1)
                lines.append(y);
        }
        QVERIFY2(lines.size() >= 6, "the paragraph is long");
        const double margin = editing.editor.caretRect({ QStringLiteral("p"), 0 })->left() - 30;
        for (const double y : std::as_const(lines)) {
            editing.caretAt(QStringLiteral("h"), 0);
            QTest::mouseClick(
                editing.editor.viewport(), Qt::LeftButton, {}, QPointF(margin, y).toPoint());
            const auto &at = editing.controller.selection();
            const QRectF caret
                = *editing.editor.caretRect({ at->extentBlockId(), at->extentOffset() });
            QVERIFY2(editing.selection().startsWith(QStringLiteral("p:")),
                qPrintable(QStringLiteral("line at %1: %2").arg(y).arg(editing.selection())));
            QCOMPARE(caret.center().y(), y);
        }
        editing.type(QStringLiteral("Ц"));
        QCOMPARE(editing.text(QStringLiteral("h")), QStringLiteral("Глава 1"));
        QVERIFY(editing.text(QStringLiteral("p")).contains(u'Ц'));
    }

    void doubleClickSelectsAWord()
    {
        Editing editing(threeBlocks());
        QTest::mouseDClick(editing.editor.viewport(), Qt::LeftButton, {}, editing.pointAt(QStringLiteral("b"), 9));
        QCOMPARE(editing.selection(), QStringLiteral("b:7-b:12"));
    }

    // A third press soon after a double click, where it was, selects the whole paragraph; one
    // that comes later, or elsewhere, is an ordinary press. The events' own times count.
    void tripleClickSelectsTheParagraph_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("selection");
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QTest::newRow("at once, in place") << 50 << "b" << 9 << "b:0-b:20";
        QTest::newRow("too late") << interval + 50 << "b" << 9 << "b:9-b:9";
        QTest::newRow("elsewhere") << 50 << "a" << 3 << "a:3-a:3";
    }
    void tripleClickSelectsTheParagraph()
    {
        QFETCH(int, delay);
        QFETCH(QString, block);
        QFETCH(int, offset);
        QFETCH(QString, selection);
        Editing editing(threeBlocks());
        QWidget *viewport = editing.editor.viewport();
        const auto send = [&](QEvent::Type type, QPoint at, quint64 time) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
            event.setTimestamp(time);
            QCoreApplication::sendEvent(viewport, &event);
        };
        const QPoint word = editing.pointAt(QStringLiteral("b"), 9);
        send(QEvent::MouseButtonPress, word, 1000);
        send(QEvent::MouseButtonRelease, word, 1010);
        send(QEvent::MouseButtonPress, word, 1100);
        send(QEvent::MouseButtonDblClick, word, 1100);
        send(QEvent::MouseButtonRelease, word, 1110);
        QCOMPARE(editing.selection(), QStringLiteral("b:7-b:12"));
        const QPoint third = editing.pointAt(block, offset);
        send(QEvent::MouseButtonPress, third, 1110 + delay);
        send(QEvent::MouseButtonRelease, third, 1120 + delay);
        QCOMPARE(editing.selection(), selection);
    }

    // The menu key and Shift+F10 open the text's menu at the caret, as a right click there does.
    void menuKeysOpenTheMenuAtTheCaret_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("shift f10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void menuKeysOpenTheMenuAtTheCaret()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Editing editing(threeBlocks());
        editing.controller.updateSelection(
            MorvaneEditorSelection(QStringLiteral("c"), 0, QStringLiteral("c"), 6));
        editing.key(key, Qt::KeyboardModifiers(modifiers));
        QWidget *menu
            = editing.editor.window()->findChild<QWidget *>(QStringLiteral("morvane-context-menu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->findChild<QWidget *>(QStringLiteral("editor-menu-bold"))->isEnabled());
        // Beside the caret, not where an earlier click was.
        const QPoint caret
            = editing.editor.viewport()->mapToGlobal(editing.pointAt(QStringLiteral("c"), 6));
        const QRect shown(menu->mapToGlobal(QPoint()), menu->size());
        QVERIFY2(qAbs(shown.top() - caret.y()) < 60 || qAbs(shown.bottom() - caret.y()) < 60,
            qPrintable(QStringLiteral("%1 %2").arg(shown.top()).arg(caret.y())));
    }

    void tapsOnAnchorsAndHighlights()
    {
        QList<MorvaneBlock> blocks = threeBlocks().blocks();
        blocks[0] = MorvaneBlock(QStringLiteral("a"), MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("Первый ")), MorvaneTextRun(QStringLiteral("абзац"), { QStringLiteral("note:n1") }),
                MorvaneTextRun(QStringLiteral(" о ")), MorvaneTextRun(QStringLiteral("саде"), { QStringLiteral("edit:e1") }),
                MorvaneTextRun(QStringLiteral(".")) });
        Editing editing(MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        editing.controller.setTransientHighlights({ DocumentTextHighlight(
            QStringLiteral("s1"), QStringLiteral("a"), 15, 19, QStringLiteral("spelling")) });
        QSignalSpy notes(&editing.editor, &VirtualizedDocumentEditor::noteTapped);
        QSignalSpy edits(&editing.editor, &VirtualizedDocumentEditor::editTapped);
        QSignalSpy spelling(&editing.editor, &VirtualizedDocumentEditor::spellingTapped);
        QWidget *viewport = editing.editor.viewport();

        // A press and release 3 px apart is a tap; 5 px apart is a drag.
        const QPoint note = editing.pointAt(QStringLiteral("a"), 9);
        QTest::mousePress(viewport, Qt::LeftButton, {}, note);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, note + QPoint(3, 0));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().first().toString(), QStringLiteral("n1"));
        QTest::mousePress(viewport, Qt::LeftButton, {}, note);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, note + QPoint(5, 0));
        QCOMPARE(notes.size(), 1);

        // An edit anchor wins over a spelling finding on the same word.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, editing.pointAt(QStringLiteral("a"), 17));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.first().first().toString(), QStringLiteral("e1"));
        QCOMPARE(spelling.size(), 0);
    }

    void contextMenuFormatsTheSelection()
    {
        Editing editing(threeBlocks());
        QSignalSpy notes(&editing.editor, &VirtualizedDocumentEditor::addNoteRequested);
        editing.controller.updateSelection(MorvaneEditorSelection(QStringLiteral("b"), 0, QStringLiteral("b"), 6));
        // A right click inside the selection keeps it and anchors the menu.
        const QPoint inside = editing.pointAt(QStringLiteral("b"), 3);
        QTest::mousePress(editing.editor.viewport(), Qt::RightButton, {}, inside);
        QCOMPARE(editing.selection(), QStringLiteral("b:0-b:6"));
        QContextMenuEvent request(QContextMenuEvent::Mouse, inside, editing.editor.viewport()->mapToGlobal(inside));
        QCoreApplication::sendEvent(editing.editor.viewport(), &request);
        QWidget *menu = editing.editor.window()->findChild<QWidget *>(QStringLiteral("morvane-context-menu"));
        QVERIFY(menu);
        for (const char *key : { "editor-menu-cut", "editor-menu-copy", "editor-menu-select-all",
                 "editor-menu-add-note", "editor-menu-italic", "editor-menu-strikethrough",
                 "editor-menu-heading", "editor-menu-blockquote" })
            QVERIFY2(menu->findChild<QWidget *>(QString::fromLatin1(key)), key);
        QWidget *bold = menu->findChild<QWidget *>(QStringLiteral("editor-menu-bold"));
        QVERIFY(bold);
        QTest::mouseClick(bold, Qt::LeftButton);
        QTRY_COMPARE(editing.controller.blockAt(1).runs().first().marks(), QStringList { "bold" });
        QCOMPARE(notes.size(), 0);
    }

    void composedTextArrivesWhenCommitted()
    {
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("b"), 6);
        // Without focus no caret blinks, so frames differ only by what is drawn of the text.
        editing.editor.clearFocus();
        const QImage plain = editing.editor.viewport()->grab().toImage();
        QInputMethodEvent composing(QStringLiteral("ы"), {});
        QCoreApplication::sendEvent(&editing.editor, &composing);
        QCOMPARE(editing.text("b"), QStringLiteral("Второй абзац о реке."));
        QCOMPARE(editing.editor.composingText(), QStringLiteral("ы"));
        // Drawn in place.
        QVERIFY(editing.editor.viewport()->grab().toImage() != plain);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ой"));
        QCoreApplication::sendEvent(&editing.editor, &commit);
        QCOMPARE(editing.text("b"), QStringLiteral("Второйой абзац о реке."));
        QVERIFY(editing.editor.composingText().isEmpty());
        editing.controller.undo();
        QCOMPARE(editing.text("b"), QStringLiteral("Второй абзац о реке."));
        QCOMPARE(editing.editor.viewport()->grab().toImage(), plain);
    }

    // A keystroke, a finding and a blink of the caret ask for their own stretch of the page to
    // be drawn again, never the page: the lines of the other blocks are left as they are.
    void onlyWhatChangedIsDrawnAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a letter typed") << QStringLiteral("type");
        QTest::newRow("a finding published") << QStringLiteral("finding");
        QTest::newRow("a blink of the caret") << QStringLiteral("blink");
    }

    void onlyWhatChangedIsDrawnAgain()
    {
        QFETCH(QString, change);
        Editing editing(threeBlocks());
        editing.caretAt(QStringLiteral("b"), 6);
        struct PaintLog : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } log;
        editing.editor.viewport()->repaint();
        editing.editor.viewport()->installEventFilter(&log);

        if (change == QStringLiteral("type"))
            editing.type(QStringLiteral("ы"));
        else if (change == QStringLiteral("finding"))
            editing.controller.setBlockHighlights(QStringLiteral("spelling"), QStringLiteral("b"),
                { DocumentTextHighlight(QStringLiteral("d"), QStringLiteral("b"), 0, 6,
                    QStringLiteral("spelling")) });
        QTRY_VERIFY(!log.painted.isEmpty());

        const QRect painted = log.painted.boundingRect();
        QVERIFY2(!painted.contains(editing.pointAt(QStringLiteral("a"), 3)), qPrintable(change));
        QVERIFY2(!painted.contains(editing.pointAt(QStringLiteral("c"), 3)), qPrintable(change));
        if (change == QStringLiteral("blink")) {
            const QRectF caret = *editing.editor.caretRect({ QStringLiteral("b"), 6 });
            QVERIFY(painted.width() < 12);
            QVERIFY(painted.height() <= caret.height() + 4);
        }
    }

    // The page (600 px, 24 px of room on each side) is drawn at the on-screen width it is given
    // where the room allows, and smaller where it does not, so that its lines are seen
    // whole; what the pointer finds, the caret, the change bars and the findings follow the drawn
    // page. Only an editor narrower than the smallest readable page scrolls across.
    void aPageShrunkToFitKeepsPointerAndMarksInPlace_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("preset");
        QTest::addColumn<double>("scale");
        const int standard = int(PageWidthPreset::standard);
        QTest::newRow("its own width") << 1200 << -1 << 1.0;
        QTest::newRow("standard, room for it") << 1200 << standard << 800.0 / 600;
        QTest::newRow("narrow, room for it") << 1200 << int(PageWidthPreset::narrow) << 760.0 / 600;
        QTest::newRow("wide, room for it") << 1200 << int(PageWidthPreset::wide) << 840.0 / 600;
        QTest::newRow("wide, room a little short")
            << 850 << int(PageWidthPreset::wide) << 850.0 / 648;
        QTest::newRow("beside a panel") << 450 << standard << 450.0 / 648;
        QTest::newRow("narrower than readable")
            << 300 << standard << VirtualizedDocumentEditor::kMinimumScale;
    }
    void aPageShrunkToFitKeepsPointerAndMarksInPlace()
    {
        QFETCH(int, width);
        QFETCH(int, preset);
        QFETCH(double, scale);
        Editing editing(threeBlocks());
        VirtualizedDocumentEditor &editor = editing.editor;
        VirtualizedDocumentEditorSettings settings = editor.settings();
        if (preset >= 0)
            settings.pageWidthOnScreen = onScreenPageWidth(PageWidthPreset(preset));
        editor.setSettings(settings);
        QWidget *viewport = editor.viewport();
        editor.resize(width, 900);
        QTRY_COMPARE(viewport->width(), width);
        QVERIFY(qAbs(editor.scale() - scale) < 1e-9);
        const bool fits = scale > VirtualizedDocumentEditor::kMinimumScale;
        QTRY_COMPARE(editor.horizontalScrollBar()->isVisible(), !fits);
        const QRectF sheet = *editor.rectOf(QStringLiteral("virtual-page-0"));
        QVERIFY(qAbs(sheet.width() - 600 * scale) < 0.01);
        if (fits)
            QVERIFY(sheet.left() >= 0 && sheet.right() <= viewport->width());

        // A click on a word, a drag across blocks and a double click land where they are drawn.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, editing.pointAt(QStringLiteral("b"), 9));
        QCOMPARE(editing.selection(), QStringLiteral("b:9-b:9"));
        const QPoint from = editing.pointAt(QStringLiteral("a"), 3);
        const QPoint to = editing.pointAt(QStringLiteral("c"), 5);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(
            QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QCOMPARE(editing.selection(), QStringLiteral("a:3-c:5"));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, editing.pointAt(QStringLiteral("b"), 9));
        QCOMPARE(editing.selection(), QStringLiteral("b:7-b:12"));

        // The caret blinks where the next letter goes, and a letter typed there is drawn again in
        // the stretch of the screen that shows it.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, editing.pointAt(QStringLiteral("b"), 12));
        QCOMPARE(editing.selection(), QStringLiteral("b:12-b:12"));
        QTRY_VERIFY(editor.isCaretShown());
        const QRectF caret = *editor.caretRect({ QStringLiteral("b"), 12 });
        const double lineHeight = editor.layouts().cached(QStringLiteral("b"))->lineHeight();
        QVERIFY(qAbs(caret.height() - lineHeight * scale) < 0.01);
        const QImage withCaret = viewport->grab().toImage();
        editor.clearFocus();
        QTRY_VERIFY(!editor.isCaretShown());
        const QImage withoutCaret = viewport->grab().toImage();
        QRect drawn;
        int changed = 0;
        for (int y = 0; y < withCaret.height(); ++y) {
            for (int x = 0; x < withCaret.width(); ++x) {
                if (withCaret.pixel(x, y) != withoutCaret.pixel(x, y)) {
                    drawn |= QRect(x, y, 1, 1);
                    ++changed;
                }
            }
        }
        // The caret is 2 px of the page wide, drawn as wide as the page is scaled.
        const double reach = 2 * std::max(1.0, scale);
        QVERIFY(caret.adjusted(-reach, -1, reach, 1).contains(QRectF(drawn)));
        QVERIFY(changed >= caret.height() / 2);
        editor.setFocus();
        struct PaintLog : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } log;
        viewport->installEventFilter(&log);
        editing.type(QStringLiteral("ы"));
        QTRY_VERIFY(!log.painted.isEmpty());
        const QRectF typed = *editor.caretRect({ QStringLiteral("b"), 13 });
        QVERIFY(log.painted.contains(typed.adjusted(-12 * scale, 0, 0, 0).toAlignedRect()));
        viewport->removeEventFilter(&log);

        // A change bar is drawn beside its block and answers a tap where it is drawn; a spelling
        // finding's wave hangs under its own word.
        QSignalSpy bars(&editor, &VirtualizedDocumentEditor::changeBarTapped);
        editor.setChangeMarks({ { QStringLiteral("c"),
            BlockChangeMark(std::nullopt, WorkingChangeKind::added, std::nullopt) } });
        editing.controller.setTransientHighlights({ DocumentTextHighlight(
            QStringLiteral("s1"), QStringLiteral("a"), 7, 12, QStringLiteral("spelling")) });
        const QImage marked = viewport->grab().toImage();
        const QRectF bar = *editor.rectOf(QStringLiteral("change-bar-c"));
        const QRgb barColour = marked.pixel(bar.center().toPoint());
        QVERIFY2(
            qGreen(barColour) > qRed(barColour) + 20 && qGreen(barColour) > qBlue(barColour) + 10,
            qPrintable(QColor(barColour).name()));
        QTest::mouseClick(viewport, Qt::LeftButton, {},
            editor.rectOf(QStringLiteral("change-bar-tap-c"))->center().toPoint());
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first().first().toString(), QStringLiteral("c"));
        const QRectF wordStart = *editor.caretRect({ QStringLiteral("a"), 7 });
        const QRectF wordEnd = *editor.caretRect({ QStringLiteral("a"), 12 });
        const auto redIn = [&](double left, double right) {
            int red = 0;
            const int bottom = int(wordStart.bottom() + 4 * scale);
            for (int y = int(wordStart.center().y()); y < bottom; ++y) {
                for (int x = int(left); x < int(right); ++x) {
                    const QRgb pixel = marked.pixel(x, y);
                    red += qRed(pixel) > qGreen(pixel) + 60 ? 1 : 0;
                }
            }
            return red;
        };
        QVERIFY(redIn(wordStart.left() + 2, wordEnd.left() - 2) > 10);
        // Nothing red under the next word.
        const QRectF nextWord = *editor.caretRect({ QStringLiteral("a"), 14 });
        QCOMPARE(redIn(wordEnd.left() + 3, nextWord.left() + 10 * scale), 0);
    }

    // On a page drawn smaller, a proposal is still drawn over the text it would change, on its
    // green ground, and a tap where it is drawn opens it.
    void aProposalOnAShrunkPageOpensWhereItIsDrawn()
    {
        QTemporaryDir folder;
        BookEdits edits { WorkspaceEditsStore(folder.path()) };
        standRiverCorrection(edits);
        QList<MorvaneBlock> blocks = threeBlocks().blocks();
        blocks[1] = riverCorrectionBlock(QStringLiteral("b"));
        MorvaneEditorController controller(
            MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        VirtualizedDocumentEditorSettings settings
            = settingsFor(PageGeometry(600, 1200, 50, 60, 50, 60, 28));
        settings.edits = &edits;
        settings.documentId = QStringLiteral("ch");
        VirtualizedDocumentEditor editor(&controller, settings);
        editor.resize(450, 900);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.scale() < 0.75);
        QVERIFY(editor.editProjections().contains(QStringLiteral("b")));

        const QRectF block = *editor.rectOf(QStringLiteral("virtual-block-b"));
        const QImage shown = editor.viewport()->grab().toImage();
        int ground = 0;
        int beside = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != QColor(0xE3, 0xF3, 0xE9).rgb())
                    continue;
                if (block.contains(QPointF(x, y)))
                    ++ground;
                else
                    ++beside;
            }
        }
        QVERIFY(ground > 100);
        QCOMPARE(beside, 0);
        QSignalSpy opened(&editor, &VirtualizedDocumentEditor::editTapped);
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {},
            QPoint(int(block.left() + 30 * editor.scale()), int(block.top() + 6)));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("e1"));
    }

    // With a correction standing in a chapter of 5,000 paragraphs, Enter and a join look at the
    // blocks they put in for corrections, not at the chapter; the correction's own block split
    // keeps it on the half that holds its anchor.
    void anEnterLooksForCorrectionsInItsOwnBlocks()
    {
        QTemporaryDir folder;
        BookEdits edits { WorkspaceEditsStore(folder.path()) };
        standRiverCorrection(edits);
        QList<MorvaneBlock> blocks;
        for (int i = 0; i < 5000; ++i) {
            blocks.append(MorvaneBlock::plain(QStringLiteral("p%1").arg(i),
                MorvaneBlockType::paragraph, QStringLiteral("Он шёл по дороге, и ветер стих.")));
        }
        blocks[3] = riverCorrectionBlock(QStringLiteral("p3"));
        MorvaneEditorController controller(
            MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"), blocks));
        VirtualizedDocumentEditorSettings settings
            = settingsFor(PageGeometry(600, 1200, 50, 60, 50, 60, 28));
        settings.edits = &edits;
        settings.documentId = QStringLiteral("ch");
        VirtualizedDocumentEditor editor(&controller, settings);
        editor.resize(700, 900);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.editProjections().contains(QStringLiteral("p3")));
        const qsizetype before = editor.projectedBlocks();

        const std::optional<QString> half = controller.splitBlock(QStringLiteral("p1"), 5);
        QVERIFY(half);
        QVERIFY(controller.mergeWithPrevious(*half));
        QVERIFY(editor.projectedBlocks() - before <= 3);
        QVERIFY(editor.editProjections().contains(QStringLiteral("p3")));

        // Split before the anchor: the correction goes with the second half.
        const std::optional<QString> second = controller.splitBlock(QStringLiteral("p3"), 3);
        QVERIFY(second);
        QVERIFY(!editor.editProjections().contains(QStringLiteral("p3")));
        QVERIFY(editor.editProjections().contains(*second));
        controller.undo();
        QVERIFY(editor.editProjections().contains(QStringLiteral("p3")));
        QVERIFY(!editor.editProjections().contains(*second));
        QVERIFY(editor.projectedBlocks() - before <= 8);
    }

    void everyMenuRowCarriesItsGlyph()
    {
        const PageEditorMenu::State everything { true, false, true, true };
        int rows = 0;
        for (const MorvaneMenuGroup &group : PageEditorMenu::groups(everything, {})) {
            for (const MorvaneMenuAction &action : group) {
                ++rows;
                QVERIFY2(!morvaneIconPixmap(action.icon(), Qt::black, 14).isNull(),
                    qPrintable(action.key()));
            }
        }
        QCOMPARE(rows, 10);
    }
};

MORVANE_TEST(TestPageEditorInput)
#include "tst_page_editor_input.moc"
