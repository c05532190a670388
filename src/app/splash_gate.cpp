#include "app/splash_gate.h"

namespace morvane {

SplashGate::SplashGate(std::function<void()> reveal, int minimumMilliseconds, QObject *parent)
    : QObject(parent)
    , m_reveal(std::move(reveal))
{
    m_minimumTime.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the splash must stay the full time.
    m_minimumTime.setTimerType(Qt::PreciseTimer);
    m_minimumTime.setInterval(minimumMilliseconds);
    connect(&m_minimumTime, &QTimer::timeout, this, &SplashGate::revealWhenReady);
    m_minimumTime.start();
}

void SplashGate::preparationFinished()
{
    m_prepared = true;
    revealWhenReady();
}

void SplashGate::revealWhenReady()
{
    if (m_revealed || !m_prepared || m_minimumTime.isActive())
        return;
    m_revealed = true;
    m_reveal();
}

} // namespace morvane
