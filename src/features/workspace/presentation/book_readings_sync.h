// Keeps the readings of the whole book (the search index, the statistics, the cast's mentions) in
// step with its text, for the state of the screen of an open book (workspace_screen_state.h), which
// makes it after the services it reads into and drops it before them. What callers rely on:
// - A keystroke in the open chapter reaches the index as that block alone, and Enter, a join or a
//   paste as the blocks taken out and put in; the rest of the chapter is not read.
// - What waits for the typing to pause (the statistics, the index when an edit could not be
//   passed on alone) runs kQuiet after the last change of the open chapter, once for a burst of
//   changes. The mentions hear of a chapter that came, went or moved with the session's change.
// - A chapter written by another hand (the agent, a restore) is read into the index, the
//   statistics and the mentions; the open chapter's own saves are not.
// - The book's whole text is read into the index only when asked (initializeSearch), so that
//   opening the book is not held back by it.
#pragma once

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace morvane {

class BookSearchController;
class BookSession;
class ChapterWriteWatch;
class DocumentEditorController;
class MorvaneDocument;
class ProjectHistoryService;
class ProjectRepository;
class RichEditorSession;
class StatisticsSources;
class WorkspaceCharactersService;
struct ChapterDocuments;

class BookReadingsSync : public QObject
{
    Q_OBJECT

public:
    // The pause in the author's typing after which the statistics count the open chapter again.
    static constexpr std::chrono::milliseconds kQuiet { 300 };

    // What is read from and into; each may be none (the sample book has no book session, no
    // chapter writes and no cast). Every one given must outlive this object.
    struct Sources
    {
        BookSession *book = nullptr;
        RichEditorSession *sample = nullptr;
        ProjectRepository *repository = nullptr;
        ChapterWriteWatch *writes = nullptr;
        // What the sections keep of the whole book (BookSection::readings); the sample's one
        // chapter is searched and counted as it is.
        BookSearchController *search = nullptr;
        StatisticsSources *statistics = nullptr;
        WorkspaceCharactersService *characters = nullptr;
        // Completes once the book has been read whole for its pages: the index reads it then,
        // sharing that reading. None reads at once.
        std::function<QFuture<void>()> whenBookRead;
    };

    explicit BookReadingsSync(Sources sources, QObject *parent = nullptr);
    ~BookReadingsSync() override;

    // The book session changed (told by the state after every service and the screen took the
    // change): the editor of the open chapter is followed, whichever it is now.
    void bookChanged();
    // Reads every chapter into the index; again after the whole book was restored.
    void initializeSearch();
    // The book's chapters as just read whole: the statistics count them from now on.
    void setChapterDocuments(const ChapterDocuments &chapters);
    // The statistics' writing pace; a history that cannot be read leaves it empty.
    void loadStatisticsHistory(std::unique_ptr<ProjectHistoryService> history);

private:
    void followOpenEditor();
    void onOpenEditorChanged();
    void onOpenBlockChanged(const QString &blockId);
    void onOpenBlocksMoved(const QStringList &takenOut, const QStringList &putIn);
    bool indexFollowsOpenEditor() const;
    void syncWithOpenEditor();
    void syncSearch();
    void syncStatisticsChapter();
    void syncMentionsOutline();
    QStringList outlineChapterIds() const;
    void takeWrittenChapter(const MorvaneDocument &chapter, bool replacesEditorText);
    void onBookReopened();

    Sources m_sources;
    QTimer m_quiet;
    QPointer<DocumentEditorController> m_followedEditor;
    QList<QMetaObject::Connection> m_followedEditorConnections;
    // The index cannot follow the open chapter edit by edit (another chapter or editor opened,
    // an edit that could not be passed on alone) until it reads the chapter whole again.
    bool m_openChapterRestructured = true;
    QPointer<DocumentEditorController> m_lastIndexedEditor;
    QString m_lastIndexedChapterId;
    qint64 m_lastIndexedRevision = -1;
    QPointer<DocumentEditorController> m_statisticsEditor;
    qint64 m_statisticsRevision = -1;
    bool m_bookCounted = false;
    QStringList m_mentionsOutline;
};

} // namespace morvane
