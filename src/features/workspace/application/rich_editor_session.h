// The second editing engine of a chapter: the chapter held as a QTextDocument, for the rich-text
// view (the sample chapter when no book is open) and beside the editing controller of an open
// chapter. Each block carries its id, type and metadata in its block format and each stretch of
// text its marks in its char format, so `document()` gives the chapter back. A block split by
// Enter (or pasted) gets an id of its own, so two blocks never share one.
#pragma once

#include "core/model/document_editor_controller.h"
#include "core/model/document_text_anchor.h"
#include "core/text/ids.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <functional>

#include <memory>
#include <optional>

class QTextBlock;
class QTextCharFormat;
class QTextDocument;
class QTextList;

namespace morvane {

// Where an edit's anchor lies: the block, its whole text and the anchored stretch.
struct EditAnchorSnapshot
{
    QString blockId;
    QString blockText;
    int start = 0;
    int end = 0;

    bool operator==(const EditAnchorSnapshot &) const = default;
};

class RichEditorSession : public DocumentEditorController
{
    Q_OBJECT

public:
    // Names of the block types and of the list kinds as the rich-text blocks carry them.
    static constexpr QStringView kChapterLabel = u"chapterLabel";
    static constexpr QStringView kHeader1 = u"header1";
    static constexpr QStringView kParagraph = u"paragraph";
    static constexpr QStringView kBlockquote = u"blockquote";

    explicit RichEditorSession(const MorvaneDocument &chapter, IdSources idSources = {},
                               QObject *parent = nullptr);
    ~RichEditorSession() override;

    static std::unique_ptr<RichEditorSession> fromDocument(const MorvaneDocument &chapter)
    {
        return std::make_unique<RichEditorSession>(chapter);
    }

    // The rich-text document the view edits; it stays the session's.
    QTextDocument &textDocument() const { return *m_document; }
    // The selection (the composer's): anchor is the base, position the extent.
    const QTextCursor &cursor() const { return m_cursor; }
    bool hasSelection() const { return m_hasSelection; }
    // The view reports the author's selection here.
    void setCursor(const QTextCursor &cursor);
    // Marks the next typed characters get, after a toggle with a collapsed selection.
    QStringList typingMarks() const;
    int revision() const { return m_revision; }
    int focusRequests() const { return m_focusRequests; }

    MorvaneDocument document() const override;
    qint64 documentRevision() const override { return m_revision; }
    bool selectTextRange(const QString &blockId, int start, int end) override;
    void replaceText(const QString &blockId, const QString &newText, int baseOffset,
                     int extentOffset) override;
    std::optional<QString> insertBlockCopyAfter(const std::optional<QString> &afterBlockId,
                                                const MorvaneBlock &block) override;
    bool removeBlock(const QString &blockId) override;
    void runAsOneUndoStep(const std::function<void()> &changes) override;
    void toggleBold() override;
    void toggleItalics() override;
    void toggleStrikethrough() override;
    void toggleHeading() override;
    void toggleBlockquote() override;
    void toggleUnorderedList() override;
    void toggleOrderedList() override;
    void setTextAlignment(DocumentTextAlignment alignment) override;
    void requestFocus() override;

    // Selection helpers of the canvas; an unknown block changes nothing.
    void placeCaret(const QString &blockId, int offset);
    void selectBlocks(const QStringList &blockIds);

    // Ranges inside one block; none for an unknown block or a missing anchor.
    std::optional<DocumentTextAnchor> blockRange(const QString &blockId) const;
    std::optional<DocumentTextAnchor> editAnchorRange(const QString &editId) const;
    std::optional<DocumentTextAnchor> noteAnchorRange(const QString &noteId) const;
    std::optional<EditAnchorSnapshot> editAnchorSnapshot(const QString &editId) const;

    // Ids of the marks on the character at `offset` of the block; empty past its last character.
    QSet<QString> noteIdsAt(const QString &blockId, int offset) const;
    QSet<QString> editIdsAt(const QString &blockId, int offset) const;
    QSet<QString> characterIdsAt(const QString &blockId, int offset) const;

    void dispose();

    // What a view reads off the formats: a block's id and type name, a stretch's attributions.
    static QString blockIdOf(const QTextBlock &block);
    // Whether the block's metadata asks for it to begin a page.
    static bool startsPage(const QTextBlock &block);
    static QString blockTypeNameOf(const QTextBlock &block);
    static QStringList attributionsOf(const QTextCharFormat &format);

signals:
    void focusRequested();

private:
    void load(const MorvaneDocument &chapter);
    // Writes `block` into the cursor's block (a fresh one unless `intoCurrent`).
    void writeBlock(QTextCursor &cursor, const MorvaneBlock &block, bool intoCurrent);
    void onContentsChange(int position, int removed, int added);
    void giveSplitBlocksTheirOwnIds();
    void toggleMark(const QString &mark);
    void toggleListKind(bool ordered);
    std::optional<DocumentTextAnchor> anchorRange(const QString &mark) const;
    QSet<QString> idsAt(const QString &blockId, int offset, QStringView prefix) const;
    void select(const QTextCursor &cursor);

    QString m_chapterId;
    QString m_title;
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    bool m_hasSelection = false;
    CountedIdGenerator m_ids;
    int m_revision = 0;
    int m_blockCount = 0;
    int m_focusRequests = 0;
    bool m_fixingIds = false;
    bool m_disposed = false;
};

} // namespace morvane
