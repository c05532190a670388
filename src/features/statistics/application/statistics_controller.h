// The period the statistics panel shows the writing pace for; the panel rebuilds on its change.
#pragma once

#include "features/statistics/domain/manuscript_statistics.h"

#include <QObject>

namespace morvane {

class StatisticsController : public QObject
{
    Q_OBJECT

public:
    explicit StatisticsController(QObject *parent = nullptr)
        : QObject(parent)
    { }

    StatisticsPeriod period() const { return m_period; }
    // Notifies only when the period changes.
    void selectPeriod(StatisticsPeriod period)
    {
        if (period == m_period)
            return;
        m_period = period;
        emit changed();
    }

signals:
    void changed();

private:
    StatisticsPeriod m_period = StatisticsPeriod::all;
};

} // namespace morvane
