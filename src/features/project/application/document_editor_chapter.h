// Autosave's view of a chapter editor: whichever engine edits the chapter, its document and its
// change notification are all autosave needs.
#pragma once

#include "core/model/document_editor_controller.h"
#include "features/project/application/edited_chapter.h"


namespace morvane {

class DocumentEditorChapter : public EditedChapter
{
public:
    // `editor` must outlive this object.
    explicit DocumentEditorChapter(DocumentEditorController &editor)
        : m_editor(editor)
    {
    }

    MorvaneDocument currentDocument() const override { return m_editor.document(); }
    qint64 revision() const override { return m_editor.documentRevision(); }
    QMetaObject::Connection onChanged(QObject *context, std::function<void()> listener) override
    {
        return QObject::connect(&m_editor, &DocumentEditorController::changed, context,
                                std::move(listener));
    }

private:
    DocumentEditorController &m_editor;
};

} // namespace morvane
