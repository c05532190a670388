// The sections of an open book's screen (book_section.h), as the program's composition makes them
// for the state of the screen (WorkspaceScreenInputs::sections). Each section is made with the
// book's context and, as typed arguments, what it takes of the sections made before it: what a
// section needs, it is handed, so the compiler holds the order of making. The state tells the
// sections of the book in that order; they go in the reverse order, each before its services.
// The screen names no section: the few things of particular sections that its own parts use (the
// changes at the left, the corrections in the text, the history its menus open) the composition
// hands it here.
#pragma once

#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"

#include <QFuture>
#include <QList>

#include <functional>
#include <memory>
#include <utility>

namespace morvane {

class BookEdits;
class BookSection;
class WorkingChangesSection;

class BookSections
{
public:
    // What the screen's own parts take of particular sections; each is none when no section
    // gives it.
    struct ScreenParts
    {
        // The changes at the left of the screen, their rail badge and the structure's marks.
        WorkingChangesSection *changes = nullptr;
        // The corrections the page editor shows in the text.
        BookEdits *edits = nullptr;
        // What the structure's page menu and the title bar start in the history.
        std::function<void()> openHistory;
        // The history of a chapter that cannot be read: its last readable text.
        std::function<void(const QString &chapterId)> openUnreadableChapterHistory;
        std::function<QFuture<void>()> saveVersion;
    };

    // None: a book shown without sections.
    BookSections() = default;
    explicit BookSections(BookSectionContext &book)
        : m_book(&book)
    { }

    // Makes a section of the book with `args`, told of the book after those made before it.
    template <typename Section, typename... Args> Section &add(Args &&...args)
    {
        Section *made = m_book->services().keep(
            std::make_unique<Section>(*m_book, std::forward<Args>(args)...));
        m_all.append(made);
        return *made;
    }
    // In the order they were made.
    const QList<BookSection *> &all() const { return m_all; }

    ScreenParts screenParts;

private:
    BookSectionContext *m_book = nullptr;
    QList<BookSection *> m_all;
};

// Makes the sections of an open book; the program's composition is one
// (app/morvane_book_sections.h).
using BookSectionsMaker = std::function<BookSections(BookSectionContext &book)>;

} // namespace morvane
