// The editing-engine interface: what code that formats the current selection or reads the open
// chapter (the formatting toolbar, the workspace) needs, whichever engine edits the chapter.
#pragma once

#include "core/model/document_text_alignment.h"
#include "core/model/morvane_document.h"

#include <QObject>

namespace morvane {

class DocumentEditorController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The current chapter.
    virtual MorvaneDocument document() const = 0;
    // Selects start … end inside one block; false when the block is unknown.
    virtual bool selectTextRange(const QString &blockId, int start, int end) = 0;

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
