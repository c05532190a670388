// The one place a spell engine is used from once it is open: jobs run one after another on a
// background worker, never two at once (a checker is not safe for concurrent use), so that the
// UI thread never waits for the spelling library. Each job's delivery runs afterwards on the
// queue's thread, only while the queue lives. The engine is disposed when the last job holding
// it ends, or with the queue when none runs.
#pragma once

#include "features/text_analysis/domain/spell_engine.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace morvane {

class SpellEngineQueue : public QObject
{
    Q_OBJECT

public:
    // Runs on the queue's thread after its job; the job builds it from plain values.
    using Delivery = std::function<void()>;
    // Runs on the worker with the engine; an exception it lets out ends that job only and its
    // delivery is `onFailure` as given to post (nothing when none).
    using Job = std::function<Delivery(SpellEngine &)>;

    explicit SpellEngineQueue(std::shared_ptr<SpellEngine> engine, QObject *parent = nullptr);
    ~SpellEngineQueue() override;

    void post(Job job, Delivery onFailure = {});
    // Jobs posted and not yet delivered, the running one included.
    qsizetype pending() const { return m_waiting.size() + (m_running ? 1 : 0); }

private:
    struct Posted
    {
        Job job;
        Delivery onFailure;
    };
    void startNext();
    void deliver(QFuture<Delivery> done, const Delivery &onFailure);

    // Disposes the engine when the last holder lets go of it.
    std::shared_ptr<SpellEngine> m_engine;
    std::deque<Posted> m_waiting;
    bool m_running = false;
};

} // namespace morvane
