// The statistics of the workspace: the book's chapters (the open one as it is being edited) and
// its history kept for the statistics section, and the section itself.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "features/history/application/project_history_service.h"
#include "features/project/domain/book_outline.h"
#include "features/project/domain/chapter_ref.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_panel.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/rich_editor_session.h"

namespace morvane {

void WorkspaceScreen::createStatistics()
{
    // The sample book counts its one chapter.
    if (m_state->sampleSession()) {
        m_statisticsRevision = m_state->sampleSession()->documentRevision();
        m_statisticsEditor = m_state->sampleSession();
    }
    installSection(QStringLiteral("statistics"),
        { .icon = QStringLiteral("statistics"),
            .label = QStringLiteral("Статистика"),
            .content = [this]() -> QWidget * {
                StatisticsPanel::Inputs inputs;
                inputs.sources = m_state->statisticsSources();
                if (m_state->bookSession()) {
                    QPointer<BookSession> book(m_state->bookSession());
                    inputs.onOpenChapter = [book](const QString &chapterId) {
                        if (book)
                            book->openChapter(chapterId);
                    };
                }
                return new StatisticsPanel(std::move(inputs));
            } });
}

void WorkspaceScreen::disposeStatistics()
{
    m_statisticsEditor.clear();
}

// Once, when the book opens; a history that cannot be read leaves the pace empty.
void WorkspaceScreen::loadStatisticsHistory()
{
    std::unique_ptr<ProjectHistoryService> history = m_state->historyService();
    if (!history || !m_state->statisticsSources())
        return;
    history->load().then(this, [this](QFuture<QList<ProjectHistoryEntry>> loaded) {
        try {
            m_state->statisticsSources()->setEntries(loaded.result());
        } catch (...) { }
    });
}

void WorkspaceScreen::setStatisticsDocuments(const ChapterDocuments &chapters)
{
    if (!m_state->statisticsSources())
        return;
    QList<MorvaneDocument> documents;
    for (const auto &[id, document] : chapters.documents)
        documents.append(document);
    m_state->statisticsSources()->setDocuments(std::move(documents));
    m_bookCounted = true;
    if (m_followedEditor)
        m_statisticsRevision = m_followedEditor->documentRevision();
    m_statisticsEditor = m_followedEditor;
}

// The open chapter's entry follows its text; the list is not told of moves of the caret. The
// chapters counted follow the outline: a chapter created or imported counts from its first
// showing, a deleted one no longer counts.
void WorkspaceScreen::syncStatisticsChapter()
{
    if (!m_state->statisticsSources())
        return;
    // Before the book's chapters are counted its outline is not read either (it holds the entry
    // chapter alone), and the chapters counted then would be cut to it.
    if (m_state->bookSession() && m_bookCounted) {
        QStringList chapterIds;
        for (const ChapterRef &chapter : m_state->bookSession()->outline().chapters())
            chapterIds.append(chapter.id());
        m_state->statisticsSources()->followOutline(chapterIds);
    }
    if (!m_followedEditor)
        return;
    const qint64 revision = m_followedEditor->documentRevision();
    if (m_followedEditor == m_statisticsEditor && revision == m_statisticsRevision)
        return;
    m_statisticsEditor = m_followedEditor;
    m_statisticsRevision = revision;
    m_state->statisticsSources()->replaceDocument(m_followedEditor->document());
}

} // namespace morvane
