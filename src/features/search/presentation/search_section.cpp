/*
 * Joins the whole-book search to the book's screen: it creates the index and the controller over
 * it, binds the find shortcut, builds the panel and carries out replacements in the manuscript.
 * The panel's inspector gets its actions as callbacks, so a replacement asked for there comes back
 * here. The section then opens the chapter through the book's pagination, edits through the
 * session's document controller and reports the outcome as a notice.
 */
#include "features/search/presentation/search_section.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/text/after_colon.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/application/search_replacement.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/search/presentation/book_search_inspector.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QShortcut>

#include <utility>

namespace morvane {
namespace {

const QString kSearch = QStringLiteral("search");
const QString kChangedSinceSearch = QStringLiteral("текст изменился после поиска");

} // namespace

// Members are initialised in the order they are declared, so the index exists by the time the
// controller is built over it; m_index has to stay declared before m_controller.
SearchSection::SearchSection(BookSectionContext &book)
    : m_book(book)
    , m_index(book.services().add(
          QStringLiteral("search index"), std::make_unique<InMemoryBookSearchIndex>()))
    , m_controller(book.services().add(
          QStringLiteral("search"), std::make_unique<BookSearchController>(*m_index)))
{
    if (BookScreen *screen = book.screen()) {
        // On macOS Qt takes Qt::CTRL for Command and Qt::META for Control, so binding both lets
        // either key open the search there.
        for (const QKeySequence &keys :
            { QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F) }) {
            auto *shortcut = new QShortcut(keys, screen->screenWidget());
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, &SearchSection::openSearch);
        }
    }
}

std::optional<BookSection::Panel> SearchSection::panel() const
{
    return Panel { .id = kSearch,
        .icon = kSearch,
        .label = QStringLiteral("Поиск"),
        .railPlace = 10,
        .opensOnRestore = true };
}

BookReadings SearchSection::readings() const
{
    return { .search = m_controller };
}

QWidget *SearchSection::makePanelContent()
{
    BookSearchInspector::Inputs inputs;
    inputs.controller = m_controller;
    BookScreen *screen = m_book.screen();
    inputs.onOpen = [screen](const BookSearchMatch &match) {
        screen->revealInEditor(match.chapterId, match.blockId, match.start, match.end);
    };
    // Without a session there is no document to edit, so both replace callbacks stay empty and the
    // inspector is given only finding and opening.
    if (m_book.bookSession()) {
        inputs.onReplace = [this](const BookSearchMatch &match, const QString &replacement) {
            return replaceSearchMatch(match, replacement);
        };
        inputs.onReplaceAll
            = [this](const QList<BookSearchMatch> &matches, const QString &replacement) {
                  return replaceAllSearchMatches(matches, replacement);
              };
    }
    // m_inspector is a QPointer and turns null when the widget is destroyed, which is why its
    // other users test it first.
    m_inspector = new BookSearchInspector(std::move(inputs));
    return m_inspector;
}

void SearchSection::panelOpened()
{
    if (m_inspector)
        m_inspector->requestFocus();
}

void SearchSection::openSearch()
{
    BookScreen *screen = m_book.screen();
    if (!screen)
        return;
    screen->openSection(kSearch);
    // The focus request waits until the events posted by opening the section have been handled. By
    // then another section may have been opened, so the id is checked again.
    afterPostedEvents(this, [this, screen] {
        if (m_inspector && screen->openSectionId() == kSearch)
            m_inspector->requestFocus();
    });
}

// The arguments are taken by value because a coroutine keeps its parameters in its own frame: the
// references the panel's callback received may be gone before the chapter has opened.
QFuture<bool> SearchSection::replaceSearchMatch(BookSearchMatch match, QString replacement)
{
    BookSession *book = m_book.bookSession();
    if (!book)
        co_return false;
    const bool open
        = co_await awaitOn(this, m_book.pagination().ensureChapterOpen(match.chapterId));
    // Asked for only after the wait, so that the edit goes to the controller that is current once
    // the chapter is open.
    MorvaneEditorController *controller = book->documentController();
    const bool replaced
        = open && controller && morvane::replaceSearchMatch(*controller, match, replacement);
    // The list may be a moment behind the text: the author hears why nothing happened.
    if (!replaced) {
        // A chapter that did not open is explained by the session's last error; a match refused in
        // an open chapter falls back to the changed-text message.
        const std::optional<QString> refusal = open ? std::nullopt : book->lastError();
        m_book.showNotice(afterColon(
            QStringLiteral("Не удалось заменить"), refusal.value_or(kChangedSinceSearch + u'.')));
    }
    co_return replaced;
}

QFuture<int> SearchSection::replaceAllSearchMatches(
    QList<BookSearchMatch> matches, QString replacement)
{
    if (!m_book.bookSession() || matches.isEmpty())
        co_return 0;
    // The session may be gone when a later chapter finishes opening; the QPointer is then null and
    // the callback yields no controller.
    QPointer<BookSession> book(m_book.bookSession());
    WorkspacePagination *pagination = &m_book.pagination();
    OpenChapterForReplace open
        = [this, book, pagination](const QString &chapterId) -> QFuture<MorvaneEditorController *> {
        return deliveredTo(this, pagination->ensureChapterOpen(chapterId))
            .andThen([book](bool opened) -> MorvaneEditorController * {
                return opened && book ? book->documentController() : nullptr;
            });
    };
    const int replaced = co_await awaitOn(this,
        morvane::replaceAllSearchMatches(this, std::move(open), matches, std::move(replacement)));
    // The list was passed on without std::move because its size is needed here: 5 matches with 3
    // replaced leave 2 skipped.
    const qsizetype skipped = matches.size() - replaced;
    if (replaced > 0 && skipped == 0)
        m_book.showNotice(searchReplacementNotice(replaced));
    else if (skipped > 0)
        m_book.showNotice(searchReplacementNotice(replaced) + QStringLiteral(" Пропущено: ")
            + QString::number(skipped) + QStringLiteral(" — ") + kChangedSinceSearch + u'.');
    co_return replaced;
}

} // namespace morvane
