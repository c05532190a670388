// The state of the screen of an open book, apart from its widgets: a QObject of the presentation
// layer that needs no widget to run. It makes the book's own services (the book session, the
// pages, the watch on chapter writes, the panel layout's store, the open chapter's summary) and
// then has the program's composition make the sections of the screen (book_sections.h): each
// section, in its feature's folder, makes and owns that feature's stores, services and panel
// (book_section.h), asking this state for what it needs of the book (book_section_context.h).
// Every service goes into the book's services, which let them go in the reverse order of their
// making (book_services.h). Without a project there is no book session, and the sections offer
// what they can without one (the sample chapter is searched and counted).
// One owner for each fact: the book session is the authority on which chapter is open and on
// whether an operation is running; the state answers those questions by asking it, and keeps no
// copy that could drift. It alone listens to the book session for the screen: the sections, the
// pages, the screen and the readings of the whole book hear of its changes from here, in that
// order.
// What the title bar shows (the window title, the save indicator) is worked out here from the
// book session, the pages and the text kept by earlier sessions, and published after the frame in
// which it changed; the application follows these signals.
#pragma once

#include "core/base/delivered_to.h"
#include "core/text/utc_time.h"
#include "features/project/domain/project_session.h"
#include "features/project/domain/save_status.h"
#include "features/project/infrastructure/kept_working_folders.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/presentation/book_sections.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {

class BookReadingsSync;
class BookSession;
class ChapterWriteWatch;
class OpenChapterSummary;
class PdfExportService;
class ProjectFileStore;
class ProjectHistoryService;
class ProjectOpenProgress;
class ProjectRepository;
class RichEditorSession;
class WordImportExportService;
class WorkspaceController;
class WorkspacePagination;
class WorkspacePanelStore;

struct WorkspaceScreenInputs
{
    // None shows the sample book.
    std::optional<ProjectSession> session;
    // Required with a session; must outlive the screen.
    ProjectRepository *repository = nullptr;
    // Not owned; finished at the reveal, or when the screen goes before it.
    ProjectOpenProgress *progress = nullptr;
    // Leaves the book for `location` ("/" or "/?action=create" ...), after the final save.
    std::function<void(const QString &location)> leave;
    // Not owned; without one the book's Word or PDF commands are not offered.
    WordImportExportService *word = nullptr;
    PdfExportService *pdf = nullptr;
    // The autosave's quiet period; none for its usual one.
    std::optional<std::chrono::milliseconds> autosaveDebounce;
    // Makes the sections of the screen, once the book's own services are made; none shows the
    // book without them.
    BookSectionsMaker sections;
    // The application's record of the chapter last selected, which outlives the screen and the
    // book; the state keeps one of its own when none is given.
    WorkspaceController *workspace = nullptr;
    // Finishes once the window the screen is in is put on screen, when that is still to come; a
    // finished future, or none, when it is on screen or is not to be shown. The book is revealed
    // in the window's own frames: a window still hidden draws none to wait for.
    std::function<QFuture<void>()> windowShown;
};

class WorkspaceScreenState : public QObject, public BookSectionContext
{
    Q_OBJECT

public:
    // What the state asks of whoever shows it, each optional.
    struct Hooks
    {
        // The notices of a book's file store (a damaged file set aside) reach the author.
        std::function<void(const ProjectFileStore &store)> fileNotices;
        // A notice for the author (a chapter that could not be read for its pages).
        std::function<void(const QString &text)> notice;
        // Told the name of each service as it is disposed of, in that order.
        std::function<void(const QString &service)> disposed;
        // Finishes once the screen's next frame is drawn; without it, the window's next turn
        // stands in for one.
        std::function<QFuture<void>()> frameDrawn;
    };

    // `screen`, when given, shows the book and outlives the state.
    WorkspaceScreenState(WorkspaceScreenInputs inputs, Hooks hooks, BookScreen *screen = nullptr,
        QObject *parent = nullptr);
    // Lets the sections go, and the services in the reverse order of their making.
    ~WorkspaceScreenState() override;

    // The per-book services by name, in the order they were made.
    QStringList serviceNames() const { return m_services.names(); }
    // The sections of the book's screen, in the order they were made, and what the screen's own
    // parts take of them.
    const BookSections &sections() const { return m_sections; }
    // The book's own services the screen shows. The summary of the open chapter's words and page
    // titles; the sample chapter's session, none with a book; the panel layout's store, none in
    // the sample book or when its file could not be reached.
    OpenChapterSummary &openChapterSummary() const { return *m_openChapterSummary; }
    RichEditorSession *sampleSession() const { return m_sampleSession; }
    WorkspacePanelStore *panelStore() const { return m_panelStore; }

    // What the state was made with; its repository is the one given, watched for chapter writes.
    const WorkspaceScreenInputs &inputs() const { return m_inputs; }
    // What the sections are given (book_section_context.h): the book, the services made so far
    // (each section's own among them), the screen, and the few things every section may ask.
    BookSession *bookSession() const override { return m_book; }
    ProjectRepository *repository() const override
    {
        return m_book ? m_inputs.repository : nullptr;
    }
    ChapterWriteWatch *chapterWrites() const override { return m_chapterWrites; }
    WorkspacePagination &pagination() const override { return *m_pagination; }
    const ProjectSession &project() const override { return m_project; }
    BookServices &services() override { return m_services; }
    BookScreen *screen() const override { return m_screen; }
    // The forced save that packs the side files into the project file.
    std::function<QFuture<void>()> persistHook() const override;
    void showNotice(const QString &text) override;
    void showFileNotices(const ProjectFileStore &store) override;
    // The loads held back until the book is shown, in the order they were asked for; one asked
    // for once they have all started runs at once.
    void deferUntilShown(std::function<void()> load) override;
    // Completes once every chapter was read and a frame drawn since: whole-book readings that can
    // wait wait for it, and then share what was read.
    QFuture<void> whenBookReadAndDrawn() override;
    // Made anew on every use: it keeps no state of its own.
    std::unique_ptr<ProjectHistoryService> historyService() const override;
    // The project's settings as just saved; the title follows them.
    void setProject(const ProjectSession &project);
    bool isSampleMode() const { return !m_book; }

    // The book session's answers, never a copy of them: no chapter is open in the sample book,
    // and nothing is ever busy there.
    std::optional<QString> openChapterId() const;
    bool isBusy() const;

    // Saves the open chapter now, once the notes, tasks and characters changed a moment ago are
    // in the working folder, so that the packing takes them too; false when the save failed
    // (the autosave holds why). True at once in the sample book.
    QFuture<bool> save();
    // The book is about to be closed: the sections hand over what their sheets hold.
    void bookClosing();
    // The final save before the book goes: the side stores' changes, then the book session's
    // own; false, with the book session's last error, when that save failed.
    QFuture<bool> saveBeforeClosing();
    // Takes the newer text of a working folder kept by an earlier session back into the book, as
    // one operation of the book session, and then lets the folder go; false, with the session's
    // last error and the folder kept, when the text was not taken back.
    QFuture<bool> takeBackKeptText(QString keptFolder);

    // Start-up of a book (the sample book is shown from the start), written in order in
    // workspace_screen_state_start_up.cpp. The outline is read and the book's pages counted, the
    // open progress told of each stage: the state is then prepared. Once whoever shows it has laid
    // the book out behind its cover as well (setLaidOut, before or after), the book is revealed
    // two frames later, the open progress finishes, the chapters not decoded for the reveal are
    // read, and the loads held back start, one a frame. Finishes when the last of them started.
    // A step that fails ends it: the open progress finishes and startUpFailed says why.
    QFuture<void> startUp();
    // Why the book could not be shown, in the author's words; none unless the start-up failed.
    const std::optional<QString> &startUpFailure() const { return m_startUpFailure; }
    void setLaidOut();
    bool isPrepared() const { return m_prepared; }
    bool isRevealed() const { return m_revealed; }
    // Every chapter of the book has been decoded and measured since it opened: a book reopened
    // unchanged is shown before that, from what was measured of it the last time, and its far
    // chapters follow (the statistics, the find and the cast wait for them).
    bool isBookRead() const { return m_bookRead; }
    // Ready once the book is shown (at once after that); canceled when the state goes first.
    QFuture<void> whenRevealed();
    // The whole book's pages again (a changed page setup); a newer measurement wins.
    QFuture<void> measureBookPagination();

    // What the title bar shows. The book's title, the open chapter's and the selected page's.
    struct WindowTitle
    {
        QString book;
        std::optional<QString> chapter;
        std::optional<QString> page;

        bool operator==(const WindowTitle &) const = default;
    };
    WindowTitle windowTitle() const;
    // The open chapter's title as the outline has it; the sample chapter's in the sample book.
    QString openChapterTitle() const;
    // How far the author's text is from being safe in the project file, and when it last was;
    // none without an autosave (the sample book).
    struct SaveState
    {
        SaveStatus status = SaveStatus::saved;
        std::optional<UtcTime> savedAt;

        bool operator==(const SaveState &) const = default;
    };
    std::optional<SaveState> saveState() const;

    // Working folders of earlier sessions of this book, kept after a failed save, that hold newer
    // text than the book and wait for the author's answer. While any waits, the save state never
    // reads saved.
    QFuture<void> findKeptText();
    const QList<KeptWorkingFolder> &keptText() const { return m_keptText; }
    // The search for kept folders has ended (with or without any).
    bool isKeptTextKnown() const { return m_keptTextKnown; }
    // The kept folder's text is not wanted: the folder goes.
    void discardKeptText(const QString &keptFolder);

    bool hasDeferredLoads() const { return !m_deferred.isEmpty(); }
    // The next of them, taken off the queue.
    std::function<void()> takeDeferredLoad();

signals:
    // The book session changed, after the sections and the pages took the change.
    void bookChanged();
    // The book is shown: the frame that laid it out has been drawn behind the cover.
    void revealed();
    // Every chapter has been read (isBookRead).
    void bookRead();
    // The start-up failed before the book was shown (startUpFailure).
    void startUpFailed(const QString &reason);
    // Published after the frame in which they may have changed, and once after the first frame.
    void titleChanged(const QString &title, const std::optional<QString> &chapterTitle,
        const std::optional<QString> &pageTitle);
    void saveStateChanged(SaveStatus status, const std::optional<UtcTime> &savedAt);

private:
    void makeServices();
    // The readings of the whole book, for what the sections keep of it.
    void makeReadings();
    QFuture<void> startUpSteps();
    void failStartUp(const QString &reason);
    void makeBookServices();
    void onBookChanged();
    // The pages of the chapters on screen first and the counts of all, for the reveal.
    QFuture<void> measureBookForReveal();
    QFuture<void> measureBook(bool tellUnreadable);
    void setBookRead();
    void reveal();
    // The screen's next frame drawn (Hooks::frameDrawn).
    Delivered<void> frameDrawn();
    // The title and the save state, after the frame; many changes in one turn publish once.
    void schedulePublishing();
    void publishSaveState();
    void forgetKeptFolder(const QString &keptFolder);
    // Ends once every change of the notes, tasks and characters is in the working folder.
    QFuture<void> sideStoresWritten();

    WorkspaceScreenInputs m_inputs;
    Hooks m_hooks;
    BookScreen *m_screen = nullptr;
    ProjectSession m_project;
    BookServices m_services;
    BookSections m_sections;
    QList<std::function<void()>> m_deferred;
    bool m_publishScheduled = false;
    bool m_prepared = false;
    // Settled by setLaidOut; the start-up waits for it.
    DeliveredPromise<void> m_laidOut { this };
    bool m_revealed = false;
    // Every load held back until the book was shown has started.
    bool m_deferredLoadsRun = false;
    std::optional<QString> m_startUpFailure;
    bool m_bookRead = false;
    int m_measurementGeneration = 0;
    // The reveal found every chapter it did not decode remembered in the store: the measurement
    // after it only decodes (kRememberedBookDecodersAtOnce).
    bool m_revealRemembered = false;
    // What the store said of the files the reveal counted, for the measurement after it.
    QHash<QString, FilePagesFound> m_revealFilePages;
    // The chapters found unreadable that the author has been told of.
    QSet<QString> m_unreadableTold;
    // From the state's making: how long the book took to be measured and shown (logged).
    QElapsedTimer m_sinceCreated;
    QList<KeptWorkingFolder> m_keptText;
    bool m_keptTextKnown = false;

    std::unique_ptr<WorkspaceController> m_ownWorkspace;
    WorkspaceController *m_workspace = nullptr;
    OpenChapterSummary *m_openChapterSummary = nullptr;
    RichEditorSession *m_sampleSession = nullptr;
    WorkspacePanelStore *m_panelStore = nullptr;
    ChapterWriteWatch *m_chapterWrites = nullptr;
    BookSession *m_book = nullptr;
    WorkspacePagination *m_pagination = nullptr;
    // The search index, the statistics and the cast's mentions kept in step with the text; made
    // after the sections and dropped before them.
    std::unique_ptr<BookReadingsSync> m_readings;
};

} // namespace morvane
