// What a section of the open book's screen (book_section.h) is given when it is made: the book
// as the state of the screen holds it. A section asks here for what it needs, then or later, and
// keeps none of it beyond the book.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

namespace morvane {

class BookScreen;
class BookServices;
class BookSession;
class ChapterWriteWatch;
class ProjectFileStore;
class ProjectHistoryService;
class ProjectRepository;
class ProjectSession;
class WorkspacePagination;

class BookSectionContext
{
public:
    virtual ~BookSectionContext() = default;

    // The open book; none in the sample book.
    virtual BookSession *bookSession() const = 0;
    // The repository every service works through, watched for chapter writes (chapterWrites);
    // none in the sample book.
    virtual ProjectRepository *repository() const = 0;
    virtual ChapterWriteWatch *chapterWrites() const = 0;
    virtual WorkspacePagination &pagination() const = 0;
    // The project as it is now: its settings may change while the book is open.
    virtual const ProjectSession &project() const = 0;
    // The services of the book, those of the sections made so far among them.
    virtual BookServices &services() = 0;
    // The screen showing the book; none while the state is used without one.
    virtual BookScreen *screen() const = 0;

    // The forced save that packs a side file into the project file.
    virtual std::function<QFuture<void>()> persistHook() const = 0;
    // A notice for the author, for a few seconds.
    virtual void showNotice(const QString &text) = 0;
    // The notices of a store's file (a damaged file set aside) reach the author.
    virtual void showFileNotices(const ProjectFileStore &store) = 0;
    // A load held back until the book is shown, so that it does not hold the opening back; at once
    // when every load of the opening has started.
    virtual void deferUntilShown(std::function<void()> load) = 0;
    // Completes once every chapter was read and a frame drawn since: whole-book readings that can
    // wait for the book to be opened wait for it.
    virtual QFuture<void> whenBookReadAndDrawn() = 0;
    // The book's history; made anew on every use, none in the sample book.
    virtual std::unique_ptr<ProjectHistoryService> historyService() const = 0;
};

} // namespace morvane
