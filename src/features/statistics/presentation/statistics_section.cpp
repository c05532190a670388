/*
 * Registers the book's statistics sources with its services and hands that same object to both the
 * readings and the panel. The registry takes the unique_ptr, so the section keeps only a plain
 * pointer and never deletes it. The panel is made without a parent and borrows the sources, which
 * must outlive it.
 */
#include "features/statistics/presentation/statistics_section.h"

#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_panel.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>

namespace morvane {

StatisticsSection::StatisticsSection(BookSectionContext &book)
    : m_book(book)
    , m_sources(
          book.services().add(QStringLiteral("statistics"), std::make_unique<StatisticsSources>()))
{ }

std::optional<BookSection::Panel> StatisticsSection::panel() const
{
    return Panel { .id = QStringLiteral("statistics"),
        .icon = QStringLiteral("statistics"),
        .label = QStringLiteral("Статистика"),
        .railPlace = 60 };
}

BookReadings StatisticsSection::readings() const
{
    return { .statistics = m_sources };
}

QWidget *StatisticsSection::makePanelContent()
{
    StatisticsPanel::Inputs inputs;
    inputs.sources = m_sources;
    if (BookSession *session = m_book.bookSession()) {
        // The click handler may outlive the session; QPointer turns null once the session is
        // destroyed, and a later click does nothing.
        QPointer<BookSession> book(session);
        inputs.onOpenChapter = [book](const QString &chapterId) {
            if (book)
                book->openChapter(chapterId);
        };
    }
    return new StatisticsPanel(std::move(inputs));
}

} // namespace morvane
