/*
 * Shows a chapter's text document in a QTextEdit and keeps caret, selection and spacing in step
 * with the session that owns it. Caret moves made here go to the session, and the session's own
 * changes come back through followSession, which compares the two cursors first so the exchange
 * settles. Type is drawn by a highlighter, while margins and line heights are written into the
 * block formats by restyleBlocks, after each change and in a deferred, coalesced pass. Key, input
 * method and inserted-text edits pass through editAsOneStep, so that later spacing changes have an
 * edit block to join. Clicks are resolved to a character by hitAt before QTextEdit sees them,
 * which lets links and anchored text react in place of the caret.
 */
#include "features/workspace/presentation/rich_editor_document_view.h"

#include "core/ui/clipboard_text.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_menu_action.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/presentation/rich_editor_stylesheet.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

const QColor kSheet(0xFF, 0xFE, 0xFB);
constexpr int kColumnTop = 48;
constexpr int kColumnSideMin = 24;

// The tolerance is far below one grid step of 1/64 (0.015625), so two different values from
// onLayoutGrid can't pass as equal, while floating-point noise in a stored margin doesn't count as
// a change.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// The layout keeps positions in 64ths of a pixel; lengths already on that grid add up without
// rounding, so a page gap planned from them lands where it was planned.
double onLayoutGrid(double pixels)
{
    // For example 10.3 gives 659.2 sixty-fourths, rounded to 659, which is 10.296875 pixels.
    return std::round(pixels * 64) / 64;
}

} // namespace

// Sets the type of every stretch from its block's style and tints anchored stretches. It works on
// the laid-out text only, so the look never enters the document or its undo history.
class RichEditorStyler : public QSyntaxHighlighter
{
public:
    RichEditorStyler(QTextDocument *document, ManuscriptTypography typography, double zoom,
        QObject *parent)
        : QSyntaxHighlighter(parent)
        , m_typography(std::move(typography))
        , m_zoom(zoom)
    {
        // Attached in the body, when typography and zoom are already held: highlightBlock reads
        // both for each block.
        setDocument(document);
    }

    void setTypography(const ManuscriptTypography &typography, double zoom)
    {
        // Equal values return early because rehighlight goes through the whole chapter again.
        if (typography == m_typography && zoom == m_zoom)
            return;
        m_typography = typography;
        m_zoom = zoom;
        rehighlight();
    }

protected:
    // Looks up one style for the block, then formats it fragment by fragment, since bold and
    // attributions can differ inside a paragraph.
    void highlightBlock(const QString &) override
    {
        const QTextBlock block = currentBlock();
        const BlockTextStyle style = RichEditorStylesheet::forBlock(
            RichEditorSession::blockTypeNameOf(block), m_typography, m_zoom);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat own = fragment.charFormat();
            // The look starts from what the attributions ask for; the setters below then override
            // family, size, weight, spacing and colour with the block's values. Whatever else
            // inlineLook set, such as a tint, stays.
            QTextCharFormat look
                = RichEditorStylesheet::inlineLook(RichEditorSession::attributionsOf(own));
            look.setFontFamilies({ style.family });
            // Pixels become points at 96 pixels to 72 points: 16 pixels give 12 points.
            look.setFontPointSize(style.pixelSize * 72.0 / 96.0);
            // The heavier of the two wins. A block style of 400 with bold text becomes 700, while
            // a block style of 800 stays 800 and isn't thinned by bold.
            look.setFontWeight(std::max(style.weight, own.fontWeight() > QFont::Normal ? int(QFont::Bold) : 0));
            look.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            look.setFontLetterSpacing(style.letterSpacing);
            look.setFontHintingPreference(QFont::PreferNoHinting);
            look.setForeground(style.colour);
            // Fragment positions count from the start of the document, setFormat counts from the
            // start of the block: a fragment at 125 in a block at 120 starts at 5.
            setFormat(fragment.position() - block.position(), fragment.length(), look);
        }
    }

private:
    ManuscriptTypography m_typography;
    double m_zoom;
};

RichEditorDocumentView::RichEditorDocumentView(
    RichEditorSession &session, RichEditorDocumentViewInputs inputs, QWidget *parent)
    : QTextEdit(parent)
    , m_session(&session)
    , m_inputs(std::move(inputs))
{
    setFrameShape(QFrame::NoFrame);
    // The view only borrows the document, which remains the session's. It has to be set before the
    // styler and the connections below, as they all take it from document().
    setDocument(&session.textDocument());
    m_styler = new RichEditorStyler(document(), m_inputs.typography, m_inputs.zoom, this);
    QPalette look = palette();
    look.setColor(QPalette::Base, kSheet);
    look.setColor(QPalette::Window, kSheet);
    setPalette(look);
    setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    // Styling and the first cursor come before the connections, so neither is reported back by
    // this view as a change of the author's.
    restyleBlocks();
    setTextCursor(session.cursor());

    const auto tellSession = [this] {
        if (m_session)
            m_session->setCursor(textCursor());
        scheduleCaretReport();
    };
    // Both signals are needed: a selection can change while the caret keeps its position, for
    // instance when it is cleared in place.
    connect(this, &QTextEdit::cursorPositionChanged, this, tellSession);
    connect(this, &QTextEdit::selectionChanged, this, tellSession);
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        scheduleRestyle();
        scheduleCaretReport();
    });
    connect(&session, &DocumentEditorController::changed, this, &RichEditorDocumentView::followSession);
    // A selection made through the session (a search match shown in the text) is shown and
    // scrolled to.
    connect(&session, &RichEditorSession::focusRequested, this, [this] {
        // The session's cursor is taken over first, because ensureCursorVisible scrolls to the
        // view's own cursor.
        followSession();
        ensureCursorVisible();
        setFocus(Qt::OtherFocusReason);
    });
    scheduleCaretReport();
}

RichEditorDocumentView::~RichEditorDocumentView()
{
    // The styler takes its look off the document as it goes, which the session hears as an edit:
    // this half-destroyed view must not answer.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    disconnect(document(), nullptr, this, nullptr);
    // Deleted here rather than left to the QObject parent, which would remove it only after this
    // class's members are gone.
    delete m_styler;
}

void RichEditorDocumentView::setInputs(RichEditorDocumentViewInputs inputs)
{
    // Compared before the new inputs are moved in, while the old ones are still there. Only these
    // three values affect the block formats; new callbacks alone leave the document untouched.
    const bool restyle = inputs.blockTopPaddings != m_inputs.blockTopPaddings
        || !(inputs.typography == m_inputs.typography) || inputs.zoom != m_inputs.zoom;
    m_inputs = std::move(inputs);
    m_styler->setTypography(m_inputs.typography, m_inputs.zoom);
    if (restyle)
        restyleBlocks();
    scheduleCaretReport();
}

RichEditorSession *RichEditorDocumentView::session() const
{
    return m_session;
}

void RichEditorDocumentView::setColumnMargins(bool shown)
{
    // Passing true only sets the flag, and the margins follow with the next resizeEvent. After
    // false, resizeEvent leaves the margins alone, so the zeros set below last.
    m_columnMargins = shown;
    if (shown)
        return;
    setViewportMargins(0, 0, 0, 0);
    // The sheets under the view are the paper.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool RichEditorDocumentView::opensLink(const QUrl &url)
{
    // Only web and mail links qualify. A link to a local file, or one with no scheme, is refused
    // even though QUrl may consider it valid.
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

void RichEditorDocumentView::keyPressEvent(QKeyEvent *event)
{
    // Caught before QTextEdit handles it, so that the key and the menu item both end in
    // selectWholeChapter.
    if (event->matches(QKeySequence::SelectAll)) {
        selectWholeChapter();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        // Once a step is undone or redone, the remembered end of typing no longer describes the
        // latest step, so the next letter has to start a new one.
        m_typingEnd.reset();
        QTextEdit::keyPressEvent(event);
        return;
    }
    // A space is printable and so continues a run of letters. Return and Tab carry control
    // characters: they still count as edits below, but end the run.
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    // An edit block that changed nothing still tells the document's listeners it changed: only
    // keys that can edit get one.
    static const QList<QKeySequence::StandardKey> editing { QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator };
    const bool edits = typing || event->key() == Qt::Key_Tab
        || std::any_of(editing.begin(), editing.end(),
            [event](QKeySequence::StandardKey key) { return event->matches(key); });
    if (!edits) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    editAsOneStep([this, event] { QTextEdit::keyPressEvent(event); }, typing);
}

void RichEditorDocumentView::inputMethodEvent(QInputMethodEvent *event)
{
    // Text still being composed changes nothing in the document, so it gets no edit block. Only a
    // commit or a replacement of existing text does, and only a commit counts as typing.
    if (event->commitString().isEmpty() && event->replacementLength() == 0) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    editAsOneStep([this, event] { QTextEdit::inputMethodEvent(event); }, !event->commitString().isEmpty());
}

// The page gaps the canvas sets after an edit join that edit's undo step, and the text only
// lets them join a step that is an edit block. So every edit of the author is one: typed
// letters in a row make one block together, as the text's own undo would merge them.
void RichEditorDocumentView::editAsOneStep(const std::function<void()> &edit, bool typing)
{
    QTextDocument *text = document();
    // A letter joins the previous step only if nothing happened since the last one. If that left
    // the caret at 11 with 5 undo steps, the next letter joins at exactly 11 and 5; a moved caret,
    // a selection or another edit in between starts a new step.
    const bool continues = typing && m_typingEnd && !textCursor().hasSelection()
        && m_typingEnd->first == textCursor().position()
        && m_typingEnd->second == text->availableUndoSteps();
    // This cursor only opens and closes the edit block. The edit itself works through the view's
    // own cursor, and may open nested blocks, which still end up in the same step.
    QTextCursor step(text);
    continues ? step.joinPreviousEditBlock() : step.beginEditBlock();
    edit();
    step.endEditBlock();
    // Read after the block is closed, so that position and step count are those the next letter
    // will find.
    if (typing)
        m_typingEnd = std::make_pair(textCursor().position(), text->availableUndoSteps());
    else
        m_typingEnd.reset();
}

RichEditorDocumentView::Hit RichEditorDocumentView::hitAt(const QPoint &viewportPosition) const
{
    // Layout coordinates start at the top of the document, so the scrolled distance is added to
    // the viewport position.
    const QPointF point = QPointF(viewportPosition)
        + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int position = layout->hitTest(point, Qt::FuzzyHit);
    const QTextBlock block = document()->findBlock(std::max(position, 0));
    if (position < 0 || !block.isValid() || !block.layout())
        return {};
    const QPointF local = point - layout->blockBoundingRect(block).topLeft();
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return {};
    Hit hit;
    hit.blockId = RichEditorSession::blockIdOf(block);
    // On a wrapped line the space at the break belongs to that line, and a caret behind it would
    // appear on the next one. A line holding characters 0 to 19 with a space at 19 therefore ends
    // at 19, not 20. The block's last line keeps its full length.
    hit.lineEnd = line.textStart() + line.textLength();
    const QString text = block.text();
    if (line.lineNumber() + 1 < block.layout()->lineCount() && hit.lineEnd > line.textStart()
        && text.at(hit.lineEnd - 1).isSpace())
        --hit.lineEnd;
    // A fuzzy hit finds a nearby position even for a click in the margin or past a short line, so
    // the point is checked against the line's actual text box.
    const bool onText = local.y() >= line.y() && local.y() < line.y() + line.height()
        && local.x() >= line.x() && local.x() < line.x() + line.naturalTextWidth();
    if (onText) {
        // Gives the character under the point rather than the nearest gap between two characters,
        // so the right half of a letter still belongs to that letter. A negative offset tells the
        // callers there is no character there.
        hit.offset = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        if (hit.offset >= text.size()) {
            hit.offset = -1;
        } else {
            QTextCursor cursor(block);
            // A cursor reports the format of the character before it, hence the one extra: for
            // offset 4 it stands at 5 and reads character 4.
            cursor.setPosition(block.position() + hit.offset + 1);
            hit.attributions = RichEditorSession::attributionsOf(cursor.charFormat());
        }
    }
    return hit;
}

// Returns true when the tap is used up and must not reach QTextEdit. A link comes first, then
// edits, notes and characters; a kind without ids or without a callback passes the tap on to the
// next.
bool RichEditorDocumentView::tapAnchors(const Hit &hit, const QPoint &globalPosition)
{
    if (hit.offset < 0 || !m_session)
        return false;
    for (const QString &name : hit.attributions) {
        if (!name.startsWith(u"hyperlink:"))
            continue;
        const QUrl url(name.mid(QStringView(u"hyperlink:").size()));
        if (opensLink(url))
            QDesktopServices::openUrl(url);
        // A link that opensLink refuses still uses up the tap; it just opens nothing.
        return true;
    }
    const auto open = [&](const QSet<QString> &ids, const RichEditorDocumentViewInputs::AnchorTap &callback) {
        if (ids.isEmpty() || !callback)
            return false;
        // A QSet has no fixed order, so the ids are sorted to make the same spot open the same one
        // each time: of "b" and "a" it is "a".
        QStringList sorted = ids.values();
        sorted.sort();
        // A selection the author made stays; a bare tap leaves the caret at the line's end, away
        // from the word the card now covers.
        if (!textCursor().hasSelection())
            m_session->placeCaret(hit.blockId, hit.lineEnd);
        callback(sorted.first(), globalPosition);
        return true;
    };
    return open(m_session->editIdsAt(hit.blockId, hit.offset), m_inputs.openEdit)
        || open(m_session->noteIdsAt(hit.blockId, hit.offset), m_inputs.openNote)
        || open(m_session->characterIdsAt(hit.blockId, hit.offset), m_inputs.openCharacter);
}

bool RichEditorDocumentView::hasAnchorAt(const Hit &hit) const
{
    if (hit.offset < 0 || !m_session)
        return false;
    return !m_session->noteIdsAt(hit.blockId, hit.offset).isEmpty()
        || !m_session->editIdsAt(hit.blockId, hit.offset).isEmpty()
        || !m_session->characterIdsAt(hit.blockId, hit.offset).isEmpty();
}

void RichEditorDocumentView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton
        && tapAnchors(hitAt(event->position().toPoint()), event->globalPosition().toPoint())) {
        // QTextEdit never saw this press, so the moves and the release that belong to it are kept
        // from it as well; otherwise it would get half a click.
        m_swallowRelease = true;
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void RichEditorDocumentView::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads and clears the flag in one go, so exactly one release is dropped.
    if (std::exchange(m_swallowRelease, false)) {
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void RichEditorDocumentView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_swallowRelease) {
        event->accept();
        return;
    }
    // The pointer shape is worked out only while no button is down, which spares a hit test per
    // move during a selection drag. Such moves arrive only because the constructor turns mouse
    // tracking on.
    if (event->buttons() == Qt::NoButton) {
        viewport()->setCursor(hasAnchorAt(hitAt(event->position().toPoint())) ? Qt::PointingHandCursor
                                                                              : Qt::IBeamCursor);
    }
    QTextEdit::mouseMoveEvent(event);
}

void RichEditorDocumentView::contextMenuEvent(QContextMenuEvent *event)
{
    // Without a selection the caret goes to the clicked spot, so that pasting and the formatting
    // commands apply there. An existing selection is kept for them to work on.
    if (!textCursor().hasSelection())
        setTextCursor(cursorForPosition(event->pos()));
    const bool expanded = textCursor().hasSelection();
    const QPoint at = event->globalPos();
    // The actions run when an item is chosen, by which time the view or its session may be gone.
    // Each action therefore holds a guarded pointer and does nothing once it is null.
    const QPointer<RichEditorDocumentView> self(this);
    const auto run = [self](void (RichEditorDocumentView::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    const auto onSession = [self](void (RichEditorSession::*action)()) {
        return [self, action] {
            if (self && self->m_session)
                (self->m_session.data()->*action)();
        };
    };
    const auto item = [](const QString &label, const QString &icon, const QString &key,
                          std::function<void()> action) {
        return MorvaneMenuAction(label, icon, std::move(action)).withKey(key);
    };

    const MorvaneMenuGroup clipboard {
        item(QStringLiteral("Вырезать"), icons::kScissors, QStringLiteral("editor-menu-cut"), run(&QTextEdit::cut))
            .withTrailing(QStringLiteral("Ctrl+X"))
            .withEnabled(expanded),
        item(QStringLiteral("Копировать"), icons::kCopy, QStringLiteral("editor-menu-copy"), run(&QTextEdit::copy))
            .withTrailing(QStringLiteral("Ctrl+C"))
            .withEnabled(expanded),
        item(QStringLiteral("Вставить"), icons::kClipboardPaste, QStringLiteral("editor-menu-paste"),
            run(&QTextEdit::paste))
            .withTrailing(QStringLiteral("Ctrl+V")),
        item(QStringLiteral("Выделить всё"), icons::kSelectAll, QStringLiteral("editor-menu-select-all"),
            run(&RichEditorDocumentView::selectWholeChapter)),
    };
    MorvaneMenuGroup notes;
    if (m_inputs.addNote) {
        notes.append(item(QStringLiteral("Добавить заметку"), icons::kNotes, QStringLiteral("editor-menu-add-note"),
            [self, at] {
                // Checked again because setInputs can replace the callback between building the
                // menu and choosing the item.
                if (self && self->m_inputs.addNote)
                    self->m_inputs.addNote(at);
            }));
    }
    const MorvaneMenuGroup marks {
        item(QStringLiteral("Полужирный"), icons::kBold, QStringLiteral("editor-menu-bold"),
            onSession(&RichEditorSession::toggleBold)),
        item(QStringLiteral("Курсив"), icons::kItalic, QStringLiteral("editor-menu-italic"),
            onSession(&RichEditorSession::toggleItalics)),
        item(QStringLiteral("Зачёркнутый"), icons::kStrikethrough, QStringLiteral("editor-menu-strikethrough"),
            onSession(&RichEditorSession::toggleStrikethrough)),
    };
    const MorvaneMenuGroup types {
        item(QStringLiteral("Заголовок"), icons::kHeading, QStringLiteral("editor-menu-heading"),
            onSession(&RichEditorSession::toggleHeading)),
        item(QStringLiteral("Цитата"), icons::kQuote, QStringLiteral("editor-menu-blockquote"),
            onSession(&RichEditorSession::toggleBlockquote)),
    };
    showMorvaneContextMenu(this, at, { clipboard, notes, marks, types });
    event->accept();
}

void RichEditorDocumentView::resizeEvent(QResizeEvent *event)
{
    if (!m_columnMargins) {
        QTextEdit::resizeEvent(event);
        return;
    }
    // The text keeps to a column no wider than a page's line, centred on the sheet.
    const int side = std::max(kColumnSideMin,
        (event->size().width() - int(RichEditorStylesheet::kMaxTextWidth)) / 2);
    setViewportMargins(side, kColumnTop, side, 0);
    QTextEdit::resizeEvent(event);
}

bool RichEditorDocumentView::canInsertFromMimeData(const QMimeData *source) const
{
    return clipboardOffersText(source);
}

void RichEditorDocumentView::insertFromMimeData(const QMimeData *source)
{
    // Pasted formatting could make the document fetch local files, and the chapter keeps no
    // HTML anyway: only the text comes in.
    const QString text = clipboardText(source);
    // Empty text is dropped here, since an edit block around nothing would still be announced as a
    // change. A paste isn't typing, so the next letter starts its own step.
    if (!text.isEmpty())
        editAsOneStep([this, &text] { insertPlainText(text); }, false);
}

void RichEditorDocumentView::selectWholeChapter()
{
    // A selectAll callback takes over completely; without one the session is asked to select the
    // chapter's blocks, listed in document order.
    if (m_inputs.selectAll) {
        m_inputs.selectAll();
        return;
    }
    if (!m_session)
        return;
    QStringList ids;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        ids.append(RichEditorSession::blockIdOf(block));
    m_session->selectBlocks(ids);
}

void RichEditorDocumentView::followSession()
{
    if (!m_session || !m_session->hasSelection())
        return;
    // A cursor of another document is ignored, and an equal one isn't set again. The second check
    // ends the round trip in which setting the cursor informs the session and the session answers
    // with a change.
    const QTextCursor &wanted = m_session->cursor();
    const QTextCursor mine = textCursor();
    if (wanted.document() == document()
        && (wanted.anchor() != mine.anchor() || wanted.position() != mine.position()))
        setTextCursor(wanted);
}

void RichEditorDocumentView::scheduleRestyle()
{
    // Changes written by restyleBlocks itself are ignored, and several edits in one pass of the
    // event loop share one restyle. The zero timer lets the current edit block close first,
    // leaving a finished step to join.
    if (m_restyling || m_restyleScheduled)
        return;
    m_restyleScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_restyleScheduled = false;
        restyleBlocks();
    });
}

// The spacing of a block lives in its block format. Writing it must not become a step of its
// own in the author's undo history: on a fresh document the history is cleared again (it held
// nothing), otherwise the change joins the edit that called for it. Right after an undo it
// waits, since joining would throw the redo steps away.
void RichEditorDocumentView::restyleBlocks()
{
    QTextDocument *text = document();
    if (!m_session || m_restyling || text->availableRedoSteps() > 0)
        return;
    // Kept from before any change, to tell at the end whether the open typing run was the latest
    // step.
    const int stepsBefore = text->availableUndoSteps();
    const bool fresh = stepsBefore == 0;
    QTextCursor cursor(text);
    bool open = false;
    m_restyling = true;
    double bottomAbove = 0;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const BlockTextStyle style = RichEditorStylesheet::forBlock(
            RichEditorSession::blockTypeNameOf(block), m_inputs.typography, m_inputs.zoom);
        // The layout lets a block's top margin and the bottom margin above it overlap; a padding
        // is space beyond the gap below the previous block, so it is given on top of that gap.
        const double padding = RichEditorStylesheet::topPadding(
            m_inputs.blockTopPaddings, RichEditorSession::blockIdOf(block));
        const double bottom = onLayoutGrid(style.bottomPadding);
        // With a padding of 100 under a block whose bottom margin is 16, the top margin is 116.
        // The overlap swallows 16 of it, leaving the full 100 beyond the usual gap. Without
        // padding the top is 0 and the gap is the 16 above.
        const double top = padding > 0 ? onLayoutGrid(padding) + bottomAbove : 0;
        bottomAbove = bottom;
        const double lineHeight = onLayoutGrid(style.lineHeightPixels());
        const QTextBlockFormat have = block.blockFormat();
        // Blocks already in shape are skipped, so a settled chapter opens no edit block, emits no
        // change and calls for no further restyle.
        if (near(have.topMargin(), top) && near(have.bottomMargin(), bottom)
            && have.lineHeightType() == QTextBlockFormat::FixedHeight
            && near(have.lineHeight(), lineHeight))
            continue;
        if (!open) {
            fresh ? cursor.beginEditBlock() : cursor.joinPreviousEditBlock();
            open = true;
        }
        // Only the set properties are merged in, so anything else the block format carries
        // survives.
        QTextBlockFormat wanted;
        wanted.setTopMargin(top);
        wanted.setBottomMargin(bottom);
        wanted.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(wanted);
    }
    if (open) {
        cursor.endEditBlock();
        if (fresh)
            text->clearUndoRedoStacks();
        // Gaps that joined the letters being typed leave the typing open: the next letter still
        // belongs to the same step.
        if (m_typingEnd && m_typingEnd->second == stepsBefore)
            m_typingEnd->second = text->availableUndoSteps();
    }
    // Cleared only after the edit block is closed, because closing it announces the changes and
    // scheduleRestyle must still ignore them then.
    m_restyling = false;
}

void RichEditorDocumentView::scheduleCaretReport()
{
    if (m_caretReportScheduled)
        return;
    // One typed letter can trigger the cursor, selection and contents signals together; the flag
    // folds them into one report, made after the event is handled.
    m_caretReportScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_caretReportScheduled = false;
        reportCaretRect();
    });
}

void RichEditorDocumentView::reportCaretRect()
{
    if (!isVisible() || !m_inputs.caretRect)
        return;
    const QRect caret = cursorRect();
    // cursorRect is in viewport coordinates, so its corner is mapped from the viewport, not from
    // the view, whose margins would shift it. The size needs no mapping.
    m_inputs.caretRect(QRect(viewport()->mapToGlobal(caret.topLeft()), caret.size()));
}

} // namespace morvane
