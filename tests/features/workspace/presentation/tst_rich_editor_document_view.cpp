/*
 * Checks how a chapter is styled, shown, tapped and edited in the rich editor view, and that the
 * session behind the view stays in step with it. Stylesheet rules and the link rule are tested by
 * direct calls, without a window. The other tests build a Viewing, which ties a session to a view
 * in a shown window, then send it real Qt mouse, key and context-menu events and read the result
 * back from the view's document, the session or the recorded callbacks. Expected positions depend
 * on the text of one small fixed chapter, so changing its words or block order shifts what the
 * tests point at.
 */
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/presentation/rich_editor_document_view.h"
#include "features/workspace/presentation/rich_editor_stylesheet.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <limits>
#include <memory>

using namespace morvane;

namespace {

// Takes the runs by value and moves them in; the metadata is an empty JSON object, not a null one.
MorvaneBlock block(const QString &id, MorvaneBlockType type, QList<MorvaneTextRun> runs)
{
    return MorvaneBlock(id, type, std::move(runs), MorvaneMetadata(Json::object()));
}

// A label, a title and a paragraph whose words carry an edit over a note, a note alone and a
// character mention.
MorvaneDocument anchoredChapter()
{
    // With one separator between blocks, the label takes positions 0 to 7, the title starts at 8
    // and the paragraph at 12. That puts "дождь" at 18, "туман" at 26, "Анна" at 35 and "спит" at
    // 40. Block index 2 is the paragraph, which the bold test relies on.
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
        { block(QStringLiteral("label"), MorvaneBlockType::chapterLabel, { MorvaneTextRun(QStringLiteral("ГЛАВА I"), {}) }),
            block(QStringLiteral("title"), MorvaneBlockType::heading, { MorvaneTextRun(QStringLiteral("Сад"), {}) }),
            block(QStringLiteral("p"), MorvaneBlockType::paragraph,
                { MorvaneTextRun(QStringLiteral("Утром "), {}),
                    MorvaneTextRun(QStringLiteral("дождь"), { QStringLiteral("edit:e1"), QStringLiteral("note:n1") }),
                    MorvaneTextRun(QStringLiteral(" и "), {}),
                    MorvaneTextRun(QStringLiteral("туман"), { QStringLiteral("note:n2") }),
                    MorvaneTextRun(QStringLiteral(", а "), {}),
                    MorvaneTextRun(QStringLiteral("Анна"), { QStringLiteral("transient-highlight:character:anna") }),
                    MorvaneTextRun(QStringLiteral(" спит."), {}) }) });
}

// One callback as it arrived: which of the three openers ran, and the id it was handed, already
// stripped of the "edit:" or "note:" prefix that the run carries.
struct Tapped
{
    QString kind;
    QString id;
};

// The view of the chapter in a shown window, recording what its callbacks receive.
struct Viewing
{
    // The callbacks capture this, so a Viewing has to stay where it was built. With
    // annotationCallbacks false the given inputs reach the view unchanged, which lets a test leave
    // an opener out.
    explicit Viewing(RichEditorDocumentViewInputs inputs = {}, bool annotationCallbacks = true)
        : session(anchoredChapter())
    {
        if (annotationCallbacks) {
            inputs.openEdit = [this](const QString &id, const QPoint &) { taps.append({ "edit", id }); };
            inputs.openNote = [this](const QString &id, const QPoint &) { taps.append({ "note", id }); };
            inputs.openCharacter = [this](const QString &id, const QPoint &) { taps.append({ "character", id }); };
        }
        window.resize(900, 600);
        // Built after the callbacks are filled in, because inputs is moved from here and must not
        // be read again. The window becomes the parent and so deletes the view.
        view = new RichEditorDocumentView(session, std::move(inputs), &window);
        view->setGeometry(window.rect());
        window.show();
        // The mouse helpers need real geometry, so the constructor waits for the window to appear.
        // The result is not checked; a window that never shows up makes the later assertions fail
        // instead.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window);
    }

    // An index in the plain text can serve as a cursor position because a block break counts as
    // one character in both. The first match wins, and a word that is absent gives -1.
    int positionOf(const QString &word) const
    {
        return view->document()->toPlainText().indexOf(word);
    }

    // The middle of the character at `position`, in the viewport.
    QPoint pointAt(int position) const
    {
        QTextCursor before(view->document());
        before.setPosition(position);
        QTextCursor after(view->document());
        after.setPosition(position + 1);
        // The caret rectangles before and after the character give its two edges: with lefts at
        // 100 and 112 the point lies at x 106. Both positions must be on the same visual line, so
        // the last character before a wrap or block end will not do.
        const QRect left = view->cursorRect(before);
        return { (left.left() + view->cursorRect(after).left()) / 2, left.center().y() };
    }

    void tap(int position)
    {
        // The click goes to the viewport, as that is the widget which receives mouse input in a
        // scrolling text view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(position));
    }

    // The start becomes the anchor and the end the caret, so an end below the start selects
    // backwards. Equal values just place the caret.
    void select(int start, int end)
    {
        QTextCursor cursor(view->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }

    QWidget *openMenuAt(int position)
    {
        const QPoint at = pointAt(position);
        // The request is built by hand, since a simulated right click does not bring a
        // context-menu event with it. It carries the same spot twice, in viewport and in screen
        // coordinates.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &request);
        // The menu is found by object name anywhere below the window. The result is null when no
        // menu opened, so callers check it before use.
        return window.findChild<QWidget *>(QStringLiteral("morvane-context-menu"));
    }

    // Declared before the window on purpose: members are destroyed in reverse, so the window takes
    // the view down while the session it refers to still exists.
    RichEditorSession session;
    QWidget window;
    // Not owned here; the parent window deletes it.
    RichEditorDocumentView *view;
    // Kept as a list, not a last value, so that a tap which fires two callbacks shows up in the
    // size.
    QList<Tapped> taps;
};

// Walks the blocks from the start and returns the first whose session id matches. With no match it
// returns an invalid block, whose text and layout must not be relied on.
QTextBlock blockWithId(const QTextDocument &document, const QString &id)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (RichEditorSession::blockIdOf(block) == id)
            return block;
    }
    return {};
}

// Sends the press alone, without a release, and the handler has run by the time this returns. The
// text is separate from the key code: a shortcut may carry text that must not be typed, and a
// letter may come with no key code at all.
void sendViewKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(to, &press);
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, where there is one.
class TestRichEditorDocumentView : public QObject
{
    Q_OBJECT

private slots:
    void blockStylesScaleWithTheTypography_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("fontSizePt");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("below");

        // The sizes are pixels for a type size in points. At 13.5 the body is 20.5, the label 0.56
        // of that (11.48) and the heading 2.33 times that (47.765). Doubling to 27 doubles the
        // sizes, while weight, line height ratio and the space below stay as they were.
        QTest::newRow("paragraph") << "paragraph" << 13.5 << "Literata" << 20.5 << 500 << 1.64 << 22.0;
        QTest::newRow("label") << "chapterLabel" << 13.5 << "Inter" << 11.48 << 800 << 1.2 << 14.0;
        QTest::newRow("heading") << "header1" << 13.5 << "Literata" << 47.765 << 600 << 1.0 << 32.0;
        QTest::newRow("quote keeps the body look") << "blockquote" << 13.5 << "Literata" << 20.5 << 500 << 1.64 << 22.0;
        QTest::newRow("larger type") << "paragraph" << 27.0 << "Literata" << 41.0 << 500 << 1.64 << 22.0;
        QTest::newRow("larger heading") << "header1" << 27.0 << "Literata" << 95.53 << 600 << 1.0 << 32.0;
    }

    void blockStylesScaleWithTheTypography()
    {
        QFETCH(QString, type);
        QFETCH(double, fontSizePt);
        const BlockTextStyle style = RichEditorStylesheet::forBlock(
            type, ManuscriptTypography().withFontSizePt(fontSizePt));
        QTEST(style.family, "family");
        QFETCH(double, size);
        // Compared in whole thousandths of a pixel, so 47.765 becomes 47765 and floating-point
        // noise from the scaling does not count.
        QCOMPARE(qRound(style.pixelSize * 1000), qRound(size * 1000));
        QTEST(style.weight, "weight");
        QTEST(style.lineHeight, "lineHeight");
        QTEST(style.bottomPadding, "below");
    }

    void paragraphGapAndTrackingFollowTheTypography()
    {
        const ManuscriptTypography typography
            = ManuscriptTypography().withParagraphSpacingPt(18).withLetterSpacingEm(0.1).withLineHeight(1.55 * 1.5);
        // The paragraph's own ratio is 1.64 where the typography says 1.55, so a setting of 1.55 ×
        // 1.5 must come out as 1.64 × 1.5 = 2.46, not as 2.325. Tracking is given in em of the
        // body size: 0.1 × 20.5 = 2.05 px. The space below goes from 22 to 44.
        const BlockTextStyle style = RichEditorStylesheet::forBlock(u"paragraph", typography);
        QCOMPARE(style.bottomPadding, 44.0);
        QCOMPARE(style.letterSpacing, 2.05);
        QCOMPARE(style.lineHeight, 1.64 * 1.5);
    }

    void onlyUsablePaddingsCount_data()
    {
        QTest::addColumn<double>("entry");
        QTest::addColumn<double>("padding");
        QTest::newRow("gap") << 37.5 << 37.5;
        // Zero is a valid gap that happens to equal the fallback. Infinity needs its own row
        // because it passes a plain "greater than zero" test, and NaN because it fails comparisons
        // in either direction.
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("negative") << -4.0 << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void onlyUsablePaddingsCount()
    {
        QFETCH(double, entry);
        const QHash<QString, double> paddings { { QStringLiteral("p"), entry } };
        QTEST(RichEditorStylesheet::topPadding(paddings, QStringLiteral("p")), "padding");
        // A block without an entry gets no gap, the same as one with an unusable entry.
        QCOMPARE(RichEditorStylesheet::topPadding(paddings, QStringLiteral("other")), 0.0);
    }

    void theFirstMatchingAnchorSetsTheLook_data()
    {
        QTest::addColumn<QStringList>("attributions");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("wavy");
        // The note stands first in the list and the edit still wins, so precedence comes from the
        // kind of anchor and not from its place among the attributions. The colours are ARGB with
        // a low alpha, 0x33 here, which is why they are built with fromRgba.
        QTest::newRow("edit over note") << QStringList { "note:n", "edit:e" } << QColor::fromRgba(0x338B6FC9) << false;
        QTest::newRow("note") << QStringList { "bold", "note:n" } << QColor::fromRgba(0x3DEFB960) << false;
        QTest::newRow("character over spelling")
            << QStringList { "transient-highlight:spelling:x", "transient-highlight:character:c" }
            << QColor::fromRgba(0x2E58A6E7) << false;
        // An invalid colour in this column means that no background may be set at all.
        QTest::newRow("spelling") << QStringList { "transient-highlight:spelling:x" } << QColor() << true;
        QTest::newRow("plain") << QStringList { "bold" } << QColor() << false;
    }

    void theFirstMatchingAnchorSetsTheLook()
    {
        QFETCH(QStringList, attributions);
        QFETCH(QColor, background);
        const QTextCharFormat look = RichEditorStylesheet::inlineLook(attributions);
        // Looks for the property itself: an unset background still hands back a brush with a
        // colour, so comparing colours alone could not tell "none" from "set".
        QCOMPARE(look.hasProperty(QTextFormat::BackgroundBrush), background.isValid());
        if (background.isValid())
            QCOMPARE(look.background().color(), background);
        QTEST(look.underlineStyle() == QTextCharFormat::WaveUnderline, "wavy");
    }

    // Styling is the view's own work, so it must not leave anything for the user to undo. Block
    // margins and leading are read from the document, the typeface from the layout.
    void theViewSetsTheBlocksWithoutAnUndoStep()
    {
        Viewing viewing;
        QTextDocument &text = *viewing.view->document();
        const QTextBlock title = blockWithId(text, QStringLiteral("title"));
        QCOMPARE(title.blockFormat().bottomMargin(), 32.0);
        // The leading, to the layout's 1/64 px.
        QVERIFY(std::abs(blockWithId(text, QStringLiteral("p")).blockFormat().lineHeight() - 20.5 * 1.64) <= 1.0 / 128);
        // The laid-out paragraph is in the body type; the document's own formats stay untouched.
        const QList<QTextLayout::FormatRange> laid = blockWithId(text, QStringLiteral("p")).layout()->formats();
        // Guards the first() call below, which needs a non-empty list.
        QVERIFY(!laid.isEmpty());
        // Pixels to points at 96 dpi: 20.5 × 0.75 = 15.375.
        QCOMPARE(laid.first().format.fontPointSize(), 20.5 * 0.75);
        QCOMPARE(text.availableUndoSteps(), 0);


        // Page gaps given with a fresh chapter make no step either.
        RichEditorDocumentViewInputs gaps;
        // One usable gap and one negative one; the title's must end up as a top margin of 0.
        gaps.blockTopPaddings = { { QStringLiteral("p"), 120.0 }, { QStringLiteral("title"), -1.0 } };
        Viewing spaced(gaps, false);
        QTextDocument &spacedText = *spaced.view->document();
        // The gap comes on top of the space below the block above: laid out, the paragraph
        // starts 120 px lower than without it, not max(120, 32) − 32.
        const QTextBlock spacedTitle = blockWithId(spacedText, QStringLiteral("title"));
        // Asking for the size forces a full layout. Layout is otherwise done lazily, and the block
        // positions compared below could still be unset. Both documents need it, as their
        // difference is what is measured.
        spacedText.documentLayout()->documentSize();
        text.documentLayout()->documentSize();
        QCOMPARE(blockWithId(spacedText, QStringLiteral("p")).layout()->position().y()
                - blockWithId(text, QStringLiteral("p")).layout()->position().y(),
            120.0);
        QCOMPARE(spacedTitle.blockFormat().topMargin(), 0.0);
        QCOMPARE(spacedText.availableUndoSteps(), 0);
    }

    void tapsOpenTheAnchorUnderThePointer_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("withEditCallback");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        // The rows name the word to tap and the callback expected. An empty kind stands for "no
        // callback", and the id is then not looked at.
        QTest::newRow("edit over a note") << "дождь" << true << "edit" << "e1";
        // The same word as above, but with no opener for edits the tap must reach the note lying
        // under the edit.
        QTest::newRow("note when edits are not opened here") << "дождь" << false << "note" << "n1";
        QTest::newRow("note") << "туман" << true << "note" << "n2";
        QTest::newRow("character") << "Анна" << true << "character" << "anna";
        QTest::newRow("plain word") << "спит" << true << "" << "";
    }

    void tapsOpenTheAnchorUnderThePointer()
    {
        QFETCH(QString, word);
        QFETCH(bool, withEditCallback);
        QFETCH(QString, kind);
        // Built without callbacks and given them through setInputs afterwards, so the test also
        // covers inputs that change on a living view.
        Viewing viewing({}, false);
        RichEditorDocumentViewInputs inputs;
        inputs.openNote = [&viewing](const QString &id, const QPoint &) { viewing.taps.append({ "note", id }); };
        inputs.openCharacter = [&viewing](const QString &id, const QPoint &) { viewing.taps.append({ "character", id }); };
        if (withEditCallback)
            inputs.openEdit = [&viewing](const QString &id, const QPoint &) { viewing.taps.append({ "edit", id }); };
        viewing.view->setInputs(inputs);

        // Aims at the third letter, well inside the word, so that rounding at its edges cannot hit
        // a neighbouring run. For "дождь" that is 18 + 2 = 20.
        const int position = viewing.positionOf(word) + 2;
        viewing.tap(position);
        if (kind.isEmpty()) {
            // The caret may land on either side of the tapped letter because the click is in its
            // middle; hence the tolerance of one.
            QVERIFY(viewing.taps.isEmpty());
            // The tap falls through to the editor, which puts the caret where it landed.
            QVERIFY(qAbs(viewing.view->textCursor().position() - position) <= 1);
            return;
        }
        QCOMPARE(viewing.taps.size(), 1);
        QCOMPARE(viewing.taps.first().kind, kind);
        QTEST(viewing.taps.first().id, "id");
        // With nothing selected the caret goes to the end of the tapped line, in view and session.
        const QTextBlock paragraph = blockWithId(*viewing.view->document(), QStringLiteral("p"));
        // A block's length includes its separator, so the end of the text is one less: 12 + 34 - 1
        // = 45. The end of the line and of the block coincide because the paragraph fits on one
        // line in this window.
        QCOMPARE(viewing.view->textCursor().position(), paragraph.position() + paragraph.length() - 1);
        QCOMPARE(viewing.session.cursor().position(), viewing.view->textCursor().position());
    }

    // Counterpart of the caret case above: with 0 to 4 selected, the callback still runs but the
    // caret is not sent to the end of the line.
    void aTapOnAnAnchorKeepsTheSelection()
    {
        Viewing viewing;
        viewing.select(0, 4);
        viewing.tap(viewing.positionOf(QStringLiteral("туман")) + 1);
        QCOMPARE(viewing.taps.size(), 1);
        QCOMPARE(viewing.view->textCursor().anchor(), 0);
        QCOMPARE(viewing.view->textCursor().position(), 4);
    }

    void theMenuEnablesTheClipboardByTheSelection_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("addsNotes");
        QTest::newRow("caret") << false << false;
        QTest::newRow("selection") << true << false;
        QTest::newRow("selection, notes") << true << true;
    }

    void theMenuEnablesTheClipboardByTheSelection()
    {
        QFETCH(bool, selected);
        QFETCH(bool, addsNotes);
        RichEditorDocumentViewInputs inputs;
        QList<QPoint> notesAdded;
        // Has to be set before the Viewing is built, which copies the inputs. The list it fills is
        // declared earlier, so it outlives the view.
        if (addsNotes)
            inputs.addNote = [&notesAdded](const QPoint &at) { notesAdded.append(at); };
        Viewing viewing(inputs, false);
        if (selected)
            viewing.select(0, 3);
        const int clicked = viewing.positionOf(QStringLiteral("спит")) + 1;
        QWidget *menu = viewing.openMenuAt(clicked);
        QVERIFY(menu);
        if (selected) {
            // A right click elsewhere keeps the range it would act on.
            QCOMPARE(viewing.view->textCursor().anchor(), 0);
            QCOMPARE(viewing.view->textCursor().position(), 3);
        } else {
            // Without a selection the right click moves the caret to the clicked letter, give or
            // take the side it falls on.
            QVERIFY(qAbs(viewing.view->textCursor().position() - clicked) <= 1);
        }
        // Cut and copy need a range to act on, so they follow the selection.
        for (const char *key : { "editor-menu-cut", "editor-menu-copy" }) {
            QWidget *row = menu->findChild<QWidget *>(QString::fromLatin1(key));
            QVERIFY2(row, key);
            QCOMPARE(row->isEnabled(), selected);
        }
        // These rows stay enabled with a bare caret too, marks and block types included.
        for (const char *key : { "editor-menu-paste", "editor-menu-select-all", "editor-menu-bold",
                 "editor-menu-italic", "editor-menu-strikethrough", "editor-menu-heading",
                 "editor-menu-blockquote" }) {
            QWidget *row = menu->findChild<QWidget *>(QString::fromLatin1(key));
            QVERIFY2(row, key);
            QVERIFY2(row->isEnabled(), key);
        }
        QWidget *addNote = menu->findChild<QWidget *>(QStringLiteral("editor-menu-add-note"));
        // The row is left out altogether, not greyed, when there is no callback for it.
        QCOMPARE(addNote != nullptr, addsNotes);
        if (addNote) {
            QTest::mouseClick(addNote, Qt::LeftButton);
            // Keeps the event loop running until the callback arrives, as it need not have run by
            // the time the click returns.
            QTRY_COMPARE(notesAdded.size(), 1);
        }
    }

    void theMenuTogglesMarksOnTheSession()
    {
        Viewing viewing({}, false);
        const int start = viewing.positionOf(QStringLiteral("Утром"));
        viewing.select(start, start + 5);
        // Opened inside the selected word, 12 to 17, so the range is what the command acts on.
        QWidget *menu = viewing.openMenuAt(start + 2);
        QVERIFY(menu);
        QTest::mouseClick(menu->findChild<QWidget *>(QStringLiteral("editor-menu-bold")), Qt::LeftButton);
        // Read from the session, not the view, to prove that the mark reached the chapter. The
        // first run of block 2 holds the selected word.
        QTRY_VERIFY(viewing.session.document().blocks().at(2).runs().first().hasMark(QStringLiteral("bold")));
    }

    void controlASelectsTheChapterAndALetterTypes()
    {
        int selectAllCalls = 0;
        RichEditorDocumentViewInputs inputs;
        inputs.selectAll = [&selectAllCalls] { ++selectAllCalls; };
        Viewing viewing(inputs, false);
        viewing.select(3, 3);
        const QString before = viewing.view->document()->toPlainText();
        // The event carries the text "a" along with Control; the unchanged text afterwards shows
        // that the shortcut was not also typed.
        sendViewKey(viewing.view, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QCOMPARE(selectAllCalls, 1);
        QCOMPARE(viewing.view->document()->toPlainText(), before);
        sendViewKey(viewing.view, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCOMPARE(selectAllCalls, 1);
        // The letter goes in after the third character, so the handled shortcut left the caret
        // where it was: "ГЛАВА I" becomes "ГЛАaВА I".
        QCOMPARE(viewing.view->document()->toPlainText(), before.left(3) + "a" + before.mid(3));

        // Without a handler of its own the view selects every block in the session.
        Viewing plain({}, false);
        sendViewKey(plain.view, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        // Sizes are compared because the strings differ: selected text marks block breaks with
        // U+2029, plain text with a newline. Both count as one character.
        QTRY_COMPARE(plain.session.cursor().selectedText().size(),
            plain.view->document()->toPlainText().size());
        QCOMPARE(plain.view->textCursor().selectedText(), plain.session.cursor().selectedText());
    }


    // Letters typed in a row are one undo step, and a key that only moves the caret or copies is
    // no change of the chapter.
    void typingIsOneStepAndMovingIsNoEdit()
    {
        Viewing viewing({}, false);
        viewing.view->setFocus();
        viewing.select(3, 3);
        const QString before = viewing.view->document()->toPlainText();
        const int revision = viewing.session.revision();
        sendViewKey(viewing.view, Qt::Key_Right, Qt::NoModifier);
        // Shift+End makes a selection for the copy to take, and the plain Left below drops it
        // again. If it stayed, the letters typed later would replace it and the size would not
        // grow by three.
        sendViewKey(viewing.view, Qt::Key_End, Qt::ShiftModifier);
        sendViewKey(viewing.view, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
        sendViewKey(viewing.view, Qt::Key_Left, Qt::NoModifier);
        QCOMPARE(viewing.session.revision(), revision);

        // Sent with key code 0, so the view has to go by the event's text to recognise them.
        for (const QString &letter : { QStringLiteral("с"), QStringLiteral("о"), QStringLiteral("н") })
            sendViewKey(viewing.view, 0, Qt::NoModifier, letter);
        QVERIFY(viewing.session.revision() > revision);
        QCOMPARE(viewing.view->document()->toPlainText().size(), before.size() + 3);
        sendViewKey(viewing.view, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QCOMPARE(viewing.view->document()->toPlainText().size(), before.size() + 2);
        // The deletion is a step of its own: the first undo brings the deleted letter back (+3),
        // and the second removes all three typed letters at once.
        sendViewKey(viewing.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(viewing.view->document()->toPlainText().size(), before.size() + 3);
        sendViewKey(viewing.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(viewing.view->document()->toPlainText(), before);
    }

    void pasteTakesTheTextOnly()
    {
        Viewing viewing({}, false);
        viewing.select(0, 0);
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto *data = new QMimeData;
        // The HTML and plain forms carry the same word, and the HTML adds bold and an image.
        // Whatever comes through beyond the word shows that the rich form was used.
        data->setHtml(QStringLiteral("<b>снег</b><img src=\"file:///etc/hostname\">"));
        data->setText(QStringLiteral("снег"));
        QApplication::clipboard()->setMimeData(data);
        viewing.view->paste();
        const QTextBlock label = viewing.view->document()->begin();
        QVERIFY(label.text().startsWith(QStringLiteral("снегГЛАВА")));
        // Qt documents hold an image as this placeholder character, so its absence means no image
        // was inserted.
        QVERIFY(!label.text().contains(QChar::ObjectReplacementCharacter));
        QVERIFY(!viewing.session.document().blocks().first().runs().first().hasMark(QStringLiteral("bold")));
    }

    void onlyWebAndMailLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://example.org/a" << true;
        // QUrl lowers the case of the scheme while parsing, so this row has to pass like the
        // lower-case one.
        QTest::newRow("https, upper case") << "HTTPS://example.org" << true;
        QTest::newRow("mail") << "mailto:author@example.org" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        // Parsed as a relative path with an empty scheme, which has to be refused as well.
        QTest::newRow("no scheme") << "example.org" << false;
    }

    void onlyWebAndMailLinksOpen()
    {
        QFETCH(QString, link);
        // Asked on the class itself, so the rule is checked without building a view or a session.
        QTEST(RichEditorDocumentView::opensLink(QUrl(link)), "opens");
    }
};

// Registers the class with the test registry. The moc include has to come after the class, since
// Q_OBJECT is used in a source file and the generated code needs the full definition.
MORVANE_TEST(TestRichEditorDocumentView)
#include "tst_rich_editor_document_view.moc"
