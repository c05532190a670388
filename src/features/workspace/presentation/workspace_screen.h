// The screen of an open book. It keeps the book hidden behind a plain cover until its state has
// read the outline and counted the book's pages and the open chapter is laid out here; a start-up
// that fails says why in the cover's place. Without a project it shows the built-in sample
// chapter.
// The application binds its menu commands to the operations below and follows the book's title
// and save state from the state's signals; nothing here reaches back into the application.
// The book's services, the sections of the screen, the start-up, the title and the save state are
// the state's (workspace_screen_state.h); this widget lays out the manuscript, the structure and
// the changes at the left and the sections' panels on the right rail (BookScreen is what the
// sections ask of it), and hands the author's input on.
#pragma once

#include "core/model/morvane_document.h"
#include "features/project/domain/project_session.h"
#include "features/workspace/application/book_screen.h"

#include <QFuture>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace morvane {

class BookBusyCover;
class BookSection;
class ManuscriptEditor;
class VirtualizedDocumentEditor;
class WorkingChangesPanel;
class WorkingChangesSection;
class WorkspaceNavigation;
class WorkspaceOverlay;
class WorkspacePanelSurface;
class WorkspaceScreenState;
class WorkspaceSideRail;
struct MorvaneSideSheetPlacement;
struct PageChange;
struct WorkspacePanelSection;
struct WorkspaceScreenInputs;

class WorkspaceScreen : public QWidget, public BookScreen
{
    Q_OBJECT

public:
    explicit WorkspaceScreen(WorkspaceScreenInputs inputs, QWidget *parent = nullptr);
    ~WorkspaceScreen() override;

    // The book's state: its sections and services, its open chapter and its busy state.
    WorkspaceScreenState &state() const { return *m_state; }
    const ProjectSession &project() const;
    bool isSampleMode() const;
    bool isRevealed() const;
    // The loads held back until the book was shown (the index, the dictionary, the statistics'
    // history) have all been started.
    bool hasStartedDeferredLoads() const;
    bool isPrepared() const;
    // Every chapter of the book has been decoded and measured since it opened: a book reopened
    // unchanged is shown before that, from what was measured of it the last time, and its far
    // chapters follow (the statistics, the find and the cast wait for them).
    bool isBookRead() const;
    bool isInitialLayoutReady() const { return m_initialLayoutReady; }
    // Everything the screen shows is in place: the open chapter laid out and the structure beside
    // it, behind the cover; or why the book did not open; or the sample, from the start. A window
    // shown before this draws the screen once more as each part comes.
    bool isLaidOut() const { return m_laidOut; }
    // The text is veiled while the book is busy (workspace_screen_busy.cpp).
    bool isBookBusyShown() const;

    // What the sections ask of the screen (book_screen.h).
    QWidget *screenWidget() override { return this; }
    VirtualizedDocumentEditor *pageEditor() const override;
    ManuscriptEditor *manuscript() const { return m_manuscript; }
    WorkspaceNavigation *navigation() const { return m_navigation; }

    // The working changes at the left (workspace_screen_changes.cpp).
    bool isChangesOpen() const { return m_changesOpen; }
    void toggleChanges();
    // The pages changed since the last fixation, as the changes list shows them.
    QList<PageChange> pageChanges() const;

    // The side panel (workspace_screen_sections.cpp). The section open now, if any.
    const std::optional<QString> &openSectionId() const override { return m_openSection; }
    // The right rail's press: closes the section when it is the open one, else opens it.
    void togglePanelSection(const QString &id);
    // Opens the section unless it is open already; the other sections' sheets close.
    void openSection(const QString &id) override;
    void closePanel() override;
    void closeSheetsBesides(const std::optional<QString> &keep) override;
    void refreshSection(const QString &id) override;
    // Where a detail sheet opens: to the left of the side panel, level with `inspector` (the
    // section's content); beside the panel's usual place while `inspector` is not laid out.
    MorvaneSideSheetPlacement adjacentPanelGeometry(const QWidget *inspector) const override;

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

    // Opens the chapter when it is not open, brings the block into view and selects [start, end)
    // in it; false when the chapter could not be opened (in the sample book: is not the sample).
    QFuture<bool> revealInEditor(QString chapterId, QString blockId, int start, int end) override;
    // The keyboard to the text, on the page the structure marks (the one on screen): at the caret
    // when it is there, else at the page's first paragraph.
    void writeWhereShown() override;
    // The history section opens, or its list is read again when it is open; a version is named
    // and saved. Nothing without a history among the sections.
    void openHistory();
    // The history of a chapter that cannot be read: its last readable text, offered back to it.
    void openUnreadableChapterHistory(const QString &chapterId);
    QFuture<void> saveVersion();

signals:
    // isLaidOut became true.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Escape that nothing inside took closes the structure or changes laid over the text;
    // letters that no control took go to the text.
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The overlay's inset on narrow windows: the strip of the manuscript left visible beside it.
    static constexpr int kOverlayInset = 40;
    // How long the book is busy before the text is veiled: a chapter switch is over sooner.
    static constexpr std::chrono::milliseconds kBusyLookDelay { 400 };

    void buildContent();
    void restorePanelState();
    void handleInitialLayoutReady();
    // The open chapter and the structure laid out behind the cover, each in a turn of its own.
    QFuture<void> layOutBehindCover();
    // The screen's next frame drawn, in a window that is on screen (once it is shown, when it
    // is still to be).
    QFuture<void> nextFrameOnScreen();
    void onRevealed();
    void becomeLaidOut();
    // The start-up failed: the reason in the cover's place, and the way back to the books.
    void showStartUpFailure(const QString &reason);
    // Asks, one folder after the other, whether the text of a kept folder goes back into the
    // book; stops at the first "later".
    QFuture<void> offerKeptText();
    // Leaves the Word imports under way (workspace_screen_commands.cpp).
    void stopWordImports();
    // What the screen does after the services took a change of the book session.
    void onBookChanged();
    // The book busy on screen (workspace_screen_busy.cpp): the veil over the text, shown once an
    // operation has lasted a while, or at once with `heading` for one known to be long.
    void buildBusyCover();
    void followBookBusy();
    void showBookBusy(const QString &heading);
    void syncPageEditor();
    // The sections are told of the page editor the open chapter is shown in.
    void showEditorToSections();
    // The changes at the left (workspace_screen_changes.cpp): their section, when the book has
    // changes to keep; the list's surface, made when first shown.
    WorkingChangesSection *changesSection() const;
    void followChanges();
    void ensureChangesSurface();
    // The regions for the window's width (workspace_screen_layout.cpp).
    void buildRegions();
    // The outline at the left, made and then placed in two turns behind the cover.
    void buildNavigation();
    void placeNavigation();
    void applyLayout();
    void syncNavigation();
    void pressLeftRail(const QString &id);
    // Writing that reached the screen rather than the text (a row of the structure, a rail
    // button had the keyboard, the book was busy): typed where the author looks
    // (writeWhereShown), once a chapter being opened is open and the book is free. A line break
    // is "\n"; a Backspace takes back the last character kept.
    void typeInText(const QString &text);
    void deliverTypedText();
    // A section holds the text (the agent works in it): the letters that reach the screen are
    // dropped, Tab passes the text by, and what asks for the keyboard in the text leaves it
    // where it is (ManuscriptEditorInputs::keyboardHeld). A click into the text still puts the
    // keyboard there: the author chose it.
    bool isTextHeld() const;
    // The section whose panel has this id.
    BookSection *sectionOf(const QString &id) const;
    // The open section's content made anew (its inputs changed).
    void refreshSideSection();
    void announceSectionOpened(const QString &id);
    void storePanelState();
    QWidget *rightContent();
    QList<WorkspacePanelSection> railSections() const;
    // The book as it stands for an export: saved first, every chapter in outline order.
    QFuture<QList<MorvaneDocument>> bookForExport();
    QFuture<void> runPdfAction(bool print);
    // Says that a book export is under way; false, with a notice, while another one runs.
    bool beginBookExport(const QString &notice);

    std::unique_ptr<WorkspaceScreenState> m_state;

    // A Word or PDF export or a print is being prepared or saved.
    bool m_bookExportRunning = false;
    // The flag of the Word imports under way: set as the book closes, then replaced, so that an
    // import started after a close that failed goes on.
    std::shared_ptr<std::atomic_bool> m_wordImportStop = std::make_shared<std::atomic_bool>(false);
    bool m_initialLayoutReady = false;
    bool m_laidOut = false;
    std::function<QFuture<void>()> m_windowShown;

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
    // Sections whose content is made anew once the event under way is over.
    QSet<QString> m_refreshesWanted;
    WorkspaceOverlay *m_leftOverlay = nullptr;
    WorkspaceOverlay *m_rightOverlay = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    BookBusyCover *m_busyCover = nullptr;
    QTimer m_busyLook;
    // Typed while no text could take it yet.
    QString m_typedForText;
    bool m_deliveringTypedText = false;

    QTimer m_navigationSync;
    // The outline waits for the frame being drawn to take a page more or less.
    bool m_navigationAfterFrame = false;
    // What the outline was last given of the open chapter.
    struct NavigationShown
    {
        int pageCount = -1;
        int selectedPage = -1;
        std::optional<QString> chapterId;
    } m_navigationShown;
};

} // namespace morvane
