// The editing-engine interface: what code that formats the current selection or reads the open
// chapter (the formatting toolbar, the workspace) needs, whichever engine edits the chapter.
#pragma once

#include "core/model/document_text_alignment.h"
#include "core/model/morvane_document.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {

class DocumentEditorController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The current chapter.
    virtual MorvaneDocument document() const = 0;
    // Grows with every change of the chapter document() answers; a change of the selection alone
    // leaves it. Cheaper to watch than the chapter itself, which a holder would keep shared.
    virtual qint64 documentRevision() const = 0;
    // Selects start … end inside one block; false when the block is unknown.
    virtual bool selectTextRange(const QString &blockId, int start, int end) = 0;

    // Whole blocks, each an undo step of its own unless inside runAsOneUndoStep().
    // The block's whole new text, keeping its id, type, metadata and, by offset, its marks, with
    // the selection after it; an unknown block is left alone, an unchanged text only selects.
    virtual void replaceText(const QString &blockId, const QString &newText, int baseOffset,
                             int extentOffset)
        = 0;
    // A copy of `block` under a new id right after `afterBlockId` (at the top when it is none);
    // the new id, or none when that block is unknown.
    virtual std::optional<QString> insertBlockCopyAfter(const std::optional<QString> &afterBlockId,
                                                        const MorvaneBlock &block)
        = 0;
    // False, and nothing removed, for an unknown block or the chapter's only block.
    virtual bool removeBlock(const QString &blockId) = 0;
    // Every change `changes` makes is undone and redone as one step of the author's history.
    virtual void runAsOneUndoStep(const std::function<void()> &changes) = 0;

    // Add the mark over the selection, or remove it when all of the selection has it.
    virtual void toggleBold() = 0;
    virtual void toggleItalics() = 0;
    virtual void toggleStrikethrough() = 0;

    // Switch the block at the caret between the type and a plain paragraph.
    virtual void toggleHeading() = 0;
    virtual void toggleBlockquote() = 0;
    virtual void toggleUnorderedList() = 0;
    virtual void toggleOrderedList() = 0;
    virtual void setTextAlignment(DocumentTextAlignment alignment) = 0;

    // Gives the editor keyboard focus at the current selection; the toolbar calls it after an
    // action so that typing goes on in the text.
    virtual void requestFocus() = 0;

signals:
    // After every change of the chapter or of the selection.
    void changed();
};

} // namespace morvane
