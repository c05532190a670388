// The statistics section of the open book's screen: the counts of the book (StatisticsSources),
// which the readings of the whole book keep in step with the text, and the panel that shows them.
// In the sample book they count the sample chapter.
#pragma once

#include "features/workspace/application/book_section.h"

namespace morvane {

class BookSectionContext;
class StatisticsSources;

class StatisticsSection : public BookSection
{
public:
    explicit StatisticsSection(BookSectionContext &book);

    StatisticsSources *sources() const { return m_sources; }

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    BookReadings readings() const override;

private:
    BookSectionContext &m_book;
    StatisticsSources *m_sources;
};

} // namespace morvane
