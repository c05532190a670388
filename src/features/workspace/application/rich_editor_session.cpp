/*
 * Edits one chapter inside a QTextDocument, whose block formats carry each block's id, type,
 * metadata and list level and whose character formats carry the marks. Loading writes the blocks
 * in through writeBlock, and document() reads them back out of those properties. Edits go through
 * text cursors, so undo is the text document's own, while m_cursor holds the caret or selection
 * that the formatting methods work on. A change in the number of blocks first has the ids made
 * unique, since blocks are found by id; then the revision goes up and changed is emitted.
 */
#include "features/workspace/application/rich_editor_session.h"

#include "core/model/morvane_block.h"
#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_document.h"
#include "core/model/morvane_marks.h"
#include "core/model/morvane_metadata.h"
#include "core/model/project_json.h"

#include <QFont>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {
namespace {

// Properties the session keeps in the rich-text formats.
enum Property {
    // Counted from UserProperty, the start of the range Qt leaves to applications, so these cannot
    // collide with Qt's own format properties.
    kBlockIdProperty = QTextFormat::UserProperty + 1, // block: the block id
    kBlockTypeProperty, // block: "chapterLabel", "header1", "paragraph" or "blockquote"
    kMetadataProperty, // block: the block's metadata as compact JSON text
    kIndentProperty, // block of a list: the nesting level
    kMarksProperty, // characters: the marks (named attributions)
};

constexpr QStringView kItalics = u"italics";
// This prefix begins with the general transient one below, so runsOf leaves character highlights
// out of the document while characterIdsAt can still find them.
constexpr QStringView kCharacterHighlightPrefix = u"transient-highlight:character:";
constexpr QStringView kTransientHighlightPrefix = u"transient-highlight:";

// Inverse of markOf. Italics is the one mark whose name differs between document and session; the
// others pass through both ways unchanged.
QString attributionOf(const QString &mark)
{
    return mark == MorvaneMarks::kItalic ? kItalics.toString() : mark;
}

QString markOf(const QString &attribution)
{
    return attribution == kItalics ? MorvaneMarks::kItalic.toString() : attribution;
}

QStringList marksOf(const QTextCharFormat &format)
{
    return format.property(kMarksProperty).toStringList();
}

// The marks as the property and as the look a plain rich-text view shows for them.
void applyMarks(QTextCharFormat &format, const QStringList &attributions)
{
    // The property is what gets read back; the look only follows it. Each trait is set in both
    // directions, so taking a mark off also clears its look. Marks outside these four, such as
    // note anchors, live in the property alone.
    format.setProperty(kMarksProperty, attributions);
    format.setFontWeight(attributions.contains(u"bold") ? QFont::Bold : QFont::Normal);
    format.setFontItalic(attributions.contains(kItalics));
    format.setFontUnderline(attributions.contains(u"underline"));
    format.setFontStrikeOut(attributions.contains(u"strikethrough"));
}

QString blockTypeName(MorvaneBlockType type)
{
    switch (type) {
    case MorvaneBlockType::chapterLabel:
        return RichEditorSession::kChapterLabel.toString();
    case MorvaneBlockType::heading:
        return RichEditorSession::kHeader1.toString();
    case MorvaneBlockType::blockquote:
        return RichEditorSession::kBlockquote.toString();
    default:
        return RichEditorSession::kParagraph.toString();
    }
}

MorvaneBlockType blockTypeOf(const QTextBlock &block)
{
    // Membership of a list outranks the type property, which list items do not carry. A style
    // other than decimal reads as unordered, and a block with a missing or unknown type name reads
    // as a paragraph.
    if (const QTextList *list = block.textList()) {
        return list->format().style() == QTextListFormat::ListDecimal
            ? MorvaneBlockType::orderedListItem
            : MorvaneBlockType::unorderedListItem;
    }
    const QString name = block.blockFormat().stringProperty(kBlockTypeProperty);
    if (name == RichEditorSession::kChapterLabel)
        return MorvaneBlockType::chapterLabel;
    if (name == RichEditorSession::kHeader1)
        return MorvaneBlockType::heading;
    if (name == RichEditorSession::kBlockquote)
        return MorvaneBlockType::blockquote;
    return MorvaneBlockType::paragraph;
}

Json metadataOf(const QTextBlock &block)
{
    const std::optional<Json> parsed
        = json::parse(block.blockFormat().stringProperty(kMetadataProperty).toUtf8());
    // Missing, unreadable or non-object metadata becomes an empty object, so callers can search or
    // extend the result without checking it first.
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

void setMetadata(QTextBlockFormat &format, const Json &metadata)
{
    format.setProperty(kMetadataProperty, QString::fromUtf8(json::toCompactText(metadata)));
}

Qt::Alignment alignmentOf(const Json &metadata)
{
    const auto found = metadata.find("textAlign");
    if (found == metadata.end() || !found->is_string())
        return Qt::AlignLeft;
    const std::string name = found->get<std::string>();
    if (name == "center")
        return Qt::AlignHCenter;
    if (name == "right")
        return Qt::AlignRight;
    if (name == "justify")
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

QTextListFormat::Style listStyle(bool ordered)
{
    return ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
}

// Walks from the start of the document and returns the first holder of the id, or an invalid block
// when there is none. Callers test isValid before using the position.
QTextBlock blockWithId(const QTextDocument &document, const QString &blockId)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().stringProperty(kBlockIdProperty) == blockId)
            return block;
    }
    return {};
}

QString idOf(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(kBlockIdProperty);
}

// The runs of a block: cut wherever the set of marks changes.
QList<MorvaneTextRun> runsOf(const QTextBlock &block)
{
    QList<MorvaneTextRun> runs;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.text().isEmpty())
            continue;
        QStringList marks;
        for (const QString &attribution : marksOf(fragment.charFormat())) {
            if (!attribution.startsWith(kTransientHighlightPrefix))
                marks.append(markOf(attribution));
        }
        // Fragments also break where only a transient highlight differs. Once that is filtered out
        // the neighbours can have equal marks and are joined: plain "ab" followed by highlighted
        // "cd" becomes one run "abcd".
        if (!runs.isEmpty() && runs.last().marks() == marks)
            runs.last() = runs.last().withText(runs.last().text() + fragment.text());
        else
            runs.append(MorvaneTextRun(fragment.text(), marks));
    }
    // An empty block still gets one empty run, so a block never comes out with no runs at all.
    if (runs.isEmpty())
        runs.append(MorvaneTextRun(QString()));
    return runs;
}

// Built afresh: only alignment, list indent and page breaks survive this engine.
MorvaneMetadata blockMetadataOf(const QTextBlock &block)
{
    const Json stored = metadataOf(block);
    Json metadata = Json::object();
    const auto align = stored.find("textAlign");
    // "left" is dropped because alignmentOf gives left for a missing key anyway; the two forms
    // mean the same.
    if (align != stored.end() && align->is_string() && align->get<std::string>() != "left")
        metadata["textAlign"] = *align;
    const int indent = block.blockFormat().intProperty(kIndentProperty);
    // The level is taken from the format property, not from the stored metadata, which the list
    // toggles do not update. Level 0 is left out.
    if (block.textList() && indent > 0)
        metadata["indent"] = indent;
    const auto pageBreak = stored.find(MorvaneBlockKeys::kPageBreakBefore);
    if (pageBreak != stored.end() && pageBreak->is_boolean() && pageBreak->get<bool>())
        metadata[std::string(MorvaneBlockKeys::kPageBreakBefore)] = true;
    return MorvaneMetadata(std::move(metadata));
}

} // namespace

RichEditorSession::RichEditorSession(const MorvaneDocument &chapter, IdSources idSources,
                                     QObject *parent)
    : DocumentEditorController(parent)
    , m_chapterId(chapter.id())
    , m_title(chapter.title())
    , m_document(std::make_unique<QTextDocument>())
    , m_cursor(m_document.get())
    , m_ids(std::move(idSources))
{
    load(chapter);
    // The loaded text went in at the cursor and pushed it to the end; the caret starts at the
    // chapter's beginning.
    m_cursor.movePosition(QTextCursor::Start);
    // Loading was an edit like any other; without this, undo could take the chapter's text away
    // again.
    m_document->clearUndoRedoStacks();
    // The document reports where it changed only once it has a layout; make it now, view or not.
    m_document->documentLayout();
    // The count must be right before the first edit, as onContentsChange compares against it. The
    // signals are connected only now, so loading neither hands out ids nor raises the revision.
    m_blockCount = m_document->blockCount();
    connect(m_document.get(), &QTextDocument::contentsChange, this,
            &RichEditorSession::onContentsChange);
    connect(m_document.get(), &QTextDocument::contentsChanged, this, [this] {
        if (m_disposed || m_fixingIds)
            return;
        ++m_revision;
        emit changed();
    });
}

RichEditorSession::~RichEditorSession()
{
    // Disconnects while the members still exist, so nothing the text document emits on its way out
    // reaches a half-destroyed session.
    dispose();
}

void RichEditorSession::load(const MorvaneDocument &chapter)
{
    QTextCursor cursor(m_document.get());
    // A new QTextDocument already holds one empty block. The first chapter block is written into
    // it; inserting that one too would leave an empty block at the top.
    bool first = true;
    for (const MorvaneBlock &block : chapter.blocks()) {
        writeBlock(cursor, block, first);
        first = false;
    }
}

// Writes one block at the cursor and leaves the cursor at the end of its text, so calls can follow
// one another. With intoCurrent it fills the block the cursor is in, which must be empty;
// otherwise it opens a new block, and the cursor must be at the end of the one before.
void RichEditorSession::writeBlock(QTextCursor &cursor, const MorvaneBlock &block,
                                   bool intoCurrent)
{
    const Json &metadata = block.metadata().toJson();
    QTextBlockFormat format;
    format.setProperty(kBlockIdProperty, block.id());
    setMetadata(format, metadata);
    format.setAlignment(alignmentOf(metadata));
    const bool listItem = block.type() == MorvaneBlockType::unorderedListItem
        || block.type() == MorvaneBlockType::orderedListItem;
    int indent = 0;
    if (listItem) {
        const auto found = metadata.find(MorvaneBlockKeys::kIndent);
        if (found != metadata.end() && found->is_number_integer())
            indent = found->get<int>();
        format.setProperty(kIndentProperty, indent);
    } else {
        format.setProperty(kBlockTypeProperty, blockTypeName(block.type()));
    }
    // Taken before insertBlock, which moves the cursor into the new block. When inserting, the
    // block the cursor is in now is the previous one.
    const QTextBlock previous = intoCurrent ? cursor.block().previous() : cursor.block();
    if (intoCurrent) {
        // The block being filled may still belong to a list, as when insertBlockCopyAfter has
        // split a list item; it has to leave it before it takes its own format.
        if (QTextList *list = cursor.block().textList())
            list->remove(cursor.block());
        cursor.setBlockFormat(format);
    }
    else
        cursor.insertBlock(format, QTextCharFormat());

    if (listItem) {
        // Items next to each other of one kind and level share a list, so numbering goes on.
        const bool ordered = block.type() == MorvaneBlockType::orderedListItem;
        QTextList *list = previous.isValid() ? previous.textList() : nullptr;
        // Two ordered items of level 0 share a list and are numbered 1 and 2; an item of level 1
        // after them differs in level and starts a list of its own.
        if (list && list->format().style() == listStyle(ordered)
            && previous.blockFormat().intProperty(kIndentProperty) == indent) {
            list->add(cursor.block());
        } else {
            QTextListFormat listFormat;
            listFormat.setStyle(listStyle(ordered));
            // Qt's list indent starts at 1, so level 0 becomes 1 and level 1 becomes 2.
            listFormat.setIndent(indent + 1);
            cursor.createList(listFormat);
        }
    }

    for (const MorvaneTextRun &run : block.runs()) {
        if (run.text().isEmpty())
            continue;
        QStringList attributions;
        for (const QString &mark : run.marks())
            attributions.append(attributionOf(mark));
        // A fresh format for each run, so no mark carries over from the run before it.
        QTextCharFormat charFormat;
        applyMarks(charFormat, attributions);
        cursor.insertText(run.text(), charFormat);
    }
}

// ---- Reading ------------------------------------------------------------------------------------

MorvaneDocument RichEditorSession::document() const
{
    QList<MorvaneBlock> blocks;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        blocks.append(MorvaneBlock(idOf(block), blockTypeOf(block), runsOf(block),
                                   blockMetadataOf(block)));
    return MorvaneDocument(m_chapterId, m_title, blocks);
}

QStringList RichEditorSession::typingMarks() const
{
    // The cursor's format is the one newly typed text takes: that of the text before the caret, or
    // what toggleMark has set on a caret without a selection.
    QStringList marks;
    for (const QString &attribution : marksOf(m_cursor.charFormat()))
        marks.append(markOf(attribution));
    return marks;
}

std::optional<DocumentTextAnchor> RichEditorSession::blockRange(const QString &blockId) const
{
    const QTextBlock block = blockWithId(*m_document, blockId);
    if (!block.isValid())
        return std::nullopt;
    // A text block's length counts its closing separator. "abc" has length 4, so the range is 0 to
    // 3.
    return DocumentTextAnchor(blockId, 0, block.length() - 1);
}

std::optional<DocumentTextAnchor> RichEditorSession::anchorRange(const QString &mark) const
{
    // Gives the first unbroken stretch with the mark, within one block; later stretches are not
    // looked at. For "The cat" with "cat" marked, the fragments start at 0 and 4, so start is 4,
    // and as no unmarked fragment follows, the end is the text length, 7.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        std::optional<int> start;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int offset = fragment.position() - block.position();
            const bool marked = marksOf(fragment.charFormat()).contains(mark);
            if (marked && !start)
                start = offset;
            else if (!marked && start)
                return DocumentTextAnchor(idOf(block), *start, offset);
        }
        if (start)
            return DocumentTextAnchor(idOf(block), *start, block.length() - 1);
    }
    return std::nullopt;
}

std::optional<DocumentTextAnchor> RichEditorSession::editAnchorRange(const QString &editId) const
{
    return anchorRange(MorvaneMarks::kEditPrefix.toString() + editId);
}

std::optional<DocumentTextAnchor> RichEditorSession::noteAnchorRange(const QString &noteId) const
{
    return anchorRange(MorvaneMarks::kNotePrefix.toString() + noteId);
}

std::optional<EditAnchorSnapshot> RichEditorSession::editAnchorSnapshot(
    const QString &editId) const
{
    const std::optional<DocumentTextAnchor> range = editAnchorRange(editId);
    if (!range)
        return std::nullopt;
    // The offsets count within this same block's text, so the snapshot can be read without the
    // document.
    return EditAnchorSnapshot{range->blockId(), blockWithId(*m_document, range->blockId()).text(),
                              range->start(), range->end()};
}

QSet<QString> RichEditorSession::idsAt(const QString &blockId, int offset,
                                       QStringView prefix) const
{
    const QTextBlock block = blockWithId(*m_document, blockId);
    // The offset names a character, not a caret position: in a block of 5 characters 0 to 4 are
    // accepted, and 5, the place after the last one, gives an empty set.
    if (!block.isValid() || offset < 0 || offset >= block.length() - 1)
        return {};
    QSet<QString> ids;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (offset < start || offset >= start + fragment.length())
            continue;
        for (const QString &attribution : marksOf(fragment.charFormat())) {
            // Only what follows the prefix is returned: "transient-highlight:character:7" gives
            // "7".
            if (attribution.startsWith(prefix))
                ids.insert(attribution.mid(prefix.size()));
        }
    }
    return ids;
}

QSet<QString> RichEditorSession::noteIdsAt(const QString &blockId, int offset) const
{
    return idsAt(blockId, offset, MorvaneMarks::kNotePrefix);
}

QSet<QString> RichEditorSession::editIdsAt(const QString &blockId, int offset) const
{
    return idsAt(blockId, offset, MorvaneMarks::kEditPrefix);
}

QSet<QString> RichEditorSession::characterIdsAt(const QString &blockId, int offset) const
{
    return idsAt(blockId, offset, kCharacterHighlightPrefix);
}

// ---- Selection ----------------------------------------------------------------------------------

void RichEditorSession::select(const QTextCursor &cursor)
{
    // The first call always counts as a change, even at the place where the cursor already stands,
    // because m_hasSelection was false. That flag says a caret has been placed, not that any text
    // is selected.
    const bool same = m_hasSelection && cursor.anchor() == m_cursor.anchor()
        && cursor.position() == m_cursor.position();
    m_cursor = cursor;
    m_hasSelection = true;
    // A move of the selection emits changed but leaves m_revision alone, which counts changes of
    // content only.
    if (!same && !m_disposed)
        emit changed();
}

void RichEditorSession::setCursor(const QTextCursor &cursor)
{
    // A cursor of another document is ignored, since its positions would mean nothing here.
    if (cursor.document() == m_document.get())
        select(cursor);
}

bool RichEditorSession::selectTextRange(const QString &blockId, int start, int end)
{
    const QTextBlock block = blockWithId(*m_document, blockId);
    if (!block.isValid())
        return false;
    const int length = block.length() - 1;
    // The end is clamped against the clamped start, so the range never runs backwards. In a block
    // of 5 characters, -2 to 9 becomes 0 to 5, and 4 to 2 becomes a caret at 4.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    QTextCursor cursor(m_document.get());
    cursor.setPosition(block.position() + start);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    select(cursor);
    requestFocus();
    return true;
}

void RichEditorSession::placeCaret(const QString &blockId, int offset)
{
    const QTextBlock block = blockWithId(*m_document, blockId);
    if (!block.isValid())
        return;
    QTextCursor cursor(m_document.get());
    cursor.setPosition(block.position() + std::clamp(offset, 0, block.length() - 1));
    select(cursor);
    requestFocus();
}

void RichEditorSession::selectBlocks(const QStringList &blockIds)
{
    if (blockIds.isEmpty())
        return;
    // Only the first and last ids are looked up; whatever lies between them is selected by
    // position. The ids are therefore expected in chapter order.
    const QTextBlock first = blockWithId(*m_document, blockIds.first());
    const QTextBlock last = blockWithId(*m_document, blockIds.last());
    if (!first.isValid() || !last.isValid())
        return;
    QTextCursor cursor(m_document.get());
    cursor.setPosition(first.position());
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    select(cursor);
}

void RichEditorSession::requestFocus()
{
    if (m_disposed)
        return;
    ++m_focusRequests;
    emit focusRequested();
}

// ---- Whole blocks -------------------------------------------------------------------------------

void RichEditorSession::replaceText(const QString &blockId, const QString &newText, int baseOffset,
                                   int extentOffset)
{
    const QTextBlock block = blockWithId(*m_document, blockId);
    if (!block.isValid())
        return;
    const QString old = block.text();
    if (old != newText) {
        // Only the stretch that differs is replaced, so the marks around it stay where they were.
        qsizetype prefix = 0;
        while (prefix < old.size() && prefix < newText.size() && old[prefix] == newText[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // The suffix may use only what the prefix has left in either text, or the two would
        // overlap: from "aa" to "aaa" the prefix takes 2, the suffix stays 0, and one "a" is
        // inserted at 2.
        while (suffix < old.size() - prefix && suffix < newText.size() - prefix
               && old[old.size() - 1 - suffix] == newText[newText.size() - 1 - suffix])
            ++suffix;
        QTextCursor edit(m_document.get());
        edit.setPosition(block.position() + int(prefix));
        edit.setPosition(block.position() + int(old.size() - suffix), QTextCursor::KeepAnchor);
        edit.insertText(newText.mid(prefix, newText.size() - prefix - suffix));
    }
    // Looked up again because the edit may have changed the block's length, and the caret offsets
    // are clamped to the new one. With equal texts only the selection moves.
    const QTextBlock edited = blockWithId(*m_document, blockId);
    const int length = edited.length() - 1;
    QTextCursor cursor(m_document.get());
    cursor.setPosition(edited.position() + std::clamp(baseOffset, 0, length));
    cursor.setPosition(edited.position() + std::clamp(extentOffset, 0, length),
                       QTextCursor::KeepAnchor);
    select(cursor);
}

std::optional<QString> RichEditorSession::insertBlockCopyAfter(
    const std::optional<QString> &afterBlockId, const MorvaneBlock &block)
{
    const QString id = m_ids.next(u"morvane-block-");
    const MorvaneBlock copy(id, block.type(), block.runs(), block.metadata());
    QTextCursor cursor(m_document.get());
    // Makes the whole insertion one undo step and holds back contentsChange until the end, so ids
    // are checked only when the new block has its own.
    cursor.beginEditBlock();
    if (afterBlockId) {
        const QTextBlock after = blockWithId(*m_document, *afterBlockId);
        if (!after.isValid()) {
            cursor.endEditBlock();
            return std::nullopt;
        }
        cursor.setPosition(after.position() + after.length() - 1);
        writeBlock(cursor, copy, false);
    } else {
        // A new first block: the old first one moves down under its own format.
        const QTextBlockFormat oldFirst = m_document->begin().blockFormat();
        // Splitting at position 0 leaves an empty block on top and moves the old text into the
        // second. Both carry the old id until writeBlock replaces the format of the top one.
        cursor.insertBlock(oldFirst, QTextCharFormat());
        cursor.movePosition(QTextCursor::Start);
        // The empty block may have kept the old first block's character format; it is cleared so
        // the copy starts without it.
        cursor.setBlockCharFormat(QTextCharFormat());
        writeBlock(cursor, copy, true);
    }
    cursor.endEditBlock();
    placeCaret(id, 0);
    return id;
}

bool RichEditorSession::removeBlock(const QString &blockId)
{
    const QTextBlock block = blockWithId(*m_document, blockId);
    // A text document cannot be without a block, so the last one is refused.
    if (!block.isValid() || m_document->blockCount() == 1)
        return false;
    const QTextBlock neighbour = block.next().isValid() ? block.next() : block.previous();
    // The id is noted before the removal, which can leave the block handles out of date;
    // placeCaret looks the neighbour up afresh.
    const QString neighbourId = idOf(neighbour);
    QTextCursor cursor(m_document.get());
    if (block.previous().isValid()) {
        // From the end of the block before: that one keeps its own format.
        cursor.setPosition(block.position() - 1);
        // With "ab" at 0 and "cd" at 3, this selects 2 to 5: the separator after "ab" and the text
        // "cd". What remains is "ab" with one separator.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        // The first block: what is left is the next one, which gets its own format back.
        const QTextBlockFormat nextFormat = block.next().blockFormat();
        cursor.beginEditBlock();
        cursor.setPosition(block.position());
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(nextFormat);
        cursor.endEditBlock();
    }
    placeCaret(neighbourId, 0);
    return true;
}

void RichEditorSession::runAsOneUndoStep(const std::function<void()> &changes)
{
    // Edit blocks nest, so those opened by the methods called inside become part of this one. The
    // text document reports its changes when the outermost ends, so block ids are checked after
    // the last change, not between them.
    QTextCursor step(m_document.get());
    step.beginEditBlock();
    changes();
    step.endEditBlock();
}

// ---- Formatting ---------------------------------------------------------------------------------

void RichEditorSession::toggleMark(const QString &attribution)
{
    if (!m_hasSelection) {
        requestFocus();
        return;
    }
    if (!m_cursor.hasSelection()) {
        QTextCharFormat format = m_cursor.charFormat();
        QStringList marks = marksOf(format);
        if (!marks.removeAll(attribution))
            marks.append(attribution);
        applyMarks(format, marks);
        // Without a selection this changes only the cursor's own format, which the next typed text
        // takes; no text is touched.
        m_cursor.setCharFormat(format);
        requestFocus();
        return;
    }
    // Removed when the whole range has it, added otherwise.
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    struct Piece
    {
        int start;
        int end;
        QTextCharFormat format;
    };
    // Collected first and changed afterwards, because a new format can split or merge the
    // fragments being walked. The positions stay good, as formatting does not move text. A
    // selection of 2 to 8 over bold 0 to 5 and plain 5 to 10 gives pieces 2 to 5 and 5 to 8, and
    // bold is added.
    QList<Piece> pieces;
    bool everyHasIt = true;
    for (QTextBlock block = m_document->findBlock(start);
         block.isValid() && block.position() < end; block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            everyHasIt = everyHasIt && marksOf(fragment.charFormat()).contains(attribution);
            pieces.append({from, to, fragment.charFormat()});
        }
    }
    QTextCursor edit(m_document.get());
    edit.beginEditBlock();
    for (Piece &piece : pieces) {
        QStringList marks = marksOf(piece.format);
        // Removed in both cases, so that adding it to a piece that already has it leaves no
        // duplicate.
        marks.removeAll(attribution);
        if (!everyHasIt)
            marks.append(attribution);
        applyMarks(piece.format, marks);
        edit.setPosition(piece.start);
        edit.setPosition(piece.end, QTextCursor::KeepAnchor);
        edit.setCharFormat(piece.format);
    }
    edit.endEditBlock();
    requestFocus();
}

void RichEditorSession::toggleBold()
{
    toggleMark(QStringLiteral("bold"));
}

void RichEditorSession::toggleItalics()
{
    toggleMark(kItalics.toString());
}

void RichEditorSession::toggleStrikethrough()
{
    toggleMark(QStringLiteral("strikethrough"));
}

void RichEditorSession::toggleHeading()
{
    if (!m_hasSelection)
        return requestFocus();
    QTextCursor anchor(m_document.get());
    anchor.setPosition(m_cursor.anchor());
    // The type belongs to the whole block, so a selection that reaches into another block changes
    // nothing.
    if (anchor.block() != m_cursor.block())
        return requestFocus();
    const QTextBlock block = m_cursor.block();
    if (block.textList())
        return;
    QTextBlockFormat format = block.blockFormat();
    // Whatever is not a heading becomes one, a quote or chapter label included; toggling back
    // gives a paragraph, not the former type.
    const bool heading = format.stringProperty(kBlockTypeProperty) == kHeader1;
    format.setProperty(kBlockTypeProperty, heading ? kParagraph.toString() : kHeader1.toString());
    QTextCursor(block).setBlockFormat(format);
    requestFocus();
}

void RichEditorSession::toggleBlockquote()
{
    if (!m_hasSelection)
        return requestFocus();
    const QTextBlock block = m_cursor.block();
    QTextCursor edit(block);
    QTextBlockFormat format = block.blockFormat();
    if (QTextList *list = block.textList()) {
        list->remove(block);
        // This format was read while the block was still in the list and refers to it; set back as
        // it is, it would put the block into the list again.
        format.setObjectIndex(-1);
        format.setIndent(0);
        format.clearProperty(kIndentProperty);
        // The stored alignment goes together with the shown one, since document() reads the
        // metadata and not the format's alignment.
        setMetadata(format, Json::object());
        format.setAlignment(Qt::AlignLeft);
        format.setProperty(kBlockTypeProperty, kBlockquote.toString());
    } else {
        const bool quote = format.stringProperty(kBlockTypeProperty) == kBlockquote;
        format.setProperty(kBlockTypeProperty,
                           quote ? kParagraph.toString() : kBlockquote.toString());
    }
    edit.setBlockFormat(format);
    requestFocus();
}

void RichEditorSession::toggleListKind(bool ordered)
{
    if (!m_hasSelection)
        return requestFocus();
    const QTextBlock block = m_cursor.block();
    QTextCursor edit(block);
    QTextBlockFormat format = block.blockFormat();
    if (QTextList *list = block.textList()) {
        // Read before leaving it: a list left empty is deleted.
        const bool sameKind = list->format().style() == listStyle(ordered);
        list->remove(block);
        // Read again after the removal, which changes the block's format. The indent is then set
        // to 0 so that none of the list's indentation stays on the block.
        format = block.blockFormat();
        format.setObjectIndex(-1);
        format.setIndent(0);
        if (sameKind) {
            format.clearProperty(kIndentProperty);
            format.setProperty(kBlockTypeProperty, kParagraph.toString());
            edit.setBlockFormat(format);
        } else {
            edit.setBlockFormat(format);
            QTextListFormat listFormat;
            listFormat.setStyle(listStyle(ordered));
            // The level outlives the change of kind: an ordered item of level 1 becomes an
            // unordered one in a new list with indent 2. Unlike writeBlock, this joins no
            // neighbouring list.
            listFormat.setIndent(format.intProperty(kIndentProperty) + 1);
            edit.createList(listFormat);
        }
    } else {
        // In a list the kind comes from the list itself, so the type name is dropped. The default
        // list indent of 1 used below matches level 0.
        format.clearProperty(kBlockTypeProperty);
        format.setProperty(kIndentProperty, 0);
        edit.setBlockFormat(format);
        QTextListFormat listFormat;
        listFormat.setStyle(listStyle(ordered));
        edit.createList(listFormat);
    }
    requestFocus();
}

void RichEditorSession::toggleUnorderedList()
{
    toggleListKind(false);
}

void RichEditorSession::toggleOrderedList()
{
    toggleListKind(true);
}

void RichEditorSession::setTextAlignment(DocumentTextAlignment alignment)
{
    if (!m_hasSelection)
        return requestFocus();
    const QTextBlock block = m_cursor.block();
    // List items keep their alignment; the call then only asks for focus.
    if (!block.textList()) {
        QTextBlockFormat format = block.blockFormat();
        Json metadata = metadataOf(block);
        metadata["textAlign"] = documentTextAlignmentName(alignment);
        setMetadata(format, metadata);
        // Derived from the metadata just stored, so what is shown and what document() returns
        // cannot drift apart.
        format.setAlignment(alignmentOf(metadata));
        QTextCursor(block).setBlockFormat(format);
    }
    requestFocus();
}

// ---- Block ids ----------------------------------------------------------------------------------

void RichEditorSession::onContentsChange(int, int, int)
{
    // Handing out ids is an edit too and comes back here; the flag stops it from starting a second
    // round.
    if (m_disposed || m_fixingIds)
        return;
    // Typing within a block leaves the count as it is, so the walk over all blocks is spared on
    // ordinary keystrokes.
    if (m_document->blockCount() != m_blockCount)
        giveSplitBlocksTheirOwnIds();
    m_blockCount = m_document->blockCount();
}

// A new block copies the format of the one it was split from, id included; every block after the
// first holder of an id, or without one, gets a fresh id in the same undo step as the split.
void RichEditorSession::giveSplitBlocksTheirOwnIds()
{
    m_fixingIds = true;
    QSet<QString> seen;
    QTextCursor edit(m_document.get());
    bool editing = false;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QString id = idOf(block);
        // Splitting b in a, b, c gives a, b, b, c: the first b keeps its id and the second gets a
        // fresh one.
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            continue;
        }
        // Joined only when a block needs an id. With all ids unique, as after a join or an undone
        // split, no edit is made, which would otherwise clear the redo stack.
        if (!editing) {
            edit.joinPreviousEditBlock();
            editing = true;
        }
        // Only the id in the copied format is replaced, so type and list membership stay as the
        // split left them.
        QTextBlockFormat format = block.blockFormat();
        const QString fresh = m_ids.next(u"morvane-block-");
        format.setProperty(kBlockIdProperty, fresh);
        edit.setPosition(block.position());
        edit.setBlockFormat(format);
        seen.insert(fresh);
    }
    if (editing)
        edit.endEditBlock();
    m_fixingIds = false;
}

void RichEditorSession::dispose()
{
    // Can be called more than once, as the destructor calls it again. Afterwards select still
    // moves the cursor, but nothing is emitted.
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(m_document.get(), nullptr, this, nullptr);
}

bool RichEditorSession::startsPage(const QTextBlock &block)
{
    const Json metadata = metadataOf(block);
    const auto found = metadata.find(MorvaneBlockKeys::kPageBreakBefore);
    // A missing or non-boolean value counts as no page break, as in blockMetadataOf.
    return found != metadata.end() && found->is_boolean() && found->get<bool>();
}

QString RichEditorSession::blockIdOf(const QTextBlock &block)
{
    return idOf(block);
}

QString RichEditorSession::blockTypeNameOf(const QTextBlock &block)
{
    // Empty for a list item, which carries no type name; its kind has to be read from its list.
    return block.blockFormat().stringProperty(kBlockTypeProperty);
}

QStringList RichEditorSession::attributionsOf(const QTextCharFormat &format)
{
    return marksOf(format);
}

} // namespace morvane
