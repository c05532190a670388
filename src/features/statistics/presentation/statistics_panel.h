// The statistics section of the side panel: the manuscript's size, its way to the manuscript goal,
// the writing pace over a chosen period, the balance of the chapters and the publishing measures.
// It counts nothing but what it shows: the numbers come from the book's chapters and history as
// the workspace keeps them, recounted whenever they or the chosen period change.
#pragma once

#include "core/model/morvane_document.h"
#include "features/statistics/domain/manuscript_statistics.h"

#include <QDate>
#include <QHash>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace morvane {

class StatisticsController;
class StatisticsSources;

class StatisticsPanel : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        // Must outlive the panel.
        StatisticsSources *sources = nullptr;
        // A click on a chapter of "Баланс структуры"; none leaves the rows inert.
        std::function<void(const QString &chapterId)> onOpenChapter;
        // The local date the periods end at; today's when none.
        std::function<QDate()> today;
    };

    explicit StatisticsPanel(Inputs inputs, QWidget *parent = nullptr);
    ~StatisticsPanel() override;

    // The period of the pace section; it starts at the whole book each time the panel is made.
    StatisticsController &controller() const { return *m_controller; }

private:
    void scheduleRebuild();
    void rebuild();
    // The book counted again, each chapter only when its text changed since the last count.
    ManuscriptStatistics count(const QList<MorvaneDocument> &documents);

    struct CountedChapter
    {
        MorvaneDocument document;
        ChapterStatistics statistics;
    };

    Inputs m_inputs;
    QHash<QString, CountedChapter> m_counted;
    StatisticsController *m_controller;
    QScrollArea *m_scroll;
    bool m_rebuildScheduled = false;
};

} // namespace morvane
