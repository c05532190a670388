// The statistics section of the side panel: the manuscript's size, its way to the manuscript goal,
// the writing pace over a chosen period, the balance of the chapters and the publishing measures.
// It counts nothing but what it shows: the numbers come from the book's chapters and history as
// the workspace keeps them, recounted whenever they or the chosen period change.
#pragma once

#include "core/model/morvane_document.h"
#include "features/history/domain/project_history.h"
#include "features/statistics/domain/manuscript_statistics.h"
#include "features/statistics/domain/manuscript_statistics_counter.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QScrollArea;
class QTimer;

namespace morvane {

class StatisticsController;
class StatisticsSources;

class StatisticsPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRecountInterval { 200 };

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
    // How many blocks the panel has counted: what its recounts cost.
    qsizetype blocksCounted() const { return m_counter.blocksCounted(); }

private:
    void scheduleRebuild();
    void rebuild();
    // The numbers written into the panel as it stands, without making it anew.
    void showNumbers(const ManuscriptStatistics &book);
    void setTileValue(const QString &key, const QString &label, const QString &value);

    Inputs m_inputs;
    // While the author types, only the blocks typed in are counted again.
    ManuscriptStatisticsCounter m_counter;
    StatisticsController *m_controller;
    QScrollArea *m_scroll;
    QTimer *m_rebuildTimer;
    QElapsedTimer m_lastRebuild;
    // What the panel was made for; while only the numbers change it is written into, not made.
    StatisticsPeriod m_shownPeriod = StatisticsPeriod::all;
    // The book was read when the panel was made: before, its counts are not known.
    bool m_shownRead = false;
    QDate m_shownDay;
    QList<ProjectHistoryEntry> m_shownEntries;
    QStringList m_shownChapters;
    ManuscriptStatistics m_shown;
    QList<QLabel *> m_chapterWords;
    QList<QWidget *> m_chapterShares;
};

} // namespace morvane
