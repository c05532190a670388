// An alarm clock whose time moves only when the test moves it.
#pragma once

#include "core/base/alarm_clock.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace morvane::test {

class ManualClock : public AlarmClock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void setAlarm(std::chrono::milliseconds at) override { m_alarm = at; }
    void clearAlarm() override { m_alarm.reset(); }
    bool isAlarmSet() const override { return m_alarm.has_value(); }
    std::optional<std::chrono::milliseconds> alarmAt() const { return m_alarm; }

    // Moves the time on, ringing the alarm on the way when it is due.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds end = m_now + by;
        while (m_alarm && *m_alarm <= end) {
            m_now = std::max(m_now, *m_alarm);
            m_alarm.reset();
            emit alarm();
        }
        m_now = end;
    }

private:
    std::chrono::milliseconds m_now { 0 };
    std::optional<std::chrono::milliseconds> m_alarm;
};

} // namespace morvane::test
