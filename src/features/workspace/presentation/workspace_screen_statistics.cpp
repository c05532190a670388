// The statistics section of the workspace, over the counts that BookReadingsSync keeps in step
// with the book.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_panel.h"
#include "features/workspace/application/book_session.h"

namespace morvane {

// The lambda runs again each time the content is made, so the sources and the open book are looked
// up at that moment rather than when the section is installed.
void WorkspaceScreen::createStatistics()
{
    installSection(QStringLiteral("statistics"),
        { .icon = QStringLiteral("statistics"),
            .label = QStringLiteral("Статистика"),
            .content = [this]() -> QWidget * {
                StatisticsPanel::Inputs inputs;
                inputs.sources = m_state->statisticsSources();
                // With no session, onOpenChapter stays empty.
                if (m_state->bookSession()) {
                    // The guarded pointer turns null when the session is destroyed, so a panel
                    // that outlives its book ignores the request instead of calling into freed
                    // memory.
                    QPointer<BookSession> book(m_state->bookSession());
                    inputs.onOpenChapter = [book](const QString &chapterId) {
                        if (book)
                            book->openChapter(chapterId);
                    };
                }
                return new StatisticsPanel(std::move(inputs));
            } });
}

} // namespace morvane
