/*
 * Carries a proposal from request to applied text. The anchor or the new blocks go into the
 * chapter first, then the record is stored, and once that write is done the proposal is looked up
 * again, applied and its record removed. Because the chapter can change during a write, the
 * controller is checked again before applying, and a refusal undoes both the text part and the
 * record. Accepting or rejecting by id uses the same helpers, without a known anchoring revision.
 * The places of applied proposals are kept in memory only.
 */
#include "features/edits/application/edits_service.h"

#include "core/base/delivered_to.h"
#include "core/text/white_space.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/book_edits.h"
#include "features/project/infrastructure/future_steps.h"

namespace morvane {
namespace {

// An append does not get this far, since applyTo handles it first; it shares the replace result
// only so that every kind has a value.
DocumentAnchoredEditKind anchoredKindOf(BookEditKind kind)
{
    switch (kind) {
    case BookEditKind::insert:
        return DocumentAnchoredEditKind::insert;
    case BookEditKind::delete_:
        return DocumentAnchoredEditKind::delete_;
    case BookEditKind::replace:
    case BookEditKind::append:
        break;
    }
    return DocumentAnchoredEditKind::replace;
}

// A line break, nothing but white space, and another line break.
bool containsBlankLine(const QString &text)
{
    // In "a\n \nb" the first break sets the flag, the space keeps it and the second break returns
    // true. In "a\nb\n" the letter b clears it, so the result is false.
    bool afterBreak = false;
    for (QChar c : text) {
        if (c == u'\n') {
            if (afterBreak)
                return true;
            afterBreak = true;
        } else if (!isWhiteSpace(c.unicode())) {
            afterBreak = false;
        }
    }
    return false;
}

// New paragraphs offered as an insert: they must come as an append, so that the author sees
// them as blocks of their own. A title that would grow beyond itself counts as new prose too.
bool isNewProse(const QString &replacement, const MorvaneEditorController &controller,
                const QString &mark)
{
    if (containsBlankLine(replacement))
        return true;
    // The block is found through the mark, so the anchor must already be in the text when this is
    // asked. Without it only the blank line test counts.
    const std::optional<DocumentTextAnchor> anchor = controller.findAnchor(mark);
    const qsizetype index = anchor ? controller.indexOfBlock(anchor->blockId()) : -1;
    if (index < 0)
        return false;
    const MorvaneBlock &block = controller.blockAt(index);
    const bool title = block.type() == MorvaneBlockType::heading
        || block.type() == MorvaneBlockType::chapterLabel;
    // For the title "Dawn" an insert of "Dawn breaks" is longer (11 against 4) and counts as
    // prose, while " II" trims to 2 and stays an insert.
    return title && trimWhiteSpace(replacement).size() > trimWhiteSpace(block.text()).size();
}

// Where the proposal's new text will stand once applied; none when it is not in the text.
std::optional<AppliedEditPlace> placeOf(const BookEdit &edit,
                                        const MorvaneEditorController &controller)
{
    // Must be asked before the edit is applied, because it reads the anchor or the proposal blocks
    // as they stand while pending. An append keeps the range 0 to 0, which stands for its whole
    // blocks.
    AppliedEditPlace place { edit.chapterId(), {}, 0, 0 };
    if (edit.kind() == BookEditKind::append) {
        for (const MorvaneBlock &block : controller.blocks()) {
            if (controller.proposalOf(block.id()) == edit.id())
                place.blockIds.append(block.id());
        }
        return place.blockIds.isEmpty() ? std::nullopt : std::optional(place);
    }
    const std::optional<DocumentTextAnchor> anchor = controller.findAnchor(edit.mark());
    if (!anchor)
        return std::nullopt;
    place.blockIds = { anchor->blockId() };
    // An insert goes behind the anchored passage, a replace takes its place. With an anchor from
    // 10 to 15 and 4 new characters, an insert gives 15 to 19 and a replace 10 to 14; a delete has
    // no new text and gives 10 to 10.
    place.start = edit.kind() == BookEditKind::insert ? anchor->end() : anchor->start();
    place.end = place.start + int(edit.replacement().size());
    return place;
}

bool applyTo(const BookEdit &edit, MorvaneEditorController &controller)
{
    if (edit.kind() == BookEditKind::append)
        return controller.acceptProposal(edit.id());
    return controller.applyAnchoredEdit(edit.mark(), anchoredKindOf(edit.kind()),
                                        edit.replacement());
}

// Runs `change` as part of the step that anchored the proposal when nothing has changed the
// chapter since (`revision`), so that one undo takes back the anchor and what followed it
// together and never brings back a mark whose proposal is gone.
void withAnchoringStep(MorvaneEditorController &controller, std::optional<qint64> revision,
                       const std::function<void()> &change)
{
    // A missing or different revision leaves the change as a step of its own, so it is not merged
    // into something the author did in between.
    if (revision && controller.documentRevision() == *revision)
        controller.runInNewestUndoStep(change);
    else
        change();
}

// Takes the proposal's mark or blocks out of the text; the text itself stays.
void withdrawFrom(const BookEdit &edit, MorvaneEditorController &controller,
                  std::optional<qint64> anchoredAt = std::nullopt)
{
    // Appended paragraphs have no run mark and are found by the proposal id instead.
    if (edit.kind() == BookEditKind::append) {
        controller.removeProposal(edit.id());
        return;
    }
    withAnchoringStep(controller, anchoredAt, [&] { controller.removeAnchor(edit.mark()); });
}

template<typename T>
QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

QFuture<EditProposalResult> failed(EditProposalError error)
{
    return ready(EditProposalResult(EditProposalFailed(error)));
}

} // namespace

WorkspaceEditsService::WorkspaceEditsService(BookEdits &edits, ControllerAccess controller,
                                             OpenChapterAccess openChapter, IdSources idSources,
                                             QObject *parent)
    : QObject(parent)
    , m_edits(edits)
    , m_controller(std::move(controller))
    , m_openChapter(std::move(openChapter))
    , m_ids(std::move(idSources))
{
    connect(&m_edits, &BookEdits::changed, this, &WorkspaceEditsService::changed);
}

void WorkspaceEditsService::dispose()
{
    // Cuts only this service's link; the collection is borrowed and goes on working for others.
    disconnect(&m_edits, nullptr, this, nullptr);
    blockSignals(true);
}

MorvaneEditorController *WorkspaceEditsService::controllerFor(const QString &chapterId) const
{
    MorvaneEditorController *controller = m_controller();
    const std::optional<QString> open = m_openChapter();
    // Without an open chapter the optional is empty and equals no id, so the answer is null then
    // too.
    return controller && open == chapterId ? controller : nullptr;
}

QList<BookEdit> WorkspaceEditsService::listEdits() const
{
    return m_edits.edits();
}

std::optional<BookEdit> WorkspaceEditsService::getEdit(const QString &id) const
{
    return m_edits.byId(id);
}

std::optional<AppliedEditPlace> WorkspaceEditsService::appliedEdit(const QString &id) const
{
    const auto found = m_applied.constFind(id);
    return found == m_applied.constEnd() ? std::nullopt : std::optional(*found);
}

QFuture<EditProposalResult>
WorkspaceEditsService::proposeEdit(const QString &chapterId, BookEditKind kind,
                                   const QString &quote, const QString &replacement,
                                   const QString &reason, int occurrence)
{
    return attemptStep([&] {
        MorvaneEditorController *controller = controllerFor(chapterId);
        // Appends have no quote to anchor on and must come through proposeAppend.
        if (!controller || kind == BookEditKind::append)
            return failed(EditProposalError::chapterUnavailable);
        const QString id = newMicrosecondId(u"edit-", m_ids);
        const QString mark = MorvaneMarks::withValue(MorvaneMarks::kEditPrefix, id);
        const std::optional<QString> anchored
            = controller->addAnchorAtQuote(mark, quote, occurrence, false);
        // Gives back the passage as anchored, which becomes the record's snippet. Nothing is
        // stored yet, so a quote that is not found needs no clean-up.
        if (!anchored)
            return failed(EditProposalError::anchorNotFound);
        const BookEdit edit(id, chapterId, kind, *anchored,
                            kind == BookEditKind::delete_ ? QString() : replacement, reason,
                            UtcTime::now());
        // Read directly after anchoring: a later edit then shows as a different number, and
        // withAnchoringStep will not join the two.
        const qint64 anchoredAt = controller->documentRevision();
        // Comes after anchoring because isNewProse needs the mark, and before storing, so that
        // only the text has to be put back.
        if (kind == BookEditKind::insert && isNewProse(replacement, *controller, mark)) {
            withdrawFrom(edit, *controller, anchoredAt);
            return failed(EditProposalError::useAppend);
        }
        return storeAndApply(edit, controller, false, anchoredAt);
    });
}

QFuture<EditProposalResult>
WorkspaceEditsService::proposeAppend(const QString &chapterId,
                                     const std::optional<QString> &anchorBlockId,
                                     const QString &content, const QString &reason)
{
    return attemptStep([&] {
        MorvaneEditorController *controller = controllerFor(chapterId);
        if (!controller)
            return failed(EditProposalError::chapterUnavailable);
        if (trimWhiteSpace(content).isEmpty())
            return failed(EditProposalError::emptyContent);
        const std::optional<QString> anchor
            = anchorBlockId && controller->indexOfBlock(*anchorBlockId) >= 0 ? anchorBlockId
                                                                              : std::nullopt;
        const QString id = newMicrosecondId(u"edit-", m_ids);
        // An empty result means no block was shown, so there is nothing to withdraw.
        if (controller->insertProposal(anchor, content, id).isEmpty())
            return failed(EditProposalError::emptyContent);
        const BookEdit edit(id, chapterId, BookEditKind::append, QString(), content, reason,
                            UtcTime::now(), anchor);
        // The flag is true only when a block was asked for but is not in the chapter. If none was
        // asked for, both sides are empty and it is false.
        return storeAndApply(edit, controller, anchor != anchorBlockId, std::nullopt);
    });
}

QFuture<EditProposalResult>
WorkspaceEditsService::storeAndApply(const BookEdit &edit,
                                     QPointer<MorvaneEditorController> shownIn,
                                     bool anchorFallback, std::optional<qint64> anchoredAt)
{
    // The lambda runs after the caller has returned, so it holds copies of the edit and of the
    // guarded pointer, which turns null if the controller is destroyed meanwhile.
    return deliveredTo(this, m_edits.add(edit))
        .andThen([=, this](QFuture<void> done) -> QFuture<EditProposalResult> {
            try {
                // Rethrows a write error here, which is why the continuation takes the future
                // itself: it then also runs after a failure.
                done.waitForFinished();
            } catch (...) {
                // Nothing of a proposal that could not be stored stays in the text.
                if (shownIn)
                    withdrawFrom(edit, *shownIn, anchoredAt);
                // Takes the record out of the list in memory too. Its own result is not awaited,
                // as the caller is to get the first error.
                m_edits.remove(edit.id());
                throw;
            }
            // The chapter may have been left while the record was written.
            if (!shownIn || controllerFor(edit.chapterId()) != shownIn.data())
                return refuse(edit, shownIn, anchoredAt, EditProposalError::chapterUnavailable);
            // Looks the record up afresh by id, so a proposal removed during the write yields
            // false and is refused.
            return deliveredTo(this, accept(edit.id(), anchoredAt))
                .andThen([=, this](bool applied) -> QFuture<EditProposalResult> {
                    if (!applied)
                        return refuse(edit, shownIn, anchoredAt, EditProposalError::anchorNotFound);
                    return ready(EditProposalResult(EditProposed(edit, anchorFallback)));
                });
        });
}

QFuture<EditProposalResult> WorkspaceEditsService::refuse(const BookEdit &edit,
                                                          QPointer<MorvaneEditorController> shownIn,
                                                          std::optional<qint64> anchoredAt,
                                                          EditProposalError error)
{
    // The text is put back at once; the caller hears of the refusal only when the record's removal
    // has been written.
    if (shownIn)
        withdrawFrom(edit, *shownIn, anchoredAt);
    return deliveredTo(this, m_edits.remove(edit.id())).andThen([error] {
        return EditProposalResult(EditProposalFailed(error));
    });
}

QFuture<bool> WorkspaceEditsService::acceptEdit(const QString &id)
{
    // With no anchoring revision, the accepted change stays an undo step of its own.
    return accept(id, std::nullopt);
}

QFuture<bool> WorkspaceEditsService::accept(const QString &id, std::optional<qint64> anchoredAt)
{
    return attemptStep([&]() -> QFuture<bool> {
        const std::optional<BookEdit> edit = m_edits.byId(id);
        // An unknown id and a chapter that is not open both end as a null controller, and so as
        // false.
        MorvaneEditorController *controller = edit ? controllerFor(edit->chapterId()) : nullptr;
        if (!controller)
            return ready(false);
        const std::optional<AppliedEditPlace> place = placeOf(*edit, *controller);
        bool applied = false;
        if (place) {
            withAnchoringStep(*controller, anchoredAt,
                              [&] { applied = applyTo(*edit, *controller); });
        }
        if (!applied)
            return ready(false);
        // Recorded before the removal, because remove emits changed at once and a listener may
        // already ask appliedEdit for this id.
        m_applied.insert(id, *place);
        return deliveredTo(this, m_edits.remove(id)).andThen([] { return true; });
    });
}

QFuture<bool> WorkspaceEditsService::rejectEdit(const QString &id)
{
    return attemptStep([&]() -> QFuture<bool> {
        const std::optional<BookEdit> edit = m_edits.byId(id);
        if (!edit)
            return ready(false);
        // A proposal of another chapter can be rejected too: then only its record goes, and a mark
        // left in that chapter is for sweepEditAnchors to take out.
        if (MorvaneEditorController *controller = controllerFor(edit->chapterId()))
            withdrawFrom(*edit, *controller);
        return deliveredTo(this, m_edits.remove(id)).andThen([] { return true; });
    });
}

} // namespace morvane
