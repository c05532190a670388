// The whole-book find of the open book's screen: the search index and its controller, which the
// readings of the whole book keep in step with the text, the search panel, Ctrl+F, and replacing
// what the search found in the manuscript. The sample book is searched too.
#pragma once

#include "features/search/domain/book_search_match.h"
#include "features/workspace/application/book_section.h"

#include <QList>
#include <QPointer>

namespace morvane {

class BookSearchController;
class BookSearchInspector;
class BookSectionContext;
class InMemoryBookSearchIndex;

class SearchSection : public BookSection
{
public:
    explicit SearchSection(BookSectionContext &book);

    BookSearchController *controller() const { return m_controller; }
    InMemoryBookSearchIndex *index() const { return m_index; }
    // The search section opens, or stays open, and its field takes the focus (Ctrl+F).
    void openSearch();
    // Each replacement is an undoable edit of the chapter's editor; a match whose text changed
    // since the search is left alone (false, and not counted). Replacing all opens each chapter
    // that holds matches in turn, the last one stays open, and tells the author how many.
    QFuture<bool> replaceSearchMatch(BookSearchMatch match, QString replacement);
    QFuture<int> replaceAllSearchMatches(QList<BookSearchMatch> matches, QString replacement);

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    void panelOpened() override;
    BookReadings readings() const override;

private:
    BookSectionContext &m_book;
    InMemoryBookSearchIndex *m_index;
    BookSearchController *m_controller;
    QPointer<BookSearchInspector> m_inspector;
};

} // namespace morvane
