/*
 * Waits for a stretch without input, then hands freed memory back. A closed book and an ended work
 * start the same single-shot timer together with an application-wide event filter, and input seen
 * by the filter starts the timer afresh. When it fires, the filter comes off, the need for the
 * memory is checked and settled() reports the outcome.
 */
#include "app/idle_memory_give_back.h"

#include "core/base/delivered_to.h"
#include "core/base/memory_reuse.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace morvane {

IdleMemoryGiveBack::IdleMemoryGiveBack(
    std::function<bool()> nothingNeedsIt, std::chrono::milliseconds quiet, QObject *parent)
    : QObject(parent)
    , m_nothingNeedsIt(std::move(nothingNeedsIt))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quiet);
    connect(&m_quiet, &QTimer::timeout, this, &IdleMemoryGiveBack::quietLasted);
}

IdleMemoryGiveBack::~IdleMemoryGiveBack()
{
    stopWatching();
}

void IdleMemoryGiveBack::bookClosed()
{
    waitForQuiet();
}

void IdleMemoryGiveBack::workEnded()
{
    m_workEnded = true;
    waitForQuiet();
}

void IdleMemoryGiveBack::waitForQuiet()
{
    // Only while it waits does it look at the input: a book being typed in pays nothing for it.
    if (!m_watching) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
    m_quiet.start();
}

bool IdleMemoryGiveBack::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_quiet.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void IdleMemoryGiveBack::quietLasted()
{
    stopWatching();
    // The exchange clears the flag on either outcome. With the flag set, the callback is not even
    // asked, so an open book does not hold the memory back.
    if (!std::exchange(m_workEnded, false) && !m_nothingNeedsIt()) {
        emit settled(false);
        return;
    }
    deliveredTo(this, giveFreedMemoryBack()).andFinally([this] { emit settled(true); });
}

void IdleMemoryGiveBack::stopWatching()
{
    if (m_watching)
        QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
}

} // namespace morvane
