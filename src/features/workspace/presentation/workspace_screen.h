// The screen of an open book. It owns every per-book service for as long as it lives: it makes
// them in a fixed order when it is built, wires them to each other through callbacks, and lets
// them go in the reverse order when it goes. It keeps the book hidden behind a plain cover until
// the chapters are read, the whole book's pages are measured and the open chapter is laid out,
// and reports those stages to the open progress. Without a project it shows the built-in sample
// chapter and makes none of the book's services.
// The application binds its menu commands to the operations below and shows the book's title and
// save state from the signals; nothing here reaches back into the application.
//
// One keystroke, and who hears it. A letter typed in the open chapter is one commit of its
// editing controller (MorvaneEditorController::replaceText), announced synchronously; every
// listener on that path does work proportional to the one block, never to the chapter or book:
//   lastChangedBlockIdChanged(block)
//     VirtualizedDocumentEditor     lays the block out again; re-plans the pages only when its
//                                   height moved; asks for a repaint
//     TextAnalysisController        moves the block's findings with the edit and republishes
//                                   that block's spelling highlights; checks it 320 ms later
//     LiveChangeMarks               compares the block with its fixed copy: the change bar
//     OpenChapterSummary            counts the block's words again and notes whether it is a
//                                   heading (the outline's word count and page titles)
//     WorkspaceScreen               the block's entry of the search index (onOpenBlockChanged);
//                                   a standing query is searched again once typing pauses
//                                   (BookSearchController::kDebounce): the index counts its
//                                   matches again in that block alone, keeps every other
//                                   block's count, and reads only the blocks whose matches
//                                   the result keeps
//   changed()
//     ProjectAutosave               restarts its save timer
//     WorkspaceCharactersService    restarts its timer for the mentions: 180 ms later a worker
//                                   scans the blocks whose text changed, and only their
//                                   highlights are published again
//     WorkspaceScreen               restarts kOpenEditorQuietMs: then the statistics count the
//                                   blocks whose text changed (the panel rewrites its figures in
//                                   place); the index reads the chapter whole only when it
//                                   could not follow an edit block by block
//   highlightedBlockIdsChanged({block}), selectionChanged
//     VirtualizedDocumentEditor     repaint
// Enter (splitBlock) goes the same way through blocksTakenOut, blocksPutIn and
// structureRevisionChanged: the page editor lays out the two halves, re-plans from the split
// block only until the page breaks fall in step with the old plan, and draws the paper of the
// open sheets from the split block down (not the sheets' edges, shadows or the canvas); the
// spell checker follows the two halves and drops the findings of blocks taken out by name, and
// so does the search index (onOpenBlocksMoved), found in place by the block before them; the
// live marks give the halves their bars, of which the page editor draws only those that changed;
// the summary counts the two halves; the new pages are reported after the frame, and the outline
// takes them kNavigationLagMs later (syncNavigation): the words and the titled pages from the
// summary, its rows made again only when a page came or went or a title changed; the window
// title reads the selected page's blocks only.
// A save's status (saving, saved) comes back as BookSession::changed: the live marks keep their
// fixed copies for the same chapter, and the page editor's inputs are compared, not rebuilt.
// What still grows with the chapter, in small steps: a re-plan hands on a new list of the
// chapter's pages (one shared handle per page, no block read), and after each save the working
// changes are read again and the bars taken from them.
#pragma once

#include "features/edits/domain/book_edit.h"
#include "features/history/domain/manuscript_edit_set.h"
#include "features/history/domain/project_history.h"
#include "features/project/domain/project_session.h"
#include "features/project/domain/save_status.h"
#include "features/project/infrastructure/kept_working_folders.h"
#include "features/search/domain/book_search_match.h"
#include "features/workspace/presentation/workspace_side_section.h"
#include "core/text/utc_time.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace morvane {

class AgentChatController;
class AgentSettings;
class AgentSettingsRepository;
class BookCharacters;
class BookSearchController;
class BookSearchInspector;
class ChapterWriteWatch;
class DocumentEditorController;
class InMemoryBookSearchIndex;
class StatisticsSources;
class OpenChapterSummary;
struct ChapterDocuments;
class BookMemory;
class MorvaneAiRuntime;
class NotesService;
class TasksService;
class WorkspaceAgentSessionStore;
class BookCharacter;
class BookCharacters;
class CharacterDetailsSheetController;
class CharactersInspector;
class BookEdits;
class BookNote;
class BookNotes;
class BookTask;
class BookTasks;
class NotesInspector;
class WorkspaceNotesService;
class WorkspaceTasksService;
class PdfExportService;
class WordImportExportService;
class BookSession;
class CharacterKnownWords;
class CompositeKnownWords;
class ProjectDictionary;
class ProjectHistoryService;
class ProjectOpenProgress;
class ProjectRepository;
class RichEditorSession;
class SpellEngine;
class TextAnalysisHost;
class LiveChangeMarks;
class ManuscriptEditor;
class WorkingChangesPanel;
struct PageChange;
class VirtualizedDocumentEditor;
class WorkspaceCharacterImages;
class WorkspaceCharactersService;
class WorkspaceNavigation;
class WorkspaceOverlay;
class WorkspacePanelSurface;
class WorkspaceSideRail;
class WorkingChangesController;
class WorkspaceController;
class WorkspaceEditsService;
class WorkspacePagination;
class WorkspacePanelStore;
struct MorvaneSideSheetPlacement;
struct WorkspacePanelSection;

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
    // Opens the spell engine off the UI thread; none for the installed Russian dictionary.
    std::function<QFuture<std::shared_ptr<SpellEngine>>()> spellEngine;
    // The autosave's quiet period; none for its usual one.
    std::optional<std::chrono::milliseconds> autosaveDebounce;
    // The author's agent settings, shared with the application; without them the agent does
    // not start. The command opens their sheet and completes when it closed.
    AgentSettingsRepository *agentSettings = nullptr;
    std::function<QFuture<void>()> openAgentSettings;
    // The agent's model runtime; the chosen provider's when empty.
    std::function<std::shared_ptr<MorvaneAiRuntime>(const AgentSettings &)> agentRuntime;
    // The application's record of the chapter last selected, which outlives the screen and the
    // book; the screen keeps one of its own when none is given.
    WorkspaceController *workspace = nullptr;
};

class WorkspaceScreen : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceScreen(WorkspaceScreenInputs inputs, QWidget *parent = nullptr);
    ~WorkspaceScreen() override;

    const ProjectSession &project() const { return m_project; }
    bool isSampleMode() const { return !m_book; }
    bool isRevealed() const { return m_revealed; }
    // The loads held back until the book was shown (the index, the dictionary, the statistics'
    // history) have all been started.
    bool hasStartedDeferredLoads() const { return m_revealed && m_deferredStartup.isEmpty(); }
    bool isPrepared() const { return m_prepared; }
    bool isInitialLayoutReady() const { return m_initialLayoutReady; }
    // Working folders of earlier sessions of this book, kept after a failed save, that hold
    // newer text than the book and wait for the author's answer (workspace_screen_kept_text.cpp).
    // Known once the question has been asked; the save indicator never reads saved meanwhile.
    const QList<KeptWorkingFolder> &keptText() const { return m_keptText; }
    bool hasAskedAboutKeptText() const { return m_keptTextChecked; }

    // The services; none in the sample book or when their store could not be made.
    BookSession *bookSession() const { return m_book.get(); }
    WorkingChangesController *workingChanges() const { return m_workingChanges.get(); }
    WorkspacePanelStore *panelStore() const { return m_panelStore.get(); }
    BookEdits *edits() const { return m_edits.get(); }
    WorkspaceEditsService *editsService() const { return m_editsService.get(); }
    ProjectDictionary *dictionary() const { return m_dictionary.get(); }
    CompositeKnownWords *knownWords() const { return m_knownWords.get(); }
    TextAnalysisHost *textAnalysis() const { return m_textAnalysis.get(); }
    BookCharacters *characters() const { return m_characters.get(); }
    WorkspaceCharactersService *charactersService() const { return m_charactersService.get(); }
    WorkspacePagination &pagination() const { return *m_pagination; }
    // The change bars between saves; none without a book.
    LiveChangeMarks *liveChangeMarks() const { return m_liveMarks.get(); }
    // Made anew on every use: it keeps no state of its own.
    std::unique_ptr<ProjectHistoryService> historyService() const;
    VirtualizedDocumentEditor *pageEditor() const;
    ManuscriptEditor *manuscript() const { return m_manuscript; }
    WorkspaceNavigation *navigation() const { return m_navigation; }

    // The working changes at the left (workspace_screen_changes.cpp).
    bool isChangesOpen() const { return m_changesOpen; }
    void toggleChanges();
    // The pages changed since the last fixation, as the changes list shows them.
    QList<PageChange> pageChanges() const;
    void openChangedPage(const PageChange &change);

    // The side panel (workspace_screen_sections.cpp). The section open now, if any.
    const std::optional<QString> &openSectionId() const { return m_openSection; }
    // The right rail's press: closes the section when it is the open one, else opens it.
    void togglePanelSection(const QString &id);
    // Opens the section unless it is open already; the other sections' sheets close.
    void openSection(const QString &id);
    void closePanel();
    // Where a detail sheet opens: to the left of the side panel, level with `inspector` (the
    // section's content); beside the panel's usual place while `inspector` is not laid out.
    MorvaneSideSheetPlacement adjacentPanelGeometry(const QWidget *inspector) const;

    // Notes and tasks (workspace_screen_notes.cpp, workspace_screen_tasks.cpp); none in the
    // sample book or without their store.
    BookNotes *notes() const { return m_notes.get(); }
    WorkspaceNotesService *notesService() const { return m_notesService.get(); }
    BookTasks *tasks() const { return m_tasks.get(); }
    WorkspaceTasksService *tasksService() const { return m_tasksService.get(); }
    // A note on the selection of the open chapter: anchored at once, kept when the card at
    // `globalPosition` saves it, unanchored otherwise.
    QFuture<void> addNoteAt(QPoint globalPosition);
    // The details sheet beside the notes section, which opens first; none for a new personal
    // note. A later request wins over one still waiting.
    QFuture<void> openNoteDetails(std::optional<BookNote> note);
    // Opens the note's chapter and brings its mark into view ("Текст с этой заметкой был
    // удалён." when the mark is gone).
    QFuture<void> revealNoteInText(BookNote note);
    // Marks of notes that are gone leave the open chapter; notes of the chapter that lost their
    // mark are anchored again at their snippet.
    void sweepOrphanNoteAnchors();
    // The details sheet beside the tasks section; none for a new task.
    QFuture<void> openTaskDetails(std::optional<BookTask> task);

    // The whole book's pages again (a changed page setup); a newer measurement wins.
    QFuture<void> measureBookPagination();

    // Commands. Saving shows its failure; closing saves first and stays when that failed.
    QFuture<void> saveProject();
    QFuture<void> closeProject(QString location);
    // The final save before the book goes (the window closes, the application quits): true once
    // every word is in the project file; false, with the reason shown, when that save failed.
    QFuture<bool> saveBeforeClosing();
    // The project's settings as just saved: the title, the page look, the mention highlighting;
    // the pages are measured again when their setup or type changed.
    void applyProjectSettings(const ProjectSession &project);
    // Word and PDF (workspace_screen_commands.cpp): each saves first, reports its end in a
    // notice and never leaves the book changed but by the chapter it imports.
    QFuture<void> exportWord();
    QFuture<void> importWord();
    QFuture<void> exportPdf();
    QFuture<void> printBook();

    // Whole-book find (workspace_screen_search.cpp).
    BookSearchController *searchController() const { return m_searchController.get(); }
    const InMemoryBookSearchIndex *searchIndex() const { return m_searchIndex.get(); }
    // The search section opens, or stays open, and its field takes the focus (Ctrl+F).
    void openSearch();
    // Opens the chapter when it is not open, brings the block into view and selects [start, end)
    // in it; false when the chapter could not be opened (in the sample book: is not the sample).
    QFuture<bool> revealInEditor(QString chapterId, QString blockId, int start, int end);
    // Each replacement is an undoable edit of the chapter's editor; a match whose text changed
    // since the search is left alone (false, and not counted). Replacing all opens each chapter
    // that holds matches in turn, the last one stays open, and tells the author how many.
    QFuture<bool> replaceSearchMatch(BookSearchMatch match, QString replacement);
    QFuture<int> replaceAllSearchMatches(QList<BookSearchMatch> matches, QString replacement);
    // The statistics' chapters and history (workspace_screen_statistics.cpp).
    StatisticsSources *statisticsSources() const { return m_statisticsSources.get(); }
    // The agent (workspace_screen_agent.cpp). Its chat; none until it was started.
    AgentChatController *agentChat() const;
    bool isAgentStarting() const { return m_agentStarting; }
    // Why the last start failed, in the author's words.
    std::optional<QString> agentStartError() const { return m_agentStartError; }
    // Makes the chat unless there is one (or one is being made); `force` makes it anew.
    void ensureAgentChat(bool force = false);
    // Opens the agent settings and then makes the chat anew.
    void openAgentSettingsAndRetry();
    // The chat's focus, now and for a chat made later; opens the agent section.
    void focusAgentOnCharacter(const QString &characterId);
    BookMemory *memory() const { return m_memory.get(); }
    // The agent's section (workspace_screen_agent_panel.cpp): shows a correction the agent
    // applied, selected in its chapter.
    void showAgentCorrection(const QString &editId);
    // History and corrections (workspace_screen_history.cpp). The history section opens, or its
    // list is read again when it is open; a version is named and saved; a pending correction of
    // a list is shown at its place in the text.
    void openHistory();
    QFuture<void> saveVersion();
    QFuture<void> openEditFromPanel(BookEdit edit);

signals:
    // The book's title, the open chapter's and the selected page's.
    void titleChanged(const QString &title, const std::optional<QString> &chapterTitle,
                      const std::optional<QString> &pageTitle);
    void saveStateChanged(SaveStatus status, const std::optional<UtcTime> &savedAt);
    void revealed();
    // The chat was made, replaced or dropped, or its start began or failed.
    void agentStateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Escape that nothing inside took closes the structure or changes laid over the text;
    // letters that no control took go to the text.
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The overlay's inset on narrow windows: the strip of the manuscript left visible beside it.
    static constexpr int kOverlayInset = 40;
    // The pause in the author's typing after which the index takes in the open chapter's changed
    // blocks and the statistics count it again.
    static constexpr int kOpenEditorQuietMs = 300;
    // How far the outline may lag behind the pages of the open chapter while they change.
    static constexpr int kNavigationLagMs = 150;

    void createServices();
    void buildContent();
    void prepareInitialWorkspace();
    void restorePanelState();
    void handleInitialLayoutReady();
    void scheduleInitialReveal();
    void reveal();
    void runDeferredStartup();
    // Asks, one folder after the other, whether the text of a kept folder goes back into the
    // book; stops at the first "later".
    QFuture<void> offerKeptText();
    void onBookChanged();
    void syncPageEditor();
    void attachSpelling();
    // The change bars (workspace_screen_changes.cpp).
    void createChangeMarks();
    void attachChangeMarks();
    void showChangeCard(const QString &blockId, const QPoint &globalPosition);
    void settleAfterRevert();
    void followChanges();
    void ensureChangesSurface();
    int changesBadge() const;
    // The regions for the window's width (workspace_screen_layout.cpp).
    void buildRegions();
    // The outline at the left, made and then placed in two turns behind the cover.
    void buildNavigation();
    void placeNavigation();
    void applyLayout();
    void syncNavigation();
    void pressLeftRail(const QString &id);
    // Writing that reached the screen rather than the text (a row of the structure, a rail
    // button had the keyboard): typed at the caret of the open chapter, or at the start of its
    // prose, once a chapter being opened is open.
    void typeInText(const QString &text);
    void deliverTypedText();
    // Each subsystem installs its section when its services are made; the rail shows the
    // installed ones in a fixed order. Installing an id again replaces the section.
    void installSection(const QString &id, WorkspaceSideSection section);
    void installStandInSections();
    // The characters section and the character flows (workspace_screen_characters.cpp).
    void installCharacters();
    void createCharacter();
    void openCharacterDetails(const QString &characterId);
    void editCharacterPortrait(const BookCharacter &character);
    void openCharacterCard(const QString &characterId, const QPoint &globalPosition);
    void closeCharacterDetailsSheet();
    // What the author typed in a character's details, written before a save.
    void flushCharacterEdits();
    // The open section's content made anew (its inputs changed).
    void refreshSideSection();
    void closeSheetsBesides(const std::optional<QString> &keep);
    void announceSectionOpened(const QString &id);
    void storePanelState();
    QWidget *rightContent();
    QList<WorkspacePanelSection> railSections() const;
    void schedulePublishing();
    void publishWindowTitle();
    void publishSaveIndicator();
    QString openChapterTitle() const;
    // Notes and tasks.
    void createNotesAndTasks(const std::function<QFuture<void>()> &persist);
    void installNotesAndTasks();
    void installTasksSection();
    void followOpenChapterForNotes();
    void openNoteCard(const QString &noteId);
    std::optional<int> notePageOf(const BookNote &note) const;
    std::optional<QString> noteChapterTitle(const BookNote &note) const;
    QString outlineTitleOf(const QString &chapterId) const;
    void closeNoteDetailsSheet();
    void closeTaskDetailsSheet();
    // Ends once every change of the notes, tasks and characters is in the working folder.
    QFuture<void> sideStoresWritten();
    QFuture<void> endOfFrame();
    // Ends after the events already posted to the window's thread, such as the reply of a sheet
    // that was just taken away.
    QFuture<void> nextTurn();
    void disposeNotesAndTasks();
    // The book as it stands for an export: saved first, every chapter in outline order.
    QFuture<QList<MorvaneDocument>> bookForExport();
    QFuture<void> runPdfAction(bool print);
    // Says that a book export is under way; false, with a notice, while another one runs.
    bool beginBookExport(const QString &notice);
    // The forced save that packs the side files into the project file.
    std::function<QFuture<void>()> persistHook() const;

    // The agent (workspace_screen_agent.cpp).
    void createAgentServices();
    void disposeAgent();
    void onAgentSettingsChanged();
    void finishAgentStart();
    NotesService *agentNotes() const;
    TasksService *agentTasks() const;

    // Whole-book find (workspace_screen_search.cpp). The repository handed to every service is
    // watched, so that chapters written under the open chapter's feet reach the index.
    void watchChapterWrites();
    void createSearch();
    void disposeSearch();
    void followOpenEditor();
    void onOpenEditorChanged();
    void onOpenBlockChanged(const QString &blockId);
    void onOpenBlocksMoved(const QStringList &takenOut, const QStringList &putIn);
    bool indexFollowsOpenEditor() const;
    void syncWithOpenEditor();
    void syncBookSearch();
    void initializeBookSearch();
    void takeWrittenChapter(const MorvaneDocument &chapter, bool replacesEditorText);
    // Statistics (workspace_screen_statistics.cpp).
    void createStatistics();
    void disposeStatistics();
    void loadStatisticsHistory();
    // Ready once the book is shown (at once after that); canceled when the screen goes first.
    QFuture<void> whenRevealed();
    void setStatisticsDocuments(const ChapterDocuments &chapters);
    void syncStatisticsChapter();
    void syncMentionsOutline();
    // The agent's section (workspace_screen_agent_panel.cpp).
    void installAgentSection();
    QWidget *makeAgentSectionContent();
    void scheduleAgentSectionRefresh();
    void readAgentProvider();
    QString m_agentProviderName = QStringLiteral("DeepSeek");
    // What the author has written to the agent and not sent: the panel goes with its section,
    // the unsent message stays for the next time it is shown.
    QString m_agentDraft;
    bool m_agentSectionRefreshScheduled = false;

    // History and corrections (workspace_screen_history.cpp).
    struct HistoryState;
    void installHistory();
    void disposeHistory();
    void showHistoryState();
    void followBookForHistory();
    QFuture<void> loadVersions();
    QFuture<void> loadNowSummary();
    QFuture<void> openVersionChanges(std::optional<ProjectHistoryEntry> entry);
    QFuture<void> revealVersionChange(QString chapterId, ManuscriptEditGroup group);
    QFuture<void> revertVersionChange(ManuscriptEditGroup group);
    QFuture<void> restoreVersionDocument(ManuscriptEditSet set,
                                         std::optional<ProjectHistoryEntry> entry);
    void closeVersionChangesSheet();
    QFuture<void> openEditCard(QString editId, QPoint position);
    QFuture<void> acceptEdit(BookEdit edit);
    void sweepOrphanEditAnchors();

    WorkspaceScreenInputs m_inputs;
    ProjectSession m_project;
    std::unique_ptr<WorkspaceController> m_ownWorkspace;
    WorkspaceController *m_workspace = nullptr;
    std::unique_ptr<BookSession> m_book;
    std::unique_ptr<WorkingChangesController> m_workingChanges;
    std::unique_ptr<RichEditorSession> m_sampleSession;
    std::unique_ptr<WorkspacePagination> m_pagination;
    std::unique_ptr<WorkspacePanelStore> m_panelStore;
    std::unique_ptr<BookEdits> m_edits;
    std::unique_ptr<WorkspaceEditsService> m_editsService;
    std::unique_ptr<ProjectDictionary> m_dictionary;
    std::unique_ptr<BookCharacters> m_characters;
    std::unique_ptr<WorkspaceCharacterImages> m_characterImages;
    std::unique_ptr<WorkspaceCharactersService> m_charactersService;
    std::unique_ptr<CharacterKnownWords> m_characterKnownWords;
    std::unique_ptr<CompositeKnownWords> m_knownWords;
    std::unique_ptr<BookNotes> m_notes;
    std::unique_ptr<WorkspaceNotesService> m_notesService;
    std::unique_ptr<BookTasks> m_tasks;
    std::unique_ptr<WorkspaceTasksService> m_tasksService;
    // Spell checking of the open chapter; follows the page editor from chapter to chapter.
    std::unique_ptr<TextAnalysisHost> m_textAnalysis;
    std::unique_ptr<LiveChangeMarks> m_liveMarks;
    QList<std::function<void()>> m_deferredStartup;
    std::map<QString, WorkspaceSideSection> m_sections;
    // Characters: the details sheet, whose character is selected in the section.
    std::shared_ptr<CharacterDetailsSheetController> m_characterSheet;
    std::optional<QString> m_selectedCharacter;
    QPointer<CharactersInspector> m_charactersInspector;

    // The agent.
    std::unique_ptr<BookMemory> m_memory;
    std::shared_ptr<AgentChatController> m_agentChat;
    std::shared_ptr<WorkspaceAgentSessionStore> m_agentSessions;
    bool m_agentStarting = false;
    bool m_agentRestartWanted = false;
    bool m_agentSettingsFollowed = false;
    std::optional<QString> m_agentStartError;
    std::optional<QString> m_agentFocus;
    // Shared only so that the state's type can stay in its own file.
    std::shared_ptr<HistoryState> m_history;

    // A Word or PDF export or a print is being prepared or saved.
    bool m_bookExportRunning = false;
    bool m_revealed = false;
    QList<KeptWorkingFolder> m_keptText;
    bool m_keptTextChecked = false;
    bool m_prepared = false;
    bool m_initialLayoutReady = false;
    bool m_revealScheduled = false;
    int m_measurementGeneration = 0;
    // From the screen's creation: how long the book took to be measured and shown (logged).
    QElapsedTimer m_sinceCreated;
    bool m_publishScheduled = false;

    // The panel layout; restored from the book's panel file.
    double m_sidePanelWidth = 380;
    double m_navigationWidth = 276;
    bool m_structureOpen = true;
    bool m_structureOverlayOpen = false;
    std::optional<QString> m_openSection;

    QWidget *m_content = nullptr;
    ManuscriptEditor *m_manuscript = nullptr;
    WorkspaceSideRail *m_leftRail = nullptr;
    WorkspaceSideRail *m_rightRail = nullptr;
    WorkspaceNavigation *m_navigation = nullptr;
    WorkspacePanelSurface *m_navigationSurface = nullptr;
    bool m_changesOpen = false;
    WorkspacePanelSurface *m_changesSurface = nullptr;
    WorkingChangesPanel *m_changesPanel = nullptr;
    WorkspacePanelSurface *m_sideSurface = nullptr;
    QString m_sideSection;
    WorkspaceOverlay *m_leftOverlay = nullptr;
    WorkspaceOverlay *m_rightOverlay = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    // Typed while no text could take it yet.
    QString m_typedForText;
    bool m_deliveringTypedText = false;

    // Whole-book find.
    std::unique_ptr<ChapterWriteWatch> m_chapterWrites;
    std::unique_ptr<InMemoryBookSearchIndex> m_searchIndex;
    std::unique_ptr<BookSearchController> m_searchController;
    QPointer<BookSearchInspector> m_searchInspector;
    QPointer<DocumentEditorController> m_followedEditor;
    QList<QMetaObject::Connection> m_followedEditorConnections;
    // The index cannot follow the open chapter edit by edit (another chapter or editor opened,
    // an edit that could not be passed on alone) until it reads the chapter whole again.
    bool m_openChapterRestructured = true;
    QTimer m_openEditorQuiet;
    QTimer m_navigationSync;
    // What the outline was last given of the open chapter.
    struct NavigationShown
    {
        int pageCount = -1;
        int selectedPage = -1;
        std::optional<QString> chapterId;
    } m_navigationShown;
    QPointer<DocumentEditorController> m_lastIndexedEditor;
    QString m_lastIndexedChapterId;
    qint64 m_lastIndexedRevision = -1;
    std::unique_ptr<OpenChapterSummary> m_openChapterSummary;
    // Statistics.
    std::unique_ptr<StatisticsSources> m_statisticsSources;
    QPointer<DocumentEditorController> m_statisticsEditor;
    qint64 m_statisticsRevision = -1;
    QStringList m_mentionsOutline;
    // Notes and tasks: the open sheets (their close) and which request is the newest; notes
    // whose card is open; what the page editor's note signals and the last sweep were bound to.
    std::function<void()> m_closeNoteDetails;
    int m_noteDetailsGeneration = 0;
    std::function<void()> m_closeTaskDetails;
    int m_taskDetailsGeneration = 0;
    QSet<QString> m_pendingNoteIds;
    QPointer<QObject> m_noteHooksEditor;
    QPointer<QObject> m_sweptController;
    QPointer<NotesInspector> m_notesInspector;
};

} // namespace morvane
