// The whole-book find of the workspace: the search section, Ctrl+F, and showing and replacing what
// the search found in the manuscript (the index follows the book in BookReadingsSync).
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/ui/morvane_toast.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/application/search_replacement.h"
#include "features/search/presentation/book_search_inspector.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QShortcut>

#include <utility>

namespace morvane {
namespace {

// Both the section's id and its icon name. The focus check in openSearch compares m_openSection
// with it, so the installed id and the one opened there must stay the same string.
const QString kSearch = QStringLiteral("search");
// Kept without a full stop because both toasts below add their own.
const QString kChangedSinceSearch = QStringLiteral("текст изменился после поиска");

} // namespace

void WorkspaceScreen::createSearch()
{
    installSection(kSearch,
        { .icon = kSearch,
            .label = QStringLiteral("Поиск"),
            .content = [this]() -> QWidget * {
                BookSearchInspector::Inputs inputs;
                inputs.controller = m_state->searchController();
                inputs.onOpen = [this](const BookSearchMatch &match) {
                    revealInEditor(match.chapterId, match.blockId, match.start, match.end);
                };
                // The sample book has no book session, so the replace callbacks stay unset there
                // and matches can only be opened. This is settled when the content is made.
                if (m_state->bookSession()) {
                    inputs.onReplace
                        = [this](const BookSearchMatch &match, const QString &replacement) {
                              return replaceSearchMatch(match, replacement);
                          };
                    inputs.onReplaceAll = [this](const QList<BookSearchMatch> &matches,
                                              const QString &replacement) {
                        return replaceAllSearchMatches(matches, replacement);
                    };
                }
                // Remembered so that the opened hook and openSearch can put the focus into it.
                m_searchInspector = new BookSearchInspector(std::move(inputs));
                return m_searchInspector;
            },
            .opened =
                [this] {
                    if (m_searchInspector)
                        m_searchInspector->requestFocus();
                } });
    // On macOS Qt takes CTRL as the Command key and META as the Control key, so the find answers
    // to both there.
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F) }) {
        auto *shortcut = new QShortcut(keys, this);
        // Fires only while the focus is on this screen or one of its children, not anywhere in the
        // window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &WorkspaceScreen::openSearch);
    }
}

void WorkspaceScreen::openSearch()
{
    // Returns early when the search is already open, without announcing it again; the focus
    // request below is what makes a second Ctrl+F return to the field.
    openSection(kSearch);
    // The section may have been closed or switched by the time this runs, hence the second look at
    // m_openSection.
    afterPostedEvents(this, [this] {
        if (m_searchInspector && m_openSection == kSearch)
            m_searchInspector->requestFocus();
    });
}

// The arguments are taken by value because the coroutine outlives the call: references to the
// caller's match could dangle after the first suspension.
QFuture<bool> WorkspaceScreen::revealInEditor(
    QString chapterId, QString blockId, int start, int end)
{
    if (!m_state->bookSession()) {
        // Without a book only the sample chapter can be selected in; a match with any other
        // chapter id gives false.
        const bool sample
            = m_state->sampleSession() && m_state->sampleSession()->document().id() == chapterId;
        co_return sample && m_state->sampleSession()->selectTextRange(blockId, start, end);
    }
    const bool shown
        = co_await awaitOn(this, m_state->pagination().revealBlock(chapterId, blockId));
    // Asked for after the wait, since the reveal may have changed which chapter's document is
    // open.
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    co_return shown &&controller && controller->selectTextRange(blockId, start, end);
}

QFuture<bool> WorkspaceScreen::replaceSearchMatch(BookSearchMatch match, QString replacement)
{
    if (!m_state->bookSession())
        co_return false;
    const bool open
        = co_await awaitOn(this, m_state->pagination().ensureChapterOpen(match.chapterId));
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    // The qualified name reaches the free function; unqualified, it would find this member, which
    // has the same name.
    const bool replaced
        = open && controller && morvane::replaceSearchMatch(*controller, match, replacement);
    // The list may be a moment behind the text: the author hears why nothing happened.
    if (!replaced) {
        // The session's last error is used only when the chapter did not open. With the chapter
        // open, the toast gives the changed text as the reason.
        const std::optional<QString> refusal
            = open ? std::nullopt : m_state->bookSession()->lastError();
        showMorvaneToast(this,
            QStringLiteral("Не удалось заменить: ") + refusal.value_or(kChangedSinceSearch + u'.'));
    }
    co_return replaced;
}

QFuture<int> WorkspaceScreen::replaceAllSearchMatches(
    QList<BookSearchMatch> matches, QString replacement)
{
    if (!m_state->bookSession() || matches.isEmpty())
        co_return 0;
    // Guarded because the opener below reads the book in a continuation, by which time it may be
    // gone; the opener then yields null.
    QPointer<BookSession> book(m_state->bookSession());
    WorkspacePagination *pagination = &m_state->pagination();
    OpenChapterForReplace open
        = [this, book, pagination](const QString &chapterId) -> QFuture<MorvaneEditorController *> {
        return deliveredTo(this, pagination->ensureChapterOpen(chapterId))
            .andThen([book](bool opened) -> MorvaneEditorController * {
                return opened && book ? book->documentController() : nullptr;
            });
    };
    // The matches are passed on without a move because their number is still needed for the count
    // of skipped ones.
    const int replaced = co_await awaitOn(this,
        morvane::replaceAllSearchMatches(this, std::move(open), matches, std::move(replacement)));
    // With 5 matches and 3 replaced, 2 are skipped and the toast adds that number and the reason;
    // 5 of 5 gives the plain notice. With none replaced all 5 count as skipped, so the author
    // still hears of it.
    const qsizetype skipped = matches.size() - replaced;
    if (replaced > 0 && skipped == 0)
        showMorvaneToast(this, searchReplacementNotice(replaced));
    else if (skipped > 0)
        showMorvaneToast(this,
            searchReplacementNotice(replaced) + QStringLiteral(" Пропущено: ")
                + QString::number(skipped) + QStringLiteral(" — ") + kChangedSinceSearch + u'.');
    co_return replaced;
}

} // namespace morvane
