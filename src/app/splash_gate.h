// Holds the splash until both the start-up preparation has finished and the minimum splash time
// has passed, then reveals the application once.
#pragma once

#include "app/morvane_splash_screen.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace morvane {

class SplashGate : public QObject
{
    Q_OBJECT

public:
    // The minimum time starts counting now.
    explicit SplashGate(std::function<void()> reveal,
        int minimumMilliseconds = kMinimumSplashMilliseconds, QObject *parent = nullptr);

    void preparationFinished();
    bool isRevealed() const { return m_revealed; }
    bool isMinimumTimeRunning() const { return m_minimumTime.isActive(); }

private:
    void revealWhenReady();

    std::function<void()> m_reveal;
    QTimer m_minimumTime;
    bool m_prepared = false;
    bool m_revealed = false;
};

} // namespace morvane
