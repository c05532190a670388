// The page editor's keys and pointer: one caret and one selection for the whole chapter (the
// editing controller's), typing and deleting in the block that holds the caret, the keys that
// cross block edges, the plain-text clipboard, clicks, drags across blocks and taps on anchors
// and highlights.
#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_marks.h"
#include "core/ui/clipboard_text.h"
#include "core/ui/morvane_context_menu.h"
#include "features/editor/domain/run_arithmetic.h"
#include "features/editor/domain/styled_block_span.h"
#include "features/editor/presentation/page_editor_menu.h"
#include "features/editor/presentation/virtualized_document_editor.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// The distance, in viewport pixels, that a left press may travel before its release and still
// count as a tap. mouseReleaseEvent measures it in a straight line, so a release exactly 4 away
// still taps, while one 3 across and 3 down (about 4.24) does not.
constexpr double kTapSlop = 4;

// Key events for Return, Backspace or Ctrl with a letter can carry characters such as 0x0D as
// their text, and handleKey must not type those. One printable character makes the whole string
// text; an empty string counts as control text, since there is nothing in it to fail the test.
bool isControlText(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(),
        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

} // namespace

// ---- Positions ----

CaretMotion VirtualizedDocumentEditor::caretMotion() const
{
    // The two callbacks hold plain pointers to the controller and the layout cache, so the motion
    // is made afresh for each key or click and not stored. layoutOf needs a cache it may change,
    // unlike cached(), hence the const_cast in a const method.
    const MorvaneEditorController *controller = m_controller;
    auto *layouts = const_cast<BlockLayoutCache *>(&m_layouts);
    return CaretMotion(
        controller->blocks(),
        [controller](const QString &id) { return controller->indexOfBlock(id); },
        [layouts](const MorvaneBlock &block) { return layouts->layoutOf(block); });
}

// The caret is the moving end (extent) of the selection, even when text is selected. Most key,
// menu and input method code asks here first, so one empty answer covers no controller, no
// selection, held writing and a block that has left the chapter.
std::optional<DocumentPosition> VirtualizedDocumentEditor::caret() const
{
    // Held, the open chapter has no place for keys: what asks for the caret finds none.
    if (!m_controller || !m_controller->selection() || m_writingHeld)
        return std::nullopt;
    const MorvaneEditorSelection &selection = *m_controller->selection();
    const qsizetype index = m_controller->indexOfBlock(selection.extentBlockId());
    if (index < 0)
        return std::nullopt;
    // The stored offset may lie past the end of a block that has become shorter: offset 12 in a
    // block of 9 characters is read as 9, so callers can cut the text at it.
    return DocumentPosition { selection.extentBlockId(),
        std::clamp(selection.extentOffset(), 0, int(m_controller->blockAt(index).length())) };
}

// Places any slot of the canvas, on screen or not; a slot above the view simply gets a negative y.
// The rectangles are in the page's own pixels with the scroll taken off but no scale applied,
// which is why caretRect passes its result through toViewport.
std::optional<VirtualizedDocumentEditor::SlotPlacement> VirtualizedDocumentEditor::slotPlacement(
    int index) const
{
    // Callers add a page to the count of slots before the chapter, so the sum is checked here
    // against the slots the canvas has now.
    if (index < 0 || index >= m_slots.totalSlots())
        return std::nullopt;
    const PageGeometry geometry = canvasGeometry();
    const double y = m_slots.offsetOfSlot(index) - scrollOffset();
    const double left = pageLeft();
    return SlotPlacement { index, m_slots.slotAt(index), QRectF(left, y, geometry.width(), m_slots.pitch()),
        QRectF(left, y, geometry.width(), geometry.height()) };
}

// Walks the open chapter's blocks on the sheets on screen and turns the point into an offset in
// each one's layout. A block that contains the point ends the search at once; the others only
// compete to be the nearest.
std::optional<DocumentPosition> VirtualizedDocumentEditor::positionAt(
    QPointF viewportPoint, bool allowNearest) const
{
    const QPointF point = toCanvas(viewportPoint);
    std::optional<DocumentPosition> nearest;
    double nearestDistance = 0;
    for (const SlotPlacement &slot : visibleSlots()) {
        if (!slot.slot.isOpenChapter())
            continue;
        for (const BlockPlacement &placed : blocksOf(slot)) {
            QPointF local = point - placed.origin
                + QPointF(0, placed.firstLine * placed.layout->lineHeight());
            // Below a block the nearest place is the end of its last line shown, above it the
            // start of its first, wherever the pointer is across.
            if (point.y() > placed.rect.bottom())
                local.setX(1e6);
            else if (point.y() < placed.rect.top())
                local.setX(-1e6);
            const DocumentPosition position { placed.block.id(), placed.layout->offsetAt(local) };
            if (placed.rect.contains(point))
                return position;
            // The block whose lines span the pointer's height owns it, beside the text as well
            // as on it; between blocks the nearer edge wins. A block's centre would hand a click
            // beside the second line of a long paragraph to a short heading above it.
            const double distance = std::max(
                { placed.rect.top() - point.y(), point.y() - placed.rect.bottom(), 0.0 });
            // Only height counts in the distance. A point 10 below one block and 6 above the next
            // goes to the next; at equal distances the block met first keeps it, because the
            // comparison is strict.
            if (!nearest || distance < nearestDistance) {
                nearest = position;
                nearestDistance = distance;
            }
        }
    }
    // Without allowNearest a miss gives nothing, so hovering, tapping an anchor and double clicks
    // act only on a block that is really under the pointer.
    return allowNearest ? nearest : std::nullopt;
}

std::optional<QRectF> VirtualizedDocumentEditor::caretRect(const DocumentPosition &position) const
{
    // A block taller than a page goes on over the next pages: the page showing the line.
    const std::optional<int> page = pageOf(position);
    // cached() reads only a layout that is already held, so asking where the caret is never lays
    // out a block. The price is an empty answer for a block whose layout is not there, which
    // callers must expect.
    const auto layout = m_layouts.cached(position.blockId);
    if (!page || !layout)
        return std::nullopt;
    const QRectF local = layout->caretRect(position.offset);
    const int line = int(local.top() / layout->lineHeight() + 0.5);
    const auto slot = slotPlacement(m_slots.slotsBefore() + *page);
    if (!slot)
        return std::nullopt;
    for (const BlockPlacement &placed : blocksOf(*slot)) {
        if (placed.block.id() != position.blockId || line < placed.firstLine
            || line >= placed.endLine)
            continue;
        return toViewport(QRectF(placed.origin.x() + local.x(),
            placed.origin.y() + (line - placed.firstLine) * layout->lineHeight(), 0,
            layout->lineHeight()));
    }
    return std::nullopt;
}

int VirtualizedDocumentEditor::shareOf(const BlockLayout &layout, int line) const
{
    const QList<BlockLayout::Fragment> shares = layout.fragments(canvasGeometry().contentHeight());
    const auto holding = std::find_if(shares.cbegin(), shares.cend(),
        [line](const BlockLayout::Fragment &share) { return line < share.endLine; });
    return holding == shares.cend() ? int(shares.size()) - 1 : int(holding - shares.cbegin());
}

// The plan tells the page a block begins on, and the share that holds the caret's line is added to
// it: a block that begins on page 4 with the caret in its second share is on page 5. caretRect
// then adds the slots before the chapter to reach a canvas slot.
std::optional<int> VirtualizedDocumentEditor::pageOf(const DocumentPosition &position) const
{
    const int page
        = m_controller ? m_plan.pageOf(m_controller->indexOfBlock(position.blockId)) : -1;
    const auto layout = m_layouts.cached(position.blockId);
    if (page < 0 || !layout)
        return std::nullopt;
    const QRectF local = layout->caretRect(position.offset);
    return page + shareOf(*layout, int(local.top() / layout->lineHeight() + 0.5));
}

// Scrolls by the least that leaves the caret clear of the viewport's top and bottom edges, and
// settles first what happens to a scroll already running. Called after the selection has changed,
// since it reads the caret from there.
void VirtualizedDocumentEditor::ensureCaretVisible()
{
    const auto position = caret();
    if (!position)
        return;
    const auto rect = caretRect(*position);
    // The room is kept on screen; the scroll bar counts the page's own pixels.
    constexpr double kRoom = 20;
    const auto shown = [&](double dy) {
        return rect->top() + dy >= kRoom && rect->bottom() + dy <= viewport()->height() - kRoom;
    };
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        // A scroll that ends with the caret on screen goes on: the letters typed into a chapter
        // chosen a moment ago would otherwise stop the view short of it. Any other loses to the
        // author's own move, whose caret its next steps would carry out of view again.
        const double end = m_scrollAnimation->endValue().toDouble();
        // What is left of the scroll moves the caret the other way on screen. From offset 100 to
        // an end of 300 at scale 0.8 it rises 160 pixels, so a caret at 400 would come to rest at
        // 240 and the scroll may go on.
        if (rect && shown((scrollOffset() - end) * m_scale))
            return;
        // What was to run at the scroll's end is dropped along with it, because the view will not
        // reach the place it was meant for.
        m_afterScrollAnimation = {};
        m_scrollAnimation->stop();
    }
    if (!rect)
        return;
    QScrollBar *vertical = verticalScrollBar();
    // Screen distances are divided by the scale to become scroll steps and rounded outwards, so
    // the room is not left a fraction short. A caret top of 5 at scale 0.8 needs -15 / 0.8 =
    // -18.75 and moves the bar by -19. The bar itself keeps the value within its range at the
    // canvas's ends.
    if (rect->top() < kRoom)
        vertical->setValue(vertical->value() + int(std::floor((rect->top() - kRoom) / m_scale)));
    else if (rect->bottom() > viewport()->height() - kRoom)
        vertical->setValue(vertical->value()
            + int(std::ceil((rect->bottom() - viewport()->height() + kRoom) / m_scale)));
}

// Shows the caret at once and starts the blink interval over, so it stays solid while keys keep
// coming. It also serves focus changes and the writing hold: without focus, or while held, the
// caret goes out and the timer stops.
void VirtualizedDocumentEditor::restartCaretBlink()
{
    m_caretShown = hasFocus() && !m_writingHeld;
    if (m_caretShown)
        m_caretBlink.start();
    else
        m_caretBlink.stop();
    updateCaretArea();
}

// A repeated call with the same value must do nothing, since going on would throw away the text
// being composed. The flag is set before restartCaretBlink, which reads it.
void VirtualizedDocumentEditor::setWritingHeld(bool held)
{
    if (m_writingHeld == held)
        return;
    m_writingHeld = held;
    m_composing = Composing();
    restartCaretBlink();
    viewport()->update();
}

// The one way the keys and single clicks here place the caret; callers have checked that there is
// a controller. Drags, double clicks and triple clicks set the selection themselves and so do not
// scroll the view.
void VirtualizedDocumentEditor::setCaret(const DocumentPosition &position, bool extend)
{
    // The hold has to end before the rest: while it lasts caret() is empty, so ensureCaretVisible
    // below would do nothing and the caret would stay hidden.
    if (m_writingHeld) {
        m_writingHeld = false;
        viewport()->update();
        emit writingResumed();
    }
    const auto &selection = m_controller->selection();
    // Extending keeps the base where the selection began and moves only the extent, so Shift with
    // an arrow can shrink a selection as well as grow it. With no selection to extend, a plain
    // caret is set.
    if (extend && selection) {
        m_controller->updateSelection(MorvaneEditorSelection(selection->baseBlockId(),
            selection->baseOffset(), position.blockId, position.offset));
    } else {
        m_controller->updateSelection(MorvaneEditorSelection::caret(position.blockId, position.offset));
    }
    restartCaretBlink();
    ensureCaretVisible();
}

void VirtualizedDocumentEditor::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
}

void VirtualizedDocumentEditor::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    restartCaretBlink();
}

// ---- Keys ----

void VirtualizedDocumentEditor::keyPressEvent(QKeyEvent *event)
{
    // A key or a click reads the whole block the last edit put in.
    settleLayout();
    // The menu key and Shift+F10 open the menu where the caret is, as a right click there does.
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && m_controller && caret()) {
        event->accept();
        // A caret whose place is not known gives an empty rectangle, and the menu then opens at
        // the viewport's top left corner.
        const QRectF at = caretRect(*caret()).value_or(QRectF());
        openContextMenu(viewport()->mapToGlobal(at.bottomLeft().toPoint()));
        return;
    }
    // True means the key was taken, even if it changed nothing, such as Delete at a block's end.
    // False passes it to the base class, from where a key it has no use for can reach the widgets
    // around the editor.
    if (m_controller && handleKey(event)) {
        event->accept();
        restartCaretBlink();
        ensureCaretVisible();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The order of the checks is the rule here: caret moves first, then the busy book, then commands
// that work on any selection, then selections across blocks, and last the keys that edit the
// caret's own block. A false answer leaves the key to others.
bool VirtualizedDocumentEditor::handleKey(QKeyEvent *event)
{
    const auto position = caret();
    if (!position)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    // Alt with a letter is a command on this desktop (a menu's mnemonic), never text; AltGr and
    // compose keys type without it.
    const bool typesText = !command && !(modifiers & Qt::AltModifier) && !event->text().isEmpty()
        && !isControlText(event->text());
    const int key = event->key();
    // Any key but Up and Down ends the run, so the next vertical move takes its column from where
    // the caret then stands.
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        m_verticalX.reset();
    // Moves come before the acceptsEdits check, so the author can still walk through the text and
    // select it while the book is busy.
    if (moveCaret(event))
        return true;
    // A controller that takes no edits now (its book is busy) leaves the typing to whoever holds
    // the editor, which may keep it for later: a key swallowed here would be lost.
    if (!m_controller->acceptsEdits()
        && (typesText || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace
            || key == Qt::Key_Delete))
        return false;

    const MorvaneEditorSelection &selection = *m_controller->selection();
    const bool spans = !selection.isSingleBlock();
    // The commands from here to Copy stand above the proposal check further down, so undo, redo,
    // select all and copy also work while the caret is in a proposal.
    if (command && key == Qt::Key_Z) {
        if (modifiers & Qt::ShiftModifier)
            m_controller->redo();
        else
            m_controller->undo();
        return true;
    }
    if (command && key == Qt::Key_Y) {
        m_controller->redo();
        return true;
    }
    if (command && key == Qt::Key_A) {
        m_controller->selectAll();
        return true;
    }
    if (command && (key == Qt::Key_B || key == Qt::Key_I)) {
        if (key == Qt::Key_B)
            m_controller->toggleBold();
        else
            m_controller->toggleItalics();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (event->matches(QKeySequence::Cut))
        return cutSelection();
    // Selections across blocks must be dealt with before the code below, which looks only at the
    // caret's block. A refusal by the controller comes back as false. Return is not caught here,
    // because its text is a control character, and goes on to splitAtCaret.
    if (spans && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
        return m_controller->replaceAcrossBlocks();
    if (spans && typesText)
        return m_controller->replaceAcrossBlocks(event->text());

    const qsizetype index = m_controller->indexOfBlock(position->blockId);
    // A proposal takes no paste, break, deletion or typing; the key is handed on as not used.
    if (MorvaneBlockKeys::isProposal(m_controller->blockAt(index)))
        return false;
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return splitAtCaret();
    if (key == Qt::Key_Backspace)
        return deleteBackward(command || (modifiers & Qt::AltModifier));
    if (key == Qt::Key_Delete)
        return deleteForward(command || (modifiers & Qt::AltModifier));
    if (typesText)
        return typeText(event->text());
    return false;
}

// Only for use after handleKey has found a caret, since both the caret and the selection are read
// unchecked. Every arrow, Home and End key is taken even when there is nowhere to go, so that at
// the chapter's ends it does not scroll the canvas instead.
bool VirtualizedDocumentEditor::moveCaret(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool word = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const DocumentPosition at = *caret();
    const CaretMotion motion = caretMotion();
    const auto &selection = *m_controller->selection();
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // A selection collapses to the side the arrow points to.
        if (!shift && !selection.isCollapsed()) {
            const qsizetype base = m_controller->indexOfBlock(selection.baseBlockId());
            const qsizetype extent = m_controller->indexOfBlock(selection.extentBlockId());
            const bool baseFirst = base < extent || (base == extent && selection.baseOffset() < selection.extentOffset());
            // Left goes to the earlier end and Right to the later one, whichever way the selection
            // was made. With the base at 8 and the extent at 3 in one block, baseFirst is false:
            // Left goes to the extent at 3, Right to the base at 8.
            const bool toBase = (key == Qt::Key_Left) == baseFirst;
            setCaret(toBase ? DocumentPosition { selection.baseBlockId(), selection.baseOffset() } : at, false);
            return true;
        }
        const auto next = key == Qt::Key_Left ? motion.backward(at, word) : motion.forward(at, word);
        if (next)
            setCaret(*next, shift);
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // The column is taken once, at the first press of a run, so passing through a short line
        // does not pull the caret left for the longer lines after it.
        if (!m_verticalX)
            m_verticalX = motion.xOf(at);
        if (const auto next = motion.vertical(at, key == Qt::Key_Up ? -1 : 1, *m_verticalX))
            setCaret(*next, shift);
        return true;
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        if (event->modifiers() & Qt::ControlModifier) {
            const QList<MorvaneBlock> &blocks = m_controller->blocks();
            // first() and last() need a chapter with at least one block; the caret found earlier
            // lies in one, so the list is not empty here.
            const MorvaneBlock &block = key == Qt::Key_Home ? blocks.first() : blocks.last();
            setCaret({ block.id(), key == Qt::Key_Home ? 0 : int(block.length()) }, shift);
        } else {
            setCaret(key == Qt::Key_Home ? motion.lineStart(at) : motion.lineEnd(at), shift);
        }
        return true;
    }
    return false;
}

// Replaces the selection with the text, or inserts it at a bare caret. An empty string just
// deletes the selection, which is how deleteBackward, deleteForward and cutSelection use it.
bool VirtualizedDocumentEditor::typeText(const QString &typed)
{
    const MorvaneEditorSelection &selection = *m_controller->selection();
    if (!selection.isSingleBlock())
        return m_controller->replaceAcrossBlocks(typed);
    const qsizetype index = m_controller->indexOfBlock(selection.extentBlockId());
    const QString &text = m_controller->blockAt(index).text();
    // Base and extent may stand in either order, so the smaller is the start. In "The cat" with
    // the base at 7 and the extent at 4, typing "d" keeps "The ", adds the letter and leaves "The
    // d" with the caret at 5.
    const int start = std::clamp(std::min(selection.baseOffset(), selection.extentOffset()), 0, int(text.size()));
    const int end = std::clamp(std::max(selection.baseOffset(), selection.extentOffset()), 0, int(text.size()));
    const int caretAfter = start + int(typed.size());
    m_controller->replaceText(selection.extentBlockId(), text.left(start) + typed + text.mid(end),
        caretAfter, caretAfter);
    return true;
}

bool VirtualizedDocumentEditor::deleteBackward(bool byWord)
{
    const MorvaneEditorSelection &selection = *m_controller->selection();
    if (!selection.isCollapsed())
        return typeText(QString());
    if (selection.extentOffset() <= 0) {
        // At a block's start Backspace joins it to the previous one; at the chapter's start there
        // is nothing to join, and the key is still taken.
        m_controller->mergeWithPrevious(selection.extentBlockId());
        return true;
    }
    const DocumentPosition at = *caret();
    // The motion says where the deletion begins, and the text from there to the caret is cut out.
    // In "one two" with the caret at 7, a start of 4 leaves "one " and puts the caret at 4.
    const int from = caretMotion().backwardInBlock(at, byWord);
    const QString &text = m_controller->blockAt(m_controller->indexOfBlock(at.blockId)).text();
    m_controller->replaceText(at.blockId, text.left(from) + text.mid(at.offset), from, from);
    return true;
}

bool VirtualizedDocumentEditor::deleteForward(bool byWord)
{
    const MorvaneEditorSelection &selection = *m_controller->selection();
    if (!selection.isCollapsed())
        return typeText(QString());
    const DocumentPosition at = *caret();
    const QString &text = m_controller->blockAt(m_controller->indexOfBlock(at.blockId)).text();
    // Delete at a block's end never joins the next block.
    if (at.offset >= text.size())
        return true;
    // Here the caret stays where it is and the text up to the motion's answer goes. That answer
    // lies in the same block, so the text after it can be taken by offset.
    const int to = caretMotion().forwardInBlock(at, byWord);
    m_controller->replaceText(at.blockId, text.left(at.offset) + text.mid(to), at.offset, at.offset);
    return true;
}

bool VirtualizedDocumentEditor::splitAtCaret()
{
    const MorvaneEditorSelection &selection = *m_controller->selection();
    const QString blockId = selection.extentBlockId();
    const qsizetype index = m_controller->indexOfBlock(blockId);
    const QString &text = m_controller->blockAt(index).text();
    int start = 0;
    int end = 0;
    if (selection.isSingleBlock()) {
        start = std::clamp(std::min(selection.baseOffset(), selection.extentOffset()), 0, int(text.size()));
        end = std::clamp(std::max(selection.baseOffset(), selection.extentOffset()), 0, int(text.size()));
    } else {
        // Across blocks only the caret block's own part is replaced by the break.
        const bool forward = m_controller->indexOfBlock(selection.baseBlockId()) < index;
        start = forward ? 0 : std::clamp(selection.extentOffset(), 0, int(text.size()));
        end = forward ? std::clamp(selection.extentOffset(), 0, int(text.size())) : int(text.size());
    }
    // The selected part goes first and the break follows at its start, an offset the removal
    // leaves valid: "abcdef" with 2 to 4 selected becomes "abef" and is split into "ab" and "ef".
    // A bare caret skips the first change.
    if (start != end)
        m_controller->replaceText(blockId, text.left(start) + text.mid(end), start, start);
    m_controller->splitBlock(blockId, start);
    return true;
}

void VirtualizedDocumentEditor::copySelection() const
{
    // With nothing selected the clipboard keeps what it had, instead of being emptied.
    const auto text = m_controller->selectedText();
    if (text && !text->isEmpty())
        QGuiApplication::clipboard()->setText(*text);
}

bool VirtualizedDocumentEditor::cutSelection()
{
    // The text is read before anything is removed, because afterwards the selection no longer
    // covers it. With nothing selected the key still counts as taken; false is kept for a cut that
    // is refused.
    const auto text = m_controller->selectedText();
    if (!text || text->isEmpty())
        return true;
    const MorvaneEditorSelection &selection = *m_controller->selection();
    if (!selection.isSingleBlock()) {
        // A cut the chapter refuses (a proposal inside it) copies nothing and removes nothing.
        if (!m_controller->replaceAcrossBlocks())
            return false;
        QGuiApplication::clipboard()->setText(*text);
        return true;
    }
    if (MorvaneBlockKeys::isProposal(m_controller->blockAt(m_controller->indexOfBlock(selection.extentBlockId()))))
        return false;
    QGuiApplication::clipboard()->setText(*text);
    typeText(QString());
    return true;
}

void VirtualizedDocumentEditor::paste()
{
    // Nowhere to put it, or a proposal, which is not typed into.
    const auto at = caret();
    if (!at || MorvaneBlockKeys::isProposal(m_controller->blockAt(m_controller->indexOfBlock(at->blockId))))
        return;
    QString text = clipboardText(QGuiApplication::clipboard()->mimeData());
    if (text.isEmpty())
        return;
    // Windows line ends are replaced as pairs first. Turning each lone return into a break first
    // would make two breaks of "\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // Paragraphs of the pasted text become blocks; blank lines between them are not kept, a
    // break at the end is. The whole paste is one change: a book's worth of paragraphs is laid
    // out once, and undone as a whole.
    const QStringList lines = text.split(u'\n');
    QStringList paragraphs;
    paragraphs.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first and last pieces stay even when empty, as they stand for a break at the start
        // or the end of the text. "a\n\nb\n" splits into "a", "", "b" and "", and becomes "a", "b"
        // and "".
        if (!lines.at(i).isEmpty() || i == 0 || i == lines.size() - 1)
            paragraphs.append(lines.at(i));
    }
    // From the Edit menu no key handling follows to bring the caret into view.
    if (m_controller->insertParagraphs(paragraphs)) {
        restartCaretBlink();
        ensureCaretVisible();
    }
}

// ---- Input methods ----

void VirtualizedDocumentEditor::inputMethodEvent(QInputMethodEvent *event)
{
    settleLayout();
    // Composing text is only drawn; it reaches the chapter when it is committed.
    const auto at = caret();
    const bool writable = m_controller && at
        && !MorvaneBlockKeys::isProposal(m_controller->blockAt(m_controller->indexOfBlock(at->blockId)));
    // Each event brings the composed text anew, so the old one is dropped first. An event with
    // neither text then simply ends the composition.
    m_composing = Composing();
    // The commit must come before the new composed text, and the caret is read again between them:
    // typing moves it, and the new text belongs after what was just committed. The layout is left
    // empty for composingLayoutFor to build when it is asked for.
    if (writable && !event->commitString().isEmpty())
        typeText(event->commitString());
    if (writable && !event->preeditString().isEmpty()) {
        const auto now = caret();
        m_composing = Composing { now->blockId, now->offset, event->preeditString(), nullptr, {} };
    }
    // The composing text is drawn over the lines after it.
    viewport()->update();
    restartCaretBlink();
    event->accept();
}

std::shared_ptr<const BlockLayout> VirtualizedDocumentEditor::composingLayoutFor(
    const MorvaneBlock &block) const
{
    if (m_composing.text.isEmpty() || m_composing.blockId != block.id())
        return nullptr;
    // The layout is built once and kept until the composed text or the block's value changes. It
    // stays out of m_layouts, which goes on holding the chapter's real text.
    if (!m_composing.layout || !m_composing.source.isSameAs(block)) {
        // The block with the composed text in place, underlined as input methods show it.
        const int offset = std::clamp(m_composing.offset, 0, int(block.length()));
        // The block's runs are cut at the caret and the composed run is put between them: "hello"
        // with the caret at 2 and "xy" being composed is laid out as "he", an underlined "xy", and
        // "llo".
        QList<MorvaneTextRun> runs = RunArithmetic::slice(block.runs(), 0, offset);
        runs.append(MorvaneTextRun(m_composing.text, { MorvaneMarks::kUnderline.toString() }));
        runs.append(RunArithmetic::slice(block.runs(), offset, block.length()));
        auto *self = const_cast<VirtualizedDocumentEditor *>(this);
        self->m_composing.source = block;
        self->m_composing.layout = BlockLayout::build(MorvaneBlock(block.id(), block.type(), runs,
            block.metadata()), m_layouts.typography(), m_layouts.width());
    }
    return m_composing.layout;
}

QVariant VirtualizedDocumentEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const auto at = caret();
    switch (query) {
    case Qt::ImEnabled:
        // With no caret, which includes held writing, input methods are told that the editor takes
        // no text.
        return bool(at);
    case Qt::ImCursorRectangle:
        if (at) {
            if (auto rect = caretRect(*at))
                return rect->toRect();
        }
        return QRect();
    case Qt::ImCursorPosition:
        // The position is counted within the caret's block, and the surrounding text below is that
        // same block's; the two answers must keep the same starting point.
        return at ? at->offset : 0;
    case Qt::ImSurroundingText:
        if (at)
            return m_controller->blockAt(m_controller->indexOfBlock(at->blockId)).text();
        return QString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- Pointer ----

void VirtualizedDocumentEditor::mousePressEvent(QMouseEvent *event)
{
    settleLayout();
    // Kept so that the release can tell a tap from a drag. The branches below that finish their
    // work on the press clear it again, or the release would act as a tap as well.
    m_pressPosition = event->position().toPoint();
    m_dragAnchor.reset();
    m_verticalX.reset();
    if (event->button() == Qt::RightButton && m_controller) {
        m_secondaryClickPosition = event->globalPosition().toPoint();
        // A right click outside the selection moves the caret there first.
        const auto position = positionAt(event->position(), false);
        const auto &selection = m_controller->selection();
        bool inside = false;
        // Both ends count as inside, so a right click at the edge of the selected text keeps the
        // selection for the menu. A selection across several blocks is kept wherever the click
        // lands, by the test further down.
        if (position && selection && selection->isSingleBlock() && selection->extentBlockId() == position->blockId) {
            inside = position->offset >= std::min(selection->baseOffset(), selection->extentOffset())
                && position->offset <= std::max(selection->baseOffset(), selection->extentOffset());
        }
        if (position && !inside && (!selection || selection->isSingleBlock()))
            setCaret(*position, false);
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_controller)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (isTripleClick(*event)) {
        // Forgetting the double click makes a fourth quick press an ordinary one instead of
        // another triple click.
        m_doubleClickTime.reset();
        m_pressPosition.reset();
        if (const auto position = positionAt(event->position(), false)) {
            const qsizetype length
                = m_controller->blockAt(m_controller->indexOfBlock(position->blockId)).length();
            m_controller->updateSelection(
                MorvaneEditorSelection(position->blockId, 0, position->blockId, int(length)));
            restartCaretBlink();
        }
        event->accept();
        return;
    }
    if (tapChangeBar(event->position())) {
        m_pressPosition.reset();
        event->accept();
        return;
    }
    // A press on a neighbouring chapter leaves the caret alone. The press position stays set, so
    // the release can ask for that chapter in tapAt.
    if (keyAt(event->position()).startsWith(u"preview-")) {
        event->accept();
        return;
    }
    // Outside the text (below its end, in a margin) a tap puts the caret at the nearest place
    // in it: the keys that follow must land somewhere the author sees.
    if (const auto position = positionAt(event->position(), true)) {
        const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_controller->selection();
        if (extend) {
            setCaret(*position, true);
        } else {
            // The anchor is set only for a plain press. After Shift with a click there is none, so
            // moving the pointer does not replace the selection that was just extended.
            m_dragAnchor = position;
            setCaret(*position, false);
        }
    }
    event->accept();
}

void VirtualizedDocumentEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragAnchor || !m_controller) {
        if (!event->buttons())
            updateHoverCursor(event->position());
        return QAbstractScrollArea::mouseMoveEvent(event);
    }
    const auto position = positionAt(event->position(), true);
    if (!position)
        return;
    // The anchor stays the base throughout the drag, so going back past the starting point turns
    // the selection round instead of losing it. The nearest place is accepted, which keeps the
    // drag working beside and below the text.
    m_controller->updateSelection(MorvaneEditorSelection(
        m_dragAnchor->blockId, m_dragAnchor->offset, position->blockId, position->offset));
    restartCaretBlink();
    event->accept();
}

// Shows in advance what a tap would meet: a hand over previews, proposals, anchors and highlights,
// a text cursor over other text, and an arrow elsewhere.
void VirtualizedDocumentEditor::updateHoverCursor(QPointF point)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    const QString key = keyAt(point);
    if (key.startsWith(u"preview-")) {
        shape = Qt::PointingHandCursor;
    } else if (key.startsWith(u"virtual-block-") && m_controller) {
        shape = Qt::IBeamCursor;
        const auto position = positionAt(point, false);
        const qsizetype index = position ? m_controller->indexOfBlock(position->blockId) : -1;
        if (index >= 0) {
            const MorvaneBlock &block = m_controller->blockAt(index);
            bool interactive = MorvaneBlockKeys::isProposal(block);
            for (const QString &mark : StyledBlockSpan::marksAtOffset(block.runs(), position->offset))
                interactive = interactive || MorvaneMarks::isAnchor(mark);
            for (const DocumentTextHighlight &highlight : m_controller->highlightsOf(block.id())) {
                // The end is exclusive, as in tapAt: a highlight from 3 to 7 covers offsets 3 to
                // 6.
                interactive = interactive
                    || (highlight.start() <= position->offset && position->offset < highlight.end());
            }
            if (interactive)
                shape = Qt::PointingHandCursor;
        }
    }
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void VirtualizedDocumentEditor::mouseReleaseEvent(QMouseEvent *event)
{
    // Taking the press out means one press gives at most one tap. mouseDoubleClickEvent records no
    // press, so the release that ends a double click finds none and opens nothing over the word
    // just selected.
    const std::optional<QPoint> press = std::exchange(m_pressPosition, std::nullopt);
    m_dragAnchor.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
    if (!press || event->button() != Qt::LeftButton
        || QLineF(*press, event->position()).length() > kTapSlop)
        return;
    tapAt(event->position());
}

void VirtualizedDocumentEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    settleLayout();
    if (event->button() != Qt::LeftButton || !m_controller)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    if (const auto position = positionAt(event->position(), false)) {
        const auto [start, end] = caretMotion().wordAt(*position);
        m_controller->updateSelection(MorvaneEditorSelection(position->blockId, start, position->blockId, end));
        restartCaretBlink();
        // Remembered only when a word was hit, so a third press counts as a triple click only
        // after a double click in the text.
        m_doubleClickTime = event->timestamp();
        m_doubleClickPoint = event->position().toPoint();
    }
    event->accept();
}

// A third press as soon after a double click as a double click's own, and as close to it. The
// events' own times count, not when they are handled.
bool VirtualizedDocumentEditor::isTripleClick(const QMouseEvent &press) const
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    // The times are unsigned, so an earlier press is ruled out before the subtraction could wrap
    // round. With an interval of 400 ms and a double click at 1000, a press at 1399 counts and one
    // at 1400 does not. Distance is the sum of the steps across and down: for a limit of 10, 6 and
    // 4 pass and 6 and 5 do not.
    return m_doubleClickTime && press.timestamp() >= *m_doubleClickTime
        && press.timestamp() - *m_doubleClickTime < quint64(hints->mouseDoubleClickInterval())
        && (press.position().toPoint() - m_doubleClickPoint).manhattanLength()
        <= hints->startDragDistance();
}

void VirtualizedDocumentEditor::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_controller || !caret())
        return;
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) {
        // The place noted by the right press is preferred to the event's own.
        openContextMenu(m_secondaryClickPosition.value_or(event->globalPos()));
        return;
    }
    const QRectF at = caretRect(*caret()).value_or(QRectF());
    openContextMenu(viewport()->mapToGlobal(at.bottomLeft().toPoint()));
}

// Callers must have found a caret, since the caret and the selection are read without a check. The
// state handed to the menu is how things stand as it opens; the actions look again when they are
// run.
void VirtualizedDocumentEditor::openContextMenu(QPoint anchor)
{
    const auto at = caret();
    const MorvaneEditorSelection &selection = *m_controller->selection();
    PageEditorMenu::State state;
    state.hasSelection = !selection.isCollapsed();
    state.readOnly = MorvaneBlockKeys::isProposal(m_controller->blockAt(m_controller->indexOfBlock(at->blockId)));
    state.canPaste = clipboardOffersText(QGuiApplication::clipboard()->mimeData());
    state.canAddNote = isSignalConnected(QMetaMethod::fromSignal(&VirtualizedDocumentEditor::addNoteRequested));
    // An action may run after the editor or its controller is gone, so each one holds a guarded
    // pointer and tests it first. The ones made by `then` also ask for a caret again, as writing
    // may have been held in the meantime.
    QPointer<VirtualizedDocumentEditor> self(this);
    const auto then = [self](void (VirtualizedDocumentEditor::*run)()) {
        return [self, run] {
            if (self && self->m_controller && self->caret())
                (self->*run)();
        };
    };
    const auto format = [self](void (MorvaneEditorController::*toggle)()) {
        return [self, toggle] {
            if (!self || !self->m_controller)
                return;
            (self->m_controller->*toggle)();
            // Choosing a menu entry can leave the focus elsewhere, so it is brought back for the
            // author to go on typing.
            self->m_controller->requestFocus();
            self->setFocus();
        };
    };
    PageEditorMenu::Actions actions;
    actions.cut = then(&VirtualizedDocumentEditor::cutFromMenu);
    actions.copy = [self] {
        if (self && self->m_controller)
            self->copySelection();
    };
    actions.paste = then(&VirtualizedDocumentEditor::paste);
    actions.selectAll = [self] {
        if (self && self->m_controller)
            self->m_controller->selectAll();
    };
    actions.addNote = [self, anchor] {
        if (self)
            emit self->addNoteRequested(anchor);
    };
    actions.bold = format(&MorvaneEditorController::toggleBold);
    actions.italic = format(&MorvaneEditorController::toggleItalics);
    actions.strikethrough = format(&MorvaneEditorController::toggleStrikethrough);
    actions.heading = format(&MorvaneEditorController::toggleHeading);
    actions.blockquote = format(&MorvaneEditorController::toggleBlockquote);
    showMorvaneContextMenu(this, anchor, PageEditorMenu::groups(state, actions));
}

void VirtualizedDocumentEditor::cutFromMenu()
{
    // Drops cutSelection's answer: the menu's `then` takes only members that return nothing, and
    // no key event waits here to be passed on.
    cutSelection();
}

void VirtualizedDocumentEditor::undo()
{
    // A call from the window's menu does not pass through keyPressEvent, so the hold, the blink
    // and the scroll to the caret are handled here.
    if (!m_controller || m_writingHeld)
        return;
    m_controller->undo();
    restartCaretBlink();
    ensureCaretVisible();
}

void VirtualizedDocumentEditor::redo()
{
    if (!m_controller || m_writingHeld)
        return;
    m_controller->redo();
    restartCaretBlink();
    ensureCaretVisible();
}

void VirtualizedDocumentEditor::cut()
{
    if (!m_controller || !m_controller->selection() || m_writingHeld)
        return;
    cutSelection();
    restartCaretBlink();
    ensureCaretVisible();
}

void VirtualizedDocumentEditor::copy()
{
    // Copying only reads the chapter, so unlike cut it is still allowed while writing is held.
    if (m_controller)
        copySelection();
}

void VirtualizedDocumentEditor::selectAll()
{
    if (m_controller)
        m_controller->selectAll();
}

// Runs on release, after the press has already placed the caret, and emits at most one signal. The
// first match wins: preview, proposal block, proposal drawn in place, edit anchor, note anchor,
// character, spelling.
void VirtualizedDocumentEditor::tapAt(QPointF point)
{
    const QString key = keyAt(point);
    if (key.startsWith(u"preview-")) {
        // The point is taken into the page's pixels before the scroll is added: a height of 400 at
        // scale 0.8 is 500, and with the view scrolled by 2000 the slot is looked up at 2500.
        const auto slot = m_slots.slotAtY(toCanvas(point).y() + scrollOffset());
        if (auto chapterId = m_slots.chapterIdOfSlot(slot))
            emit activateChapterRequested(*chapterId);
        return;
    }
    if (!m_controller)
        return;
    const auto position = positionAt(point, false);
    if (!position)
        return;
    const QPoint global = viewport()->mapToGlobal(point.toPoint());
    const MorvaneBlock &block = m_controller->blockAt(m_controller->indexOfBlock(position->blockId));
    if (MorvaneBlockKeys::isProposal(block)) {
        emit editTapped(MorvaneBlockKeys::proposalEditId(block), global);
        return;
    }
    // A kind of tap nobody listens for is passed over, so that it does not hide the next kind at
    // the same place.
    const auto connected = [this](auto signal) { return isSignalConnected(QMetaMethod::fromSignal(signal)); };
    // A proposal drawn in place of the text opens wherever it is tapped.
    if (const auto projection = m_projections.constFind(block.id());
        projection != m_projections.constEnd() && !projection->isEmpty()) {
        emit editTapped(projection->first().editId, global);
        return;
    }
    const QStringList marks = StyledBlockSpan::marksAtOffset(block.runs(), position->offset);
    if (connected(&VirtualizedDocumentEditor::editTapped)) {
        for (const QString &mark : marks) {
            if (auto id = MorvaneMarks::valueOf(mark, MorvaneMarks::kEditPrefix))
                return emit editTapped(*id, global);
        }
    }
    if (connected(&VirtualizedDocumentEditor::noteTapped)) {
        for (const QString &mark : marks) {
            if (auto id = MorvaneMarks::valueOf(mark, MorvaneMarks::kNotePrefix))
                return emit noteTapped(*id, global);
        }
    }
    // A character highlight before a spelling finding, each only when someone listens for it.
    const bool characters = connected(&VirtualizedDocumentEditor::characterTapped);
    const bool spelling = connected(&VirtualizedDocumentEditor::spellingTapped);
    const QList<DocumentTextHighlight> highlights = m_controller->highlightsOf(block.id());
    // Gives the first highlight of the kind in the list's order that covers the tapped offset. The
    // pointer leads into the local list above, which therefore has to stay alive until the signal
    // has been sent.
    const auto covering = [&](QStringView kind) -> const DocumentTextHighlight * {
        for (const DocumentTextHighlight &highlight : highlights) {
            if (highlight.kind() == kind && highlight.start() <= position->offset
                && position->offset < highlight.end())
                return &highlight;
        }
        return nullptr;
    };
    if (characters) {
        if (const auto *highlight = covering(u"character"))
            return emit characterTapped(QString(highlight->id()), global);
    }
    // The offset sent is the one that was tapped, not the start of the finding; the receiver gets
    // the block's id with it to look the finding up.
    if (spelling && covering(u"spelling"))
        emit spellingTapped(block.id(), position->offset, global);
}

} // namespace morvane
