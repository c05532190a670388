// The history of the open book's screen: the history section with its versions and the summary of
// what changed since the last one, saving a version, the sheet of a version's changes and what the
// author does from it (show, revert, restore). It keeps no service of its own: the book's history
// is made anew for each use. In the sample book the section is offered but cannot open.
#pragma once

#include "features/history/domain/manuscript_edit_set.h"
#include "features/history/domain/project_history.h"
#include "features/history/presentation/version_changes_dialog.h"
#include "features/workspace/application/book_section.h"

#include <QList>
#include <QPointer>
#include <QTimer>

namespace morvane {

class BookEdits;
class BookSectionContext;
class VersionsPanel;
class WorkingChangesController;

class HistorySection : public BookSection
{
public:
    // A version saved has the working changes read again; a change taken back from a version
    // has the marks of corrections that are gone swept. Each may be none.
    HistorySection(
        BookSectionContext &book, WorkingChangesController *workingChanges, BookEdits *edits);

    // The history section opens, or its list is read again when it is open.
    void openHistory();
    // A version is named and saved.
    QFuture<void> saveVersion();
    // The history of a chapter that cannot be read: its last readable text in the history, shown
    // as the changes of that moment are, which the author can give back to that chapter.
    QFuture<void> offerLastReadableText(QString chapterId);

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    void panelOpened() override;
    void panelClosed() override;
    void closeSheets() override;
    void bookChanged() override;

private:
    bool isOpen() const;
    void showHistoryState();
    QFuture<void> loadVersions();
    QFuture<void> loadNowSummary();
    QFuture<void> openVersionChanges(std::optional<ProjectHistoryEntry> entry);
    QFuture<void> revealVersionChange(QString chapterId, ManuscriptEditGroup group);
    QFuture<void> revertVersionChange(ManuscriptEditGroup group);
    QFuture<void> restoreVersionDocument(
        ManuscriptEditSet set, std::optional<ProjectHistoryEntry> entry);
    // The chapter as it is now (the open one as the author left it) against its text in the
    // snapshot.
    QFuture<ManuscriptEditSet> editsSinceSnapshot(QString chapterId, QString snapshotId);
    // The current text's summary follows the open chapter's changes, a moment after the last.
    void followOpenChapter();

    BookSectionContext &m_book;
    WorkingChangesController *m_workingChanges;
    BookEdits *m_edits;
    QList<ProjectHistoryGroup> m_groups;
    QString m_nowSummary;
    bool m_loading = false;
    std::optional<QString> m_error;
    // The newest request of each kind wins; older answers are dropped when they come.
    int m_loadGeneration = 0;
    int m_summaryGeneration = 0;
    int m_changesGeneration = 0;
    std::optional<QString> m_loadedForChapter;
    std::optional<VersionChangesSheetController> m_changesSheet;
    QPointer<VersionsPanel> m_panel;
    QPointer<QObject> m_summaryFollows;
    QTimer m_summaryAfterChanges;
};

} // namespace morvane
