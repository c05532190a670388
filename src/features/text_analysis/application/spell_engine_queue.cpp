#include "features/text_analysis/application/spell_engine_queue.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"

namespace morvane {
namespace {

const QString kWorkerName = QStringLiteral("morvane-spell-check");

} // namespace

namespace {

std::shared_ptr<SpellEngine> disposingWhenReleased(std::shared_ptr<SpellEngine> engine)
{
    SpellEngine *open = engine.get();
    return std::shared_ptr<SpellEngine>(
        open, [holder = std::move(engine)](SpellEngine *released) { released->dispose(); });
}

} // namespace

SpellEngineQueue::SpellEngineQueue(std::shared_ptr<SpellEngine> engine, QObject *parent)
    : QObject(parent)
    , m_engine(disposingWhenReleased(std::move(engine)))
{ }

SpellEngineQueue::~SpellEngineQueue() = default;

void SpellEngineQueue::post(Job job, Delivery onFailure)
{
    m_waiting.push_back({ std::move(job), std::move(onFailure) });
    if (!m_running)
        startNext();
}

void SpellEngineQueue::startNext()
{
    if (m_waiting.empty())
        return;
    Posted posted = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_running = true;
    deliveredTo(this, runWorker(kWorkerName, [engine = m_engine, job = std::move(posted.job)] {
        return job(*engine);
    })).andThen([this, onFailure = std::move(posted.onFailure)](QFuture<Delivery> done) {
        // A job that ended before it was handed over here would be delivered at once, inside
        // post(): deliveries go through the event loop, so a chain of jobs never recurses and
        // the caller of post() never sees its delivery run.
        QMetaObject::invokeMethod(
            this, [this, onFailure, done] { deliver(done, onFailure); }, Qt::QueuedConnection);
    });
}

void SpellEngineQueue::deliver(QFuture<Delivery> done, const Delivery &onFailure)
{
    m_running = false;
    Delivery delivery = onFailure;
    try {
        delivery = done.result();
    } catch (const std::exception &error) {
        qCWarning(lcSpell) << "spell check failed:" << error.what();
    } catch (...) {
        qCWarning(lcSpell) << "spell check failed";
    }
    // The delivery may post further jobs; this one no longer counts as running.
    if (delivery)
        delivery();
    startNext();
}

} // namespace morvane
