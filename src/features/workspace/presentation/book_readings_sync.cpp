#include "features/workspace/presentation/book_readings_sync.h"

#include "core/base/delivered_to.h"
#include "core/model/morvane_block_keys.h"
#include "features/characters/application/characters_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/history/application/project_history_service.h"
#include "features/project/domain/chapter_ref.h"
#include "features/search/application/book_search_controller.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/application/rich_editor_session.h"

#include <algorithm>
#include <utility>

namespace morvane {

BookReadingsSync::BookReadingsSync(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuiet);
    connect(&m_quiet, &QTimer::timeout, this, &BookReadingsSync::syncWithOpenEditor);
    if (ChapterWriteWatch *writes = m_sources.writes) {
        connect(writes, &ChapterWriteWatch::chapterSaved, this,
            [this](const MorvaneDocument &chapter) { takeWrittenChapter(chapter, false); });
        connect(writes, &ChapterWriteWatch::chapterReplaced, this,
            [this](const MorvaneDocument &chapter) { takeWrittenChapter(chapter, true); });
    }
    if (m_sources.book) {
        connect(
            m_sources.book, &BookSession::bookReopened, this, &BookReadingsSync::onBookReopened);
    }
    if (!m_sources.book && m_sources.sample) {
        RichEditorSession *sample = m_sources.sample;
        // The sample is searched alone, from the start, and counted as it is.
        m_lastIndexedRevision = sample->documentRevision();
        m_statisticsRevision = sample->documentRevision();
        m_statisticsEditor = sample;
        if (m_sources.statistics)
            m_sources.statistics->setDocuments({ sample->document() });
        if (m_sources.search) {
            m_sources.search->initialize([document = sample->document()] {
                return QtFuture::makeReadyFuture(QList<MorvaneDocument> { document });
            });
        }
    }
    followOpenEditor();
}

BookReadingsSync::~BookReadingsSync()
{
    m_quiet.stop();
    for (const QMetaObject::Connection &connection : std::as_const(m_followedEditorConnections))
        disconnect(connection);
}

void BookReadingsSync::initializeSearch()
{
    if (!m_sources.book || !m_sources.search)
        return;
    QPointer<BookSession> book(m_sources.book);
    ProjectRepository *repository = m_sources.repository;
    const std::function<QFuture<void>()> whenBookRead = m_sources.whenBookRead;
    // The index is loading from now on (a search says so); it reads the book once all of it has
    // been read for the pages, and then shares that reading.
    deliveredTo(this,
        m_sources.search->initialize([this, book, repository,
                                         whenBookRead]() -> QFuture<QList<MorvaneDocument>> {
            const QFuture<void> read = whenBookRead ? whenBookRead() : QtFuture::makeReadyFuture();
            return deliveredTo(this, QFuture<void>(read))
                .andThen([this, book, repository]() -> QFuture<QList<MorvaneDocument>> {
                    if (!book)
                        return QtFuture::makeReadyFuture(QList<MorvaneDocument>());
                    return loadChapterDocuments(*book, *repository, this)
                        .andThen([](const ChapterDocuments &chapters) {
                            QList<MorvaneDocument> documents;
                            for (const auto &[id, document] : chapters.documents)
                                documents.append(document);
                            return documents;
                        });
                });
        }))
        .andThen([this] { syncSearch(); });
}

void BookReadingsSync::onBookReopened()
{
    initializeSearch();
    if (m_sources.characters)
        m_sources.characters->bookChanged();
    QPointer<BookSession> book(m_sources.book);
    if (!book)
        return;
    deliveredTo(this, loadChapterDocuments(*book, *m_sources.repository, this))
        .andThen([this](const ChapterDocuments &chapters) { setChapterDocuments(chapters); });
}

void BookReadingsSync::bookChanged()
{
    followOpenEditor();
    // At once, not after a pause in the typing: the first list was taken when the session held
    // only the entry chapter, and a chapter that went before the pause would leave the book as
    // that list had it, unnoticed.
    syncMentionsOutline();
}

// The editor of the open chapter is listened to, whichever it is now.
void BookReadingsSync::followOpenEditor()
{
    DocumentEditorController *editor = m_sources.book
        ? static_cast<DocumentEditorController *>(m_sources.book->documentController())
        : m_sources.sample;
    if (editor != m_followedEditor) {
        for (const QMetaObject::Connection &connection : std::as_const(m_followedEditorConnections))
            disconnect(connection);
        m_followedEditorConnections.clear();
        m_followedEditor = editor;
        m_openChapterRestructured = true;
        if (editor) {
            m_followedEditorConnections.append(connect(editor, &DocumentEditorController::changed,
                this, &BookReadingsSync::onOpenEditorChanged));
            if (auto *controller = qobject_cast<MorvaneEditorController *>(editor)) {
                m_followedEditorConnections.append(
                    connect(controller, &MorvaneEditorController::lastChangedBlockIdChanged, this,
                        &BookReadingsSync::onOpenBlockChanged));
                m_followedEditorConnections.append(
                    connect(controller, &MorvaneEditorController::blocksTakenOut, this,
                        [this](const QStringList &blockIds) { onOpenBlocksMoved(blockIds, {}); }));
                m_followedEditorConnections.append(
                    connect(controller, &MorvaneEditorController::blocksPutIn, this,
                        [this](const QStringList &blockIds) { onOpenBlocksMoved({}, blockIds); }));
            }
        }
        syncWithOpenEditor();
        return;
    }
    // The session also tells of every autosave step: the same editor is read with its changes.
    onOpenEditorChanged();
}

// A keystroke: the block's own entry in the index, nothing else of the chapter.
void BookReadingsSync::onOpenBlockChanged(const QString &blockId)
{
    auto *controller = qobject_cast<MorvaneEditorController *>(m_followedEditor.data());
    if (blockId.isEmpty() || !controller || !m_sources.book || !m_sources.search)
        return;
    const qsizetype index = controller->indexOfBlock(blockId);
    if (index < 0 || !indexFollowsOpenEditor()) {
        m_openChapterRestructured = true;
        return;
    }
    // A block typed empty, or typed into from empty, leaves or takes a place in the index.
    if (!m_sources.search->replaceBlockText(
            m_lastIndexedChapterId, blockId, controller->blockAt(index).text()))
        onOpenBlocksMoved({}, { blockId });
}

// Enter, a join, a paste of paragraphs, an undo of any of them: the blocks they took out leave
// the index and those they put in take their places, read from the editor; the rest of the
// chapter is not read.
void BookReadingsSync::onOpenBlocksMoved(const QStringList &takenOut, const QStringList &putIn)
{
    auto *controller = qobject_cast<MorvaneEditorController *>(m_followedEditor.data());
    if (!controller || !m_sources.book || !m_sources.search || m_openChapterRestructured)
        return;
    if (!indexFollowsOpenEditor()) {
        m_openChapterRestructured = true;
        return;
    }
    // In chapter order, each once; one that is gone again is only taken out.
    QList<std::pair<qsizetype, QString>> placed;
    QStringList gone = takenOut;
    for (const QString &id : putIn) {
        const qsizetype index = controller->indexOfBlock(id);
        if (index < 0)
            gone.append(id);
        else
            placed.append({ index, id });
    }
    std::sort(placed.begin(), placed.end());
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    QList<BookSearchIndex::PutInBlock> blocks;
    blocks.reserve(placed.size());
    for (const auto &[index, id] : std::as_const(placed)) {
        const MorvaneBlock &block = controller->blockAt(index);
        // Proposals are shown, never saved, and never searched.
        blocks.append({ id, MorvaneBlockKeys::isProposal(block) ? QString() : block.text() });
    }
    const auto previous = [controller](const QString &id) -> std::optional<QString> {
        const qsizetype index = controller->indexOfBlock(id);
        if (index < 0)
            return std::nullopt;
        return index == 0 ? QString() : controller->blockAt(index - 1).id();
    };
    if (!m_sources.search->replaceBlocks(m_lastIndexedChapterId, gone, blocks, previous))
        m_openChapterRestructured = true;
}

// The index holds the open chapter as this editor had it, so that an edit of the editor can be
// passed on alone.
bool BookReadingsSync::indexFollowsOpenEditor() const
{
    return m_followedEditor == m_lastIndexedEditor
        && m_sources.book->openChapterId() == m_lastIndexedChapterId;
}

void BookReadingsSync::onOpenEditorChanged()
{
    // What waits for the typing to pause takes a burst of changes (a replace-all, a long undo)
    // once.
    m_quiet.start();
}

void BookReadingsSync::syncWithOpenEditor()
{
    m_quiet.stop();
    syncSearch();
    syncStatisticsChapter();
    syncMentionsOutline();
}

// The mentions follow the open chapter by themselves; a chapter that came, went or moved since
// the list they last heard of makes them read the book again.
void BookReadingsSync::syncMentionsOutline()
{
    if (!m_sources.book || !m_sources.characters)
        return;
    const QStringList chapterIds = outlineChapterIds();
    if (chapterIds == m_mentionsOutline)
        return;
    const bool first = m_mentionsOutline.isEmpty();
    m_mentionsOutline = chapterIds;
    if (!first)
        m_sources.characters->bookChanged();
}

void BookReadingsSync::syncSearch()
{
    if (!m_sources.search || !m_followedEditor)
        return;
    if (!m_sources.book) {
        const qint64 revision = m_followedEditor->documentRevision();
        if (revision == m_lastIndexedRevision)
            return;
        m_lastIndexedRevision = revision;
        m_sources.search->replaceChapter(m_followedEditor->document());
        return;
    }
    m_sources.search->syncOutline(m_sources.book->outline().chapters());
    // A new editor may start again from the revision the last one had reached. Edits passed on
    // block by block are in the index already.
    const QString &open = m_sources.book->openChapterId();
    const qint64 revision = m_followedEditor->documentRevision();
    if (open == m_lastIndexedChapterId && m_followedEditor == m_lastIndexedEditor
        && (revision == m_lastIndexedRevision || !m_openChapterRestructured)) {
        m_lastIndexedRevision = revision;
        return;
    }
    m_openChapterRestructured = false;
    m_lastIndexedChapterId = open;
    m_lastIndexedEditor = m_followedEditor;
    m_lastIndexedRevision = revision;
    m_sources.search->replaceChapter(m_followedEditor->document());
}

void BookReadingsSync::takeWrittenChapter(const MorvaneDocument &chapter, bool replacesEditorText)
{
    // The open chapter's own saves carry text its editor has already passed on, or older.
    if (!replacesEditorText && m_sources.book && chapter.id() == m_sources.book->openChapterId())
        return;
    if (m_sources.search)
        m_sources.search->replaceChapter(chapter);
    if (m_sources.statistics)
        m_sources.statistics->replaceDocument(chapter);
    if (m_sources.characters)
        m_sources.characters->bookChanged();
}

QStringList BookReadingsSync::outlineChapterIds() const
{
    QStringList chapterIds;
    for (const ChapterRef &chapter : m_sources.book->outline().chapters())
        chapterIds.append(chapter.id());
    return chapterIds;
}

// ---- Statistics ----

void BookReadingsSync::loadStatisticsHistory(std::unique_ptr<ProjectHistoryService> history)
{
    if (!history || !m_sources.statistics)
        return;
    QPointer<StatisticsSources> statistics(m_sources.statistics);
    deliveredTo(this, history->load())
        .andThen([statistics](QFuture<QList<ProjectHistoryEntry>> loaded) {
            try {
                if (statistics)
                    statistics->setEntries(loaded.result());
            } catch (...) { }
        });
}

void BookReadingsSync::setChapterDocuments(const ChapterDocuments &chapters)
{
    if (!m_sources.statistics)
        return;
    // The chapters are kept in the order of the outline last followed, and those it lacks are
    // dropped: after a restore the reading may end before the session tells of its change, and
    // the outline from before the restore would drop the chapters it brought back.
    m_bookCounted = true;
    if (m_sources.book)
        m_sources.statistics->followOutline(outlineChapterIds());
    QList<MorvaneDocument> documents;
    for (const auto &[id, document] : chapters.documents)
        documents.append(document);
    m_sources.statistics->setDocuments(std::move(documents));
    // The open chapter is counted as the reading took it; what was typed while the rest of the
    // book was read is counted from the editor now.
    m_statisticsEditor = chapters.open.editor;
    m_statisticsRevision = chapters.open.revision;
    syncStatisticsChapter();
}

// The open chapter's entry follows its text; the list is not told of moves of the caret. The
// chapters counted follow the outline: a chapter created or imported counts from its first
// showing, a deleted one no longer counts.
void BookReadingsSync::syncStatisticsChapter()
{
    if (!m_sources.statistics)
        return;
    // Before the book's chapters are counted its outline is not read either (it holds the entry
    // chapter alone), and the chapters counted then would be cut to it.
    if (m_sources.book && m_bookCounted)
        m_sources.statistics->followOutline(outlineChapterIds());
    if (!m_followedEditor)
        return;
    const qint64 revision = m_followedEditor->documentRevision();
    if (m_followedEditor == m_statisticsEditor && revision == m_statisticsRevision)
        return;
    m_statisticsEditor = m_followedEditor;
    m_statisticsRevision = revision;
    m_sources.statistics->replaceDocument(m_followedEditor->document());
}

} // namespace morvane
