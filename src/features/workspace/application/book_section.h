// One section of the open book's screen: a feature's per-book stores and services, its panel and
// its sheets, in one object that the feature itself makes (features/<feature>/presentation/
// <feature>_section.h). The program's composition makes the sections in one list, in order
// (book_sections.h); the state of the screen holds that list, and the screen places their panels
// on the right rail from it, by the place each asks for. What a section may rely on:
// - it is made once the book session is (none in the sample book, where a section offers what it
//   can without one), given the book's context (book_section_context.h) and, as typed arguments,
//   what it needs of the sections made before it;
// - the services it makes go into the book's services (book_services.h), which own them: it is
//   let go before them, and they go in the reverse order of their making;
// - a load that would hold the opening back (a file read, a whole-book index) it holds back until
//   the book is shown (BookSectionContext::deferUntilShown): the start-up runs those one a frame
//   after the reveal, and one asked for later at once;
// - it is told of the book session's changes before the pages and the screen take them, of the
//   page editor the screen shows the open chapter in, and of the project's new settings;
// - what it says it reads of the whole book (readings) is kept in step with the text for it;
// - before the book is saved or closed it is asked to write what it holds; before it closes, to
//   hand over what its sheets hold.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace morvane {

class BookSearchController;
class ProjectSession;
class StatisticsSources;
class VirtualizedDocumentEditor;
class WorkspaceCharactersService;

// What of the whole book a section keeps, which the readings of the whole book
// (book_readings_sync.h) keep in step with its text: the chapters as read, each chapter written
// by another hand, the open chapter as it is typed. Each kind is kept by one section at most.
struct BookReadings
{
    BookSearchController *search = nullptr;
    StatisticsSources *statistics = nullptr;
    // The cast's mentions, read again when chapters come, go or are written.
    WorkspaceCharactersService *mentions = nullptr;
};

class BookSection : public QObject
{
public:
    // The section's button on the right rail.
    struct Panel
    {
        // The section's key (the panel file keeps the open one under it).
        QString id;
        // A glyph name of morvaneIconPixmap, and the button's label.
        QString icon;
        QString label;
        // The rail shows the sections from the lowest place down.
        int railPlace = 0;
        // Without a book some sections are offered but cannot open.
        bool enabled = true;
        // Left open when the book was closed, it opens again with the book; otherwise the book
        // opens with the panel closed.
        bool opensOnRestore = false;

        bool operator==(const Panel &) const = default;
    };

    using QObject::QObject;

    // Its panel, if it has one.
    virtual std::optional<Panel> panel() const { return std::nullopt; }
    // The panel's content, made anew each time the section opens or is refreshed; the screen
    // takes ownership. Null leaves the panel closed.
    virtual QWidget *makePanelContent() { return nullptr; }
    // After the section opened, once its content is on screen; after it closed.
    virtual void panelOpened() { }
    virtual void panelClosed() { }
    // Closes the section's detail sheets: another section opened, the panel closed, the book goes.
    // A sheet hands over what was typed in it as it goes.
    virtual void closeSheets() { }

    // What of the whole book it keeps in step with the text; asked once, when the sections are
    // all made.
    virtual BookReadings readings() const { return {}; }

    // The book session changed (another chapter open, an operation begun or ended, a save's
    // status): told before the pages and the screen take the change.
    virtual void bookChanged() { }
    // The page editor shows the open chapter; told again whenever it may have changed.
    virtual void editorShown(VirtualizedDocumentEditor *editor) { Q_UNUSED(editor); }
    // The text is another's to change for now (the agent works in it): no key typed elsewhere,
    // in whatever panel or control has the keyboard, may reach it. Asked at every key.
    virtual bool holdsText() const { return false; }
    // The project's settings as just saved.
    virtual void projectChanged(const ProjectSession &project) { Q_UNUSED(project); }
    // The book is about to be closed: what the author typed in a sheet is handed over now, and a
    // sheet that keeps a draft goes, handing it over; its sheets close unless it says otherwise.
    virtual void bookClosing() { closeSheets(); }
    // Before a save and before the book closes: hands over at once what was typed in a sheet still
    // open, and ends once what the section holds (that, a store's changes) is in the working
    // folder.
    virtual QFuture<void> written() { return QtFuture::makeReadyFuture(); }
};

// A section's store of one file (its notes, its tasks, its cast) in the working folder: a file not
// read yet is read first, its changes written after the read. At once when there is no store.
template <typename Store> QFuture<void> storeWritten(Store *store)
{
    if (!store)
        return QtFuture::makeReadyFuture();
    store->load();
    return store->whenWritten();
}

} // namespace morvane
