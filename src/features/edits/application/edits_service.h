// The agent's changes to the text of the open chapter, made as edit proposals: each is tied to
// the text, stored, applied at once and its record removed again, all through the chapter's
// editing controller, so every change is an ordinary undoable change that autosave writes.
// A proposal that cannot be applied is refused and leaves neither a mark in the text nor a
// record behind; one that was applied stays findable in the text for the rest of the session.
#pragma once

#include "core/text/ids.h"
#include "features/edits/domain/applied_edit_place.h"
#include "features/edits/domain/book_edit.h"
#include "features/edits/domain/edit_proposal_result.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {

class BookEdits;
class MorvaneEditorController;

class EditsService
{
public:
    virtual ~EditsService() = default;

    // `kind` is insert, replace or delete; `occurrence` counts matches of the quote, exactly as
    // given, over the chapter from 0.
    virtual QFuture<EditProposalResult> proposeEdit(const QString &chapterId, BookEditKind kind,
                                                    const QString &quote,
                                                    const QString &replacement,
                                                    const QString &reason, int occurrence)
        = 0;
    // New paragraphs (split at blank lines) after the block, or at the end of the chapter.
    virtual QFuture<EditProposalResult> proposeAppend(const QString &chapterId,
                                                      const std::optional<QString> &anchorBlockId,
                                                      const QString &content,
                                                      const QString &reason)
        = 0;
    // True once a pending proposal of the open chapter was applied and its record removed.
    virtual QFuture<bool> acceptEdit(const QString &id) = 0;
    // True when a pending proposal was withdrawn; the text itself stays as it is.
    virtual QFuture<bool> rejectEdit(const QString &id) = 0;
    // Pending proposals, in the order they came.
    virtual QList<BookEdit> listEdits() const = 0;
    virtual std::optional<BookEdit> getEdit(const QString &id) const = 0;
    // Where a proposal applied in this session put its text; none for any other id.
    virtual std::optional<AppliedEditPlace> appliedEdit(const QString &id) const = 0;
};

class WorkspaceEditsService : public QObject, public EditsService
{
    Q_OBJECT

public:
    // The editing controller of the open chapter (none without one) and the open chapter's id,
    // asked anew by every operation. `edits` must outlive the service.
    using ControllerAccess = std::function<MorvaneEditorController *()>;
    using OpenChapterAccess = std::function<std::optional<QString>()>;

    WorkspaceEditsService(BookEdits &edits, ControllerAccess controller,
                          OpenChapterAccess openChapter, IdSources idSources = {},
                          QObject *parent = nullptr);

    QFuture<EditProposalResult> proposeEdit(const QString &chapterId, BookEditKind kind,
                                            const QString &quote, const QString &replacement,
                                            const QString &reason, int occurrence) override;
    QFuture<EditProposalResult> proposeAppend(const QString &chapterId,
                                              const std::optional<QString> &anchorBlockId,
                                              const QString &content,
                                              const QString &reason) override;
    QFuture<bool> acceptEdit(const QString &id) override;
    QFuture<bool> rejectEdit(const QString &id) override;
    QList<BookEdit> listEdits() const override;
    std::optional<BookEdit> getEdit(const QString &id) const override;
    std::optional<AppliedEditPlace> appliedEdit(const QString &id) const override;

    // Stops passing on the collection's changes.
    void dispose();

signals:
    // After every change of the pending proposals.
    void changed();

private:
    // The open chapter's controller when `chapterId` is the open chapter; none otherwise.
    MorvaneEditorController *controllerFor(const QString &chapterId) const;
    // Stores the proposal already shown in `shownIn`, applies it and removes the record; on any
    // failure the mark or blocks are taken out of the text again.
    // `anchoredAt` is the chapter's revision right after the anchor went in (none for appended
    // paragraphs, which are shown outside the undo history).
    QFuture<EditProposalResult> storeAndApply(const BookEdit &edit,
                                              QPointer<MorvaneEditorController> shownIn,
                                              bool anchorFallback,
                                              std::optional<qint64> anchoredAt);
    QFuture<EditProposalResult> refuse(const BookEdit &edit,
                                       QPointer<MorvaneEditorController> shownIn,
                                       std::optional<qint64> anchoredAt, EditProposalError error);
    QFuture<bool> accept(const QString &id, std::optional<qint64> anchoredAt);

    BookEdits &m_edits;
    ControllerAccess m_controller;
    OpenChapterAccess m_openChapter;
    IdSources m_ids;
    QHash<QString, AppliedEditPlace> m_applied;
};

} // namespace morvane
