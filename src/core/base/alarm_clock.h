// The time a wait of the program's keeps (the autosave's delay, the refresh of the working changes,
// the pause before the characters' mentions are counted again, a model's silence): a clock that
// never goes back and one alarm on it. The program's runs on the steady clock and a precise timer;
// a test moves its own by hand, so that waits of seconds are played out at once, in order, however
// busy the machine.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace morvane {

class AlarmClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::chrono::milliseconds now() const = 0;
    // Sets the one alarm for `at`, replacing one already set; `alarm` comes once, at `at` or as
    // soon after as the event loop runs.
    virtual void setAlarm(std::chrono::milliseconds at) = 0;
    virtual void clearAlarm() = 0;
    virtual bool isAlarmSet() const = 0;

signals:
    void alarm();
};

class SteadyAlarmClock final : public AlarmClock
{
    Q_OBJECT

public:
    explicit SteadyAlarmClock(QObject *parent = nullptr);

    std::chrono::milliseconds now() const override;
    void setAlarm(std::chrono::milliseconds at) override;
    void clearAlarm() override;
    bool isAlarmSet() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace morvane
