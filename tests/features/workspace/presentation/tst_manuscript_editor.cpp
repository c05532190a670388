/*
 * Drives the manuscript editor in real windows and checks its selection toolbar, save key,
 * painting and first layout. Tests built on the shared workspace start once the chapter is laid
 * out, change the selection through the controller and look at what the editor then shows; others
 * make their own window to choose the inputs or to watch the layout begin. The toolbar's buttons
 * are also pressed on a bare toolbar over a recording engine, where the exact list of calls is
 * compared. What must hold in the same turn is compared directly, while fades, focus and repaints
 * are waited for.
 */
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/document_editor_chapter.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/presentation/formatting_toolbar.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/rich_editor_document_view.h"
#include "recording_editor_controller.h"
#include "support/future_wait.h"
#include "support/paint_count.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVariantAnimation>

#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// The tests count offsets in these words: block "a" opens with "Дождь", so a selection from 0 to 5
// is that whole word. The second block is there for selections that cross a block boundary.
MorvaneDocument gardenChapter()
{
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
        { MorvaneBlock::plain(QStringLiteral("a"), MorvaneBlockType::paragraph,
              QStringLiteral("Дождь шёл всю ночь над садом.")),
            MorvaneBlock::plain(QStringLiteral("b"), MorvaneBlockType::paragraph,
                QStringLiteral("Утром на дорожках стояли лужи.")) });
}

// The page geometry is fixed here, so every editor in these tests lays its pages out from the same
// numbers, and only the tone differs between them.
VirtualizedDocumentEditorSettings pageSettings(WorkspaceTone tone = WorkspaceTone::neutral)
{
    VirtualizedDocumentEditorSettings settings;
    settings.geometry = PageGeometry(600, 800, 50, 60, 50, 60, 28);
    settings.appearance = DocumentAppearance().withWorkspaceTone(tone);
    settings.chapterTitle = QStringLiteral("Сад");
    return settings;
}

// An editor over the garden chapter in a shown window, ready for use when the constructor returns:
// the first layout has been waited for, so a test may select and type at once.
struct Workspace
{
    explicit Workspace(WorkspaceTone tone = WorkspaceTone::neutral, QSize size = { 1000, 760 })
        : controller(gardenChapter())
    {
        window.resize(size);
        // The window is the parent and deletes the editor; the pointer kept here does not own it.
        editor = new ManuscriptEditor({ {}, &controller, {}, pageSettings(tone) }, &window);
        // The spy has to be in place before the event loop first runs, or the ready signal could
        // pass unseen and the wait below would run to its limit.
        QSignalSpy laidOut(editor, &ManuscriptEditor::initialLayoutReady);
        editor->setGeometry(window.rect());
        window.show();
        // Tests that ask for the application's focus widget need an active window, since Qt
        // reports none otherwise.
        window.activateWindow();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window);
        // The chapter is laid out a turn or two after the editor is made.
        test::waitUntil([&laidOut] { return !laidOut.isEmpty(); });
    }

    // Both ends lie in block "a"; equal offsets, as in (4, 4), give a collapsed selection and so
    // ask for the toolbar to go.
    void select(int start, int end)
    {
        controller.updateSelection(
            MorvaneEditorSelection(QStringLiteral("a"), start, QStringLiteral("a"), end));
    }
    // Reads how far the fade has come from the opacity effect on the slot around the toolbar, 1.0
    // being fully shown. The slot and its effect have to exist when this is called.
    double toolbarOpacity() const
    {
        auto *slot
            = editor->findChild<QWidget *>(QStringLiteral("selection-formatting-toolbar-slot"));
        return static_cast<QGraphicsOpacityEffect *>(slot->graphicsEffect())->opacity();
    }
    // A button's object name is built from its Russian label, so changing the label in the toolbar
    // changes the name looked up here.
    QToolButton *tool(const QString &label) const
    {
        return editor->findChild<QToolButton *>(QStringLiteral("editor-tool-") + label);
    }

    // Declared before the window so that it is destroyed after it: the editor goes with the window
    // and works on this controller until then.
    MorvaneEditorController controller;
    QWidget window;
    ManuscriptEditor *editor = nullptr;
};

using test::PaintCount;

// What the window shows now, as drawn piece by piece, beside the whole window drawn afresh. Asked
// until it holds: a paint still due may not have reached the window yet, while an area a change
// forgot to draw never does.
bool showsWhatAFreshPaintShows(QWidget &window)
{
    // Grabbing from the screen reads the pixels already there and paints nothing, which is what
    // exposes an area left stale.
    const QImage onScreen = window.screen()
                                ->grabWindow(window.winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    // Grabbing the widget renders it and its children anew. Both pictures are brought to one
    // format without alpha, so that only a difference in colour can make them unequal.
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A platform that cannot read the screen gives a null image; that counts as a mismatch, not as
    // a pass.
    return !onScreen.isNull() && onScreen == fresh;
}

// Sends the two events Qt itself sends for a key: first the override, by which a widget claims the
// key before the shortcuts see it, then the press. Returns whether the override was accepted, that
// is, whether the editor claims Ctrl+S for itself.
bool sendSave(QWidget *target)
{
    QKeyEvent override(
        QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, QStringLiteral("s"));
    QCoreApplication::sendEvent(target, &override);
    // The press is sent whatever the answer to the override, so a test can also show that an
    // unclaimed key saves nothing.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("s"));
    QCoreApplication::sendEvent(target, &press);
    return override.isAccepted();
}

} // namespace

class TestManuscriptEditor : public QObject
{
    Q_OBJECT

private slots:
    // Follows the toolbar through its life: none for a caret, faded in for a selection, kept while
    // the selection moves, faded out when it collapses.
    void toolbarFollowsTheSelection()
    {
        Workspace workspace;
        workspace.controller.updateSelection(MorvaneEditorSelection::caret(QStringLiteral("a"), 3));
        QVERIFY(!workspace.editor->toolbar());

        workspace.select(0, 1);
        QVERIFY(workspace.editor->toolbar());
        QCOMPARE(workspace.editor->toolbar()->objectName(),
            QStringLiteral("selection-formatting-toolbar"));
        // A short fade, not a slide: its length is what the author waits, whatever the clock of
        // a busy machine says.
        const auto *fade = workspace.editor->findChild<QVariantAnimation *>(
            QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(fade);
        QCOMPARE(fade->duration(), ManuscriptEditor::kFadeMs);
        // The toolbar exists in the same turn as the selection, but its opacity climbs over
        // several turns, so only this check waits.
        QTRY_COMPARE(workspace.toolbarOpacity(), 1.0);

        // Moving a non-empty selection keeps the toolbar without fading it again.
        workspace.select(2, 6);
        // Compared at once and without waiting: a fade started again would be caught below 1.0
        // here, while a waiting check would let it finish unnoticed.
        QCOMPARE(workspace.toolbarOpacity(), 1.0);

        workspace.select(4, 4);
        // The wish for the toolbar ends at once, but the widget lives on until its fade is over,
        // hence one direct check and one that waits.
        QVERIFY(!workspace.editor->toolbarWanted());
        QTRY_VERIFY(!workspace.editor->toolbar());

        // A selection across two blocks counts too.
        workspace.controller.updateSelection(
            MorvaneEditorSelection(QStringLiteral("a"), 5, QStringLiteral("b"), 0));
        // The end offset 0 is smaller than the start offset 5, yet the selection is not empty
        // because the end lies in a later block; offsets alone cannot tell.
        QVERIFY(workspace.editor->toolbar());
    }

    // Clicking a button would normally take the focus and could cost the text its selection, so
    // both are checked after the click, along with the mark itself.
    void boldKeepsTheSelectionAndGivesTheTextTheFocus()
    {
        Workspace workspace;
        workspace.select(0, 5);
        QToolButton *bold = workspace.tool(QStringLiteral("Полужирный"));
        QVERIFY(bold);
        QTest::mouseClick(bold, Qt::LeftButton);
        const MorvaneBlock block = workspace.controller.blockAt(0);
        QVERIFY(block.runs().first().hasMark(QStringLiteral("bold")));
        // The marked word has become a run of its own: the block held one run, and the first one
        // now ends after "Дождь".
        QCOMPARE(block.runs().first().text(), QStringLiteral("Дождь"));
        QVERIFY(
            workspace.controller.selection() && !workspace.controller.selection()->isCollapsed());
        // The focus may come back in a later turn than the click, so it is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), workspace.editor->pageEditor());
    }

    // Each row pairs a button's label, which also forms its object name, with the word the
    // recording engine writes for the command.
    void buttonsRunTheirActionsThenFocus_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("action");
        QTest::newRow("heading") << QStringLiteral("Заголовок") << QStringLiteral("heading");
        QTest::newRow("bold") << QStringLiteral("Полужирный") << QStringLiteral("bold");
        QTest::newRow("italics") << QStringLiteral("Курсив") << QStringLiteral("italics");
        QTest::newRow("strike") << QStringLiteral("Зачёркнутый") << QStringLiteral("strikethrough");
        QTest::newRow("bullets") << QStringLiteral("Маркированный список")
                                 << QStringLiteral("unorderedList");
        QTest::newRow("numbers") << QStringLiteral("Нумерованный список")
                                 << QStringLiteral("orderedList");
        QTest::newRow("quote") << QStringLiteral("Цитата") << QStringLiteral("blockquote");
    }
    void buttonsRunTheirActionsThenFocus()
    {
        QFETCH(QString, label);
        QFETCH(QString, action);
        RecordingEditorController engine;
        FormattingToolbar toolbar(engine);
        toolbar.show();
        auto *button = toolbar.findChild<QToolButton *>(QStringLiteral("editor-tool-") + label);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), label);
        QCOMPARE(button->size(), QSize(34, 34));
        QTest::mouseClick(button, Qt::LeftButton);
        // The whole list is compared, so a command sent twice, an extra one, or the focus asked
        // for before the action fails the test.
        QCOMPARE(engine.calls, (QStringList { action, QStringLiteral("focus") }));
    }

    void alignmentMenuSetsTheAlignment_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("alignment");
        QTest::newRow("left") << QStringLiteral("editor-align-left")
                              << int(DocumentTextAlignment::left);
        QTest::newRow("centre") << QStringLiteral("editor-align-center")
                                << int(DocumentTextAlignment::center);
        QTest::newRow("right") << QStringLiteral("editor-align-right")
                               << int(DocumentTextAlignment::right);
        QTest::newRow("justify") << QStringLiteral("editor-align-justify")
                                 << int(DocumentTextAlignment::justify);
    }
    // The click on the alignment button opens a menu, and a click on one of its rows sends the
    // alignment and then asks for the focus.
    void alignmentMenuSetsTheAlignment()
    {
        QFETCH(QString, key);
        QFETCH(int, alignment);
        QWidget window;
        window.resize(600, 400);
        RecordingEditorController engine;
        auto *toolbar = new FormattingToolbar(engine, &window);
        toolbar->move(100, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(
            toolbar->findChild<QToolButton *>(QStringLiteral("editor-tool-Выравнивание")),
            Qt::LeftButton);
        // The row is sought from the window and not from the toolbar, so the menu may hang
        // anywhere in the window's object tree.
        QWidget *row = window.findChild<QWidget *>(key);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        // The alignment is expected as the number the recording engine writes, then the focus, and
        // nothing from the opening of the menu.
        QCOMPARE(engine.calls,
            (QStringList { QStringLiteral("align:%1").arg(alignment), QStringLiteral("focus") }));
    }

    // In a window 300 px wide the toolbar keeps 16 px free on each side, which leaves 300 - 32 =
    // 268 px, and its row scrolls to reach the rest of the buttons.
    void narrowWindowScrollsTheToolbar()
    {
        Workspace workspace(WorkspaceTone::neutral, { 300, 500 });
        workspace.select(0, 5);
        FormattingToolbar *toolbar = workspace.editor->toolbar();
        QVERIFY(toolbar);
        // The check on scrolling means something only while the buttons need more room than the
        // window has.
        QVERIFY(toolbar->naturalWidth() > 300);
        QCOMPARE(toolbar->width(), 300 - 32);
        QCOMPARE(toolbar->height(), 52);
        QVERIFY(toolbar->row()->horizontalScrollBar()->maximum() > 0);
        // Bottom-centred, 22 px above the region's bottom edge.
        const QRect box(toolbar->mapTo(workspace.editor, QPoint(0, 0)), toolbar->size());
        // QRect::bottom() is the last row inside the box, one less than the edge, hence the + 1.
        // The edge lies at 500 - 22 = 478, so a toolbar 52 px high starts at 426.
        QCOMPARE(box.bottom() + 1, 500 - 22);
        QCOMPARE(box.left(), 16);
    }

    // Ctrl+S has to pass the edited chapter to the autosave's writer without waiting for a pause
    // in the typing. The writer here only collects the documents, so the size of the list is the
    // number of saves.
    void saveKeySavesAtOnce()
    {
        MorvaneEditorController controller(gardenChapter());
        DocumentEditorChapter chapter(controller);
        QList<MorvaneDocument> written;
        ProjectAutosave autosave(chapter, [&](const MorvaneDocument &document) {
            written.append(document);
            // A finished future tells the autosave that the write is done, so no save is left
            // pending.
            return QtFuture::makeReadyFuture();
        });
        // Declared after the controller and the autosave, so the window and its editor are
        // destroyed before the objects the editor was given.
        QWidget window;
        window.resize(900, 700);
        auto *editor
            = new ManuscriptEditor({ {}, &controller, &autosave, pageSettings() }, &window);
        editor->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        controller.replaceText(QStringLiteral("a"), QStringLiteral("Дождь кончился."), 0, 0);
        QVERIFY(sendSave(editor->pageEditor()));
        QTRY_COMPARE(written.size(), 1);
        QCOMPARE(written.first().blocks().first().text(), QStringLiteral("Дождь кончился."));

        // Without an autosave the keys are left to the window's own binding.
        editor->setInputs({ {}, &controller, {}, pageSettings() });
        // The editor now leaves the override unaccepted, which is what lets Qt hand the key to a
        // shortcut of the window.
        QVERIFY(!sendSave(editor->pageEditor()));
        QCOMPARE(written.size(), 1);
    }

    void toneIsPaintedBetweenThePages_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("neutral") << int(WorkspaceTone::neutral) << QColor(0xF3, 0xF2, 0xF0);
        QTest::newRow("warm") << int(WorkspaceTone::warm) << QColor(0xEF, 0xE9, 0xE0);
        QTest::newRow("dark") << int(WorkspaceTone::dark) << QColor(0x34, 0x32, 0x38);
    }
    // Takes one pixel of the rendered editor where neither a sheet nor a dot is drawn and compares
    // it with the tone's own colour.
    void toneIsPaintedBetweenThePages()
    {
        QFETCH(int, tone);
        QFETCH(QColor, colour);
        Workspace workspace { WorkspaceTone(tone) };
        const QImage image = workspace.editor->grab().toImage();
        // A corner of the region lies beside the sheets and between the dots.
        QCOMPARE(image.pixelColor(3, image.height() - 4).rgb(), colour.rgb());
        QVERIFY(workspace.editor->objectName() == QStringLiteral("editor-workspace-canvas"));
    }

    // A letter changes one line, while Enter splits the block and moves what follows; the rows
    // repeat this in another tone and at a size where the pages are scaled.
    void aKeystrokeRedrawsThePagesAloneAndTheWindowStaysWhole_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << int(WorkspaceTone::neutral) << QSize(1000, 760) << int(Qt::Key_A)
                                << QStringLiteral("д");
        QTest::newRow("enter") << int(WorkspaceTone::neutral) << QSize(1000, 760)
                               << int(Qt::Key_Return) << QString();
        QTest::newRow("dark, enter")
            << int(WorkspaceTone::dark) << QSize(1000, 760) << int(Qt::Key_Return) << QString();
        // Pages shrunk to fit a narrow window lie at fractional positions.
        QTest::newRow("narrow, enter")
            << int(WorkspaceTone::warm) << QSize(520, 600) << int(Qt::Key_Return) << QString();
    }
    // Counts the paints that one key causes, apart from those of the pages, and then compares the
    // window with a fresh drawing. The two checks need each other: painting too little passes the
    // first and fails the second.
    void aKeystrokeRedrawsThePagesAloneAndTheWindowStaysWhole()
    {
        QFETCH(int, tone);
        QFETCH(QSize, size);
        QFETCH(int, key);
        QFETCH(QString, text);
        Workspace workspace { WorkspaceTone(tone), size };
        VirtualizedDocumentEditor *pageEditor = workspace.editor->pageEditor();
        pageEditor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pageEditor);
        // The caret stands right after "Дождь", so the letter is added to that word and Enter
        // splits the block there.
        workspace.controller.updateSelection(MorvaneEditorSelection::caret(QStringLiteral("a"), 5));
        QTRY_VERIFY(showsWhatAFreshPaintShows(workspace.window));
        // A window that already shows the right picture may still have a repaint of it on its
        // way (a busy machine delivers it late): it is drawn now, so only the key's own can follow.
        workspace.window.repaint();
        // Everything the page editor lies on: the window, the canvas with its tone and dots and
        // the stack the editor stands in.
        QList<QWidget *> under { &workspace.window, workspace.editor, pageEditor->parentWidget() };
        for (QWidget *child :
            workspace.editor->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The ancestor of the page editor is left out because its parent is already in the
            // list, and hidden children because they are not painted.
            if (!child->isAncestorOf(pageEditor) && child->isVisible())
                under.append(child);
        }
        // Counting starts only after the repaint above, so the paints that brought the window up
        // are not taken for the key's.
        PaintCount parents(under);
        PaintCount pages({ pageEditor->viewport() });

        QTest::sendKeyEvent(QTest::Press, pageEditor, Qt::Key(key), text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, pageEditor, Qt::Key(key), text, Qt::NoModifier);
        // Waiting for the pages first gives the count below its meaning: before anything was
        // painted, zero paints of the parents would prove nothing.
        QTRY_VERIFY(pages.paints > 0);
        QCOMPARE(parents.paints, 0);
        // (Drawing the window afresh paints them all, of course.)
        QTRY_VERIFY(showsWhatAFreshPaintShows(workspace.window));
    }

    // With a session and no controller the editor shows a rich text view in place of the page
    // editor, and the same toolbar has to follow that view's selection and change the session's
    // document.
    void withoutAControllerTheSessionIsEdited()
    {
        RichEditorSession session(gardenChapter());
        QWidget window;
        window.resize(900, 700);
        auto *editor = new ManuscriptEditor({ &session, {}, {}, pageSettings() }, &window);
        editor->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!editor->pageEditor());
        QTextEdit *view = editor->richTextView();
        QVERIFY(view);
        QVERIFY(editor->findChild<QWidget *>(QStringLiteral("editor-workspace-stack")));
        QVERIFY(!editor->toolbar());

        QTextCursor cursor(view->document());
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        // The selection is made in the view, not in the session, so this also checks that the view
        // passes it on to the session, and from there to the toolbar.
        view->setTextCursor(cursor);
        QVERIFY(session.hasSelection());
        QVERIFY(editor->toolbar());
        QTest::mouseClick(
            editor->findChild<QToolButton *>(QStringLiteral("editor-tool-Курсив")), Qt::LeftButton);
        // The mark is named "italic" in the document, unlike the word "italics" that the recording
        // engine uses for the command.
        QVERIFY(
            session.document().blocks().first().runs().first().hasMark(QStringLiteral("italic")));
        QTRY_COMPARE(QApplication::focusWidget(), view);

        // Collapsing the selection fades the toolbar out.
        cursor.clearSelection();
        view->setTextCursor(cursor);
        QTRY_VERIFY(!editor->toolbar());
    }

    // Checks the order of the first layout: nothing is planned when the constructor returns, and
    // the plan is complete by the time the ready signal is sent.
    void chapterIsLaidOutApartFromTheScreenAndBeforeItIsReportedReady()
    {
        MorvaneEditorController controller(gardenChapter());
        QWidget window;
        window.resize(1000, 760);
        auto *editor = new ManuscriptEditor({ {}, &controller, {}, pageSettings() }, &window);
        // Building the editor lays nothing out: the chapter's text waits for a turn of its own.
        QVERIFY(editor->pageEditor());
        // Before the layout there is one page with no blocks on it, a list holding one empty list,
        // and not an empty list of pages.
        QCOMPARE(editor->pageEditor()->pages(), QList<QStringList> { QStringList() });
        QSignalSpy pages(editor, &ManuscriptEditor::pageStructureChanged);
        bool laidOutWhenReady = false;
        // The pages are looked at inside the signal, since a check made after the wait could not
        // tell a layout done before the signal from one done just after it.
        QObject::connect(editor, &ManuscriptEditor::initialLayoutReady, editor, [&] {
            const QList<QStringList> &planned = editor->pageEditor()->pages();
            laidOutWhenReady = !planned.isEmpty() && !planned.constFirst().isEmpty();
        });
        // Connected after the lambda above: Qt calls slots in the order of connection, so the flag
        // is already set when this spy records the signal.
        QSignalSpy ready(editor, &ManuscriptEditor::initialLayoutReady);
        window.show();
        QVERIFY(test::nextSignal(ready));
        QVERIFY(laidOutWhenReady);
        // The first layout reaches the workspace's pagination as any later one does.
        QTRY_VERIFY(!pages.isEmpty());
        // The last signal is compared, not the first, because the structure may be reported more
        // than once; its argument has to equal the plan the page editor holds now.
        QCOMPARE(pages.constLast().constFirst().value<QList<QStringList>>(),
            editor->pageEditor()->pages());
    }

    // Moving to another chapter swaps the controller under the same page editor, so whatever hung
    // on the old controller, its toolbar and its selection, has to be let go.
    void newControllerKeepsThePageEditorAndDropsTheOldToolbar()
    {
        Workspace workspace;
        workspace.select(0, 5);
        QVERIFY(workspace.editor->toolbar());
        VirtualizedDocumentEditor *pageEditor = workspace.editor->pageEditor();
        MorvaneEditorController next(MorvaneDocument(QStringLiteral("next"), QStringLiteral("Дом"),
            { MorvaneBlock::plain(QStringLiteral("x"), MorvaneBlockType::paragraph,
                QStringLiteral("Дом стоял на холме.")) }));
        // Made after the workspace has seen its first layout, so the one signal counted below
        // belongs to the new chapter.
        QSignalSpy ready(workspace.editor, &ManuscriptEditor::initialLayoutReady);
        workspace.editor->setInputs({ {}, &next, {}, pageSettings() });
        QCOMPARE(workspace.editor->pageEditor(), pageEditor);
        QCOMPARE(pageEditor->controller(), &next);
        // The old toolbar is gone in the same turn, without the fade that a collapsed selection
        // gets.
        QVERIFY(!workspace.editor->toolbar());
        QTRY_COMPARE(ready.size(), 1);

        // The old chapter's selection no longer reaches the toolbar.
        workspace.select(0, 3);
        // The old controller is still alive and still changes its selection, so this shows that
        // the editor has stopped listening to it.
        QVERIFY(!workspace.editor->toolbar());
        next.updateSelection(
            MorvaneEditorSelection(QStringLiteral("x"), 0, QStringLiteral("x"), 3));
        QVERIFY(workspace.editor->toolbar());
    }
};

MORVANE_TEST(TestManuscriptEditor)
#include "tst_manuscript_editor.moc"
