// The whole-book find of the workspace: the index kept in step with the book, the search section,
// Ctrl+F, and showing and replacing what the search found in the manuscript.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "core/model/builtin_chapters.h"
#include "core/model/morvane_block_keys.h"
#include "core/ui/morvane_toast.h"
#include "features/characters/application/characters_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/domain/chapter_ref.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/application/search_replacement.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/search/presentation/book_search_inspector.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/application/workspace_pagination.h"

#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace morvane {
namespace {

const QString kSearch = QStringLiteral("search");
const QString kChangedSinceSearch = QStringLiteral("текст изменился после поиска");

} // namespace

void WorkspaceScreen::followChapterWrites()
{
    ChapterWriteWatch *watch = m_state->chapterWrites();
    connect(watch, &ChapterWriteWatch::chapterSaved, this,
        [this](const MorvaneDocument &chapter) { takeWrittenChapter(chapter, false); });
    connect(watch, &ChapterWriteWatch::chapterReplaced, this,
        [this](const MorvaneDocument &chapter) { takeWrittenChapter(chapter, true); });
    connect(watch, &ChapterWriteWatch::bookRestored, this, [this] {
        initializeBookSearch();
        if (m_state->charactersService())
            m_state->charactersService()->bookChanged();
        QPointer<BookSession> book(m_state->bookSession());
        if (!book)
            return;
        loadChapterDocuments(*book, *m_state->inputs().repository, this)
            .then(this,
                [this](const ChapterDocuments &chapters) { setStatisticsDocuments(chapters); });
    });
}

void WorkspaceScreen::createSearch()
{
    m_openEditorQuiet.setSingleShot(true);
    m_openEditorQuiet.setInterval(kOpenEditorQuietMs);
    connect(&m_openEditorQuiet, &QTimer::timeout, this, &WorkspaceScreen::syncWithOpenEditor);
    installSection(kSearch,
        { .icon = kSearch,
            .label = QStringLiteral("Поиск"),
            .content = [this]() -> QWidget * {
                BookSearchInspector::Inputs inputs;
                inputs.controller = m_state->searchController();
                inputs.onOpen = [this](const BookSearchMatch &match) {
                    revealInEditor(match.chapterId, match.blockId, match.start, match.end);
                };
                if (m_state->bookSession()) {
                    inputs.onReplace
                        = [this](const BookSearchMatch &match, const QString &replacement) {
                              return replaceSearchMatch(match, replacement);
                          };
                    inputs.onReplaceAll = [this](const QList<BookSearchMatch> &matches,
                                              const QString &replacement) {
                        return replaceAllSearchMatches(matches, replacement);
                    };
                }
                m_searchInspector = new BookSearchInspector(std::move(inputs));
                return m_searchInspector;
            },
            .opened =
                [this] {
                    if (m_searchInspector)
                        m_searchInspector->requestFocus();
                } });
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F) }) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &WorkspaceScreen::openSearch);
    }

    if (m_state->bookSession()) {
        connect(m_state->bookSession(), &BookSession::changed, this,
            &WorkspaceScreen::followOpenEditor);
        m_state->deferUntilShown([this] { initializeBookSearch(); });
    } else if (m_state->sampleSession()) {
        // The sample is searched alone, from the start.
        m_lastIndexedRevision = m_state->sampleSession()->documentRevision();
        m_state->searchController()->initialize([sample = m_state->sampleSession()->document()] {
            return QtFuture::makeReadyFuture(QList<MorvaneDocument> { sample });
        });
    }
    followOpenEditor();
}

void WorkspaceScreen::disposeSearch()
{
    m_openEditorQuiet.stop();
    for (const QMetaObject::Connection &connection : std::as_const(m_followedEditorConnections))
        disconnect(connection);
    m_followedEditor.clear();
}

void WorkspaceScreen::initializeBookSearch()
{
    if (!m_state->bookSession() || !m_state->searchController())
        return;
    QPointer<BookSession> book(m_state->bookSession());
    ProjectRepository *repository = m_state->inputs().repository;
    m_state->searchController()
        ->initialize([this, book, repository]() -> QFuture<QList<MorvaneDocument>> {
            if (!book)
                return QtFuture::makeReadyFuture(QList<MorvaneDocument>());
            return loadChapterDocuments(*book, *repository, this)
                .then([](const ChapterDocuments &chapters) {
                    QList<MorvaneDocument> documents;
                    for (const auto &[id, document] : chapters.documents)
                        documents.append(document);
                    return documents;
                });
        })
        .then(this, [this] { syncBookSearch(); });
}

// The editor of the open chapter is listened to, whichever it is now.
void WorkspaceScreen::followOpenEditor()
{
    DocumentEditorController *editor = m_state->bookSession()
        ? static_cast<DocumentEditorController *>(m_state->bookSession()->documentController())
        : m_state->sampleSession();
    if (editor != m_followedEditor) {
        for (const QMetaObject::Connection &connection : std::as_const(m_followedEditorConnections))
            disconnect(connection);
        m_followedEditorConnections.clear();
        m_followedEditor = editor;
        m_openChapterRestructured = true;
        if (editor) {
            m_followedEditorConnections.append(connect(editor, &DocumentEditorController::changed,
                this, &WorkspaceScreen::onOpenEditorChanged));
            if (auto *controller = qobject_cast<MorvaneEditorController *>(editor)) {
                m_followedEditorConnections.append(
                    connect(controller, &MorvaneEditorController::lastChangedBlockIdChanged, this,
                        &WorkspaceScreen::onOpenBlockChanged));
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
void WorkspaceScreen::onOpenBlockChanged(const QString &blockId)
{
    auto *controller = qobject_cast<MorvaneEditorController *>(m_followedEditor.data());
    if (blockId.isEmpty() || !controller || !m_state->bookSession() || !m_state->searchController())
        return;
    const qsizetype index = controller->indexOfBlock(blockId);
    if (index < 0 || !indexFollowsOpenEditor()) {
        m_openChapterRestructured = true;
        return;
    }
    // A block typed empty, or typed into from empty, leaves or takes a place in the index.
    if (!m_state->searchController()->replaceBlockText(
            m_lastIndexedChapterId, blockId, controller->blockAt(index).text()))
        onOpenBlocksMoved({}, { blockId });
}

// Enter, a join, a paste of paragraphs, an undo of any of them: the blocks they took out leave
// the index and those they put in take their places, read from the editor; the rest of the
// chapter is not read.
void WorkspaceScreen::onOpenBlocksMoved(const QStringList &takenOut, const QStringList &putIn)
{
    auto *controller = qobject_cast<MorvaneEditorController *>(m_followedEditor.data());
    if (!controller || !m_state->bookSession() || !m_state->searchController()
        || m_openChapterRestructured)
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
    if (!m_state->searchController()->replaceBlocks(m_lastIndexedChapterId, gone, blocks, previous))
        m_openChapterRestructured = true;
}

// The index holds the open chapter as this editor had it, so that an edit of the editor can be
// passed on alone.
bool WorkspaceScreen::indexFollowsOpenEditor() const
{
    return m_followedEditor == m_lastIndexedEditor
        && m_state->bookSession()->openChapterId() == m_lastIndexedChapterId;
}

void WorkspaceScreen::onOpenEditorChanged()
{
    // What waits for the typing to pause (the statistics, the index when an edit could not be
    // passed on alone) takes a burst of changes (a replace-all, a long undo) once.
    m_openEditorQuiet.start();
}

void WorkspaceScreen::syncWithOpenEditor()
{
    m_openEditorQuiet.stop();
    syncBookSearch();
    syncStatisticsChapter();
    syncMentionsOutline();
}

// The mentions follow the open chapter by themselves; a chapter that came, went or moved makes
// them read the book again.
void WorkspaceScreen::syncMentionsOutline()
{
    if (!m_state->bookSession() || !m_state->charactersService())
        return;
    QStringList chapterIds;
    for (const ChapterRef &chapter : m_state->bookSession()->outline().chapters())
        chapterIds.append(chapter.id());
    if (chapterIds == m_mentionsOutline)
        return;
    const bool first = m_mentionsOutline.isEmpty();
    m_mentionsOutline = chapterIds;
    if (!first)
        m_state->charactersService()->bookChanged();
}

void WorkspaceScreen::syncBookSearch()
{
    if (!m_state->searchController() || !m_followedEditor)
        return;
    if (!m_state->bookSession()) {
        const qint64 revision = m_followedEditor->documentRevision();
        if (revision == m_lastIndexedRevision)
            return;
        m_lastIndexedRevision = revision;
        m_state->searchController()->replaceChapter(m_followedEditor->document());
        return;
    }
    m_state->searchController()->syncOutline(m_state->bookSession()->outline().chapters());
    // A new editor may start again from the revision the last one had reached. Edits passed on
    // block by block are in the index already.
    const QString &open = m_state->bookSession()->openChapterId();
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
    m_state->searchController()->replaceChapter(m_followedEditor->document());
}

void WorkspaceScreen::takeWrittenChapter(const MorvaneDocument &chapter, bool replacesEditorText)
{
    // The open chapter's own saves carry text its editor has already passed on, or older.
    if (!replacesEditorText && m_state->bookSession()
        && chapter.id() == m_state->bookSession()->openChapterId())
        return;
    if (m_state->searchController())
        m_state->searchController()->replaceChapter(chapter);
    if (m_state->statisticsSources())
        m_state->statisticsSources()->replaceDocument(chapter);
    if (m_state->charactersService())
        m_state->charactersService()->bookChanged();
}

void WorkspaceScreen::openSearch()
{
    openSection(kSearch);
    afterNextFrame(this, [this] {
        if (m_searchInspector && m_openSection == kSearch)
            m_searchInspector->requestFocus();
    });
}

QFuture<bool> WorkspaceScreen::revealInEditor(
    QString chapterId, QString blockId, int start, int end)
{
    if (!m_state->bookSession()) {
        const bool sample
            = m_state->sampleSession() && m_state->sampleSession()->document().id() == chapterId;
        co_return sample && m_state->sampleSession()->selectTextRange(blockId, start, end);
    }
    const bool shown
        = co_await awaitOn(this, m_state->pagination().revealBlock(chapterId, blockId));
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    co_return shown &&controller && controller->selectTextRange(blockId, start, end);
}

QFuture<bool> WorkspaceScreen::replaceSearchMatch(BookSearchMatch match, QString replacement)
{
    if (!m_state->bookSession())
        co_return false;
    const bool open
        = co_await awaitOn(this, m_state->pagination().ensureChapterOpen(match.chapterId));
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    const bool replaced
        = open && controller && morvane::replaceSearchMatch(*controller, match, replacement);
    // The list may be a moment behind the text: the author hears why nothing happened.
    if (!replaced) {
        const std::optional<QString> refusal
            = open ? std::nullopt : m_state->bookSession()->lastError();
        showMorvaneToast(this,
            QStringLiteral("Не удалось заменить: ") + refusal.value_or(kChangedSinceSearch + u'.'));
    }
    co_return replaced;
}

QFuture<int> WorkspaceScreen::replaceAllSearchMatches(
    QList<BookSearchMatch> matches, QString replacement)
{
    if (!m_state->bookSession() || matches.isEmpty())
        co_return 0;
    QPointer<BookSession> book(m_state->bookSession());
    WorkspacePagination *pagination = &m_state->pagination();
    OpenChapterForReplace open
        = [this, book, pagination](const QString &chapterId) -> QFuture<MorvaneEditorController *> {
        return pagination->ensureChapterOpen(chapterId).then(
            this, [book](bool opened) -> MorvaneEditorController * {
                return opened && book ? book->documentController() : nullptr;
            });
    };
    const int replaced = co_await awaitOn(this,
        morvane::replaceAllSearchMatches(this, std::move(open), matches, std::move(replacement)));
    const qsizetype skipped = matches.size() - replaced;
    if (replaced > 0 && skipped == 0)
        showMorvaneToast(this, searchReplacementNotice(replaced));
    else if (skipped > 0)
        showMorvaneToast(this,
            searchReplacementNotice(replaced) + QStringLiteral(" Пропущено: ")
                + QString::number(skipped) + QStringLiteral(" — ") + kChangedSinceSearch + u'.');
    co_return replaced;
}

} // namespace morvane
