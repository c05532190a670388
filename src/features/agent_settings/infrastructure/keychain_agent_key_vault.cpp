#include "features/agent_settings/infrastructure/keychain_agent_key_vault.h"

#include "core/base/background.h"
#include "core/base/log.h"
#include "core/base/worker_pools.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace morvane {
namespace {

// How often a job still waiting for the service looks whether the program is ending.
constexpr int kClosingCheckMs = 100;

// The keyring's own worker: one job at a time, in the order they were asked for, so that an older
// key never lands last. Never the window thread: where no session bus answers, the secret-service
// library starts one (a process it waits for), and the service itself may hold a write until the
// author answers its prompt.
QThreadPool *keyringPool()
{
    static WorkerPool pool(1);
    return &pool;
}

// `failed` says what did not happen, its verb agreeing with its noun ("запись не удалась").
void logUnanswered(const char *failed, QKeychain::Job *job)
{
    // The error text of the service never holds the secret itself.
    qCInfo(lcAgent).noquote() << "Хранилище паролей:" << failed << job->errorString();
}

// Starts `job` on the calling worker and turns that worker's own event loop, which the job's
// answer comes through, until it has answered; then gives what `answer` makes of it. A program
// that ends meanwhile does not wait for the service: the job is left to the process's end, since
// its answer may still come, and `unanswered` is given.
template <typename T, typename Answer>
T finishJob(std::unique_ptr<QKeychain::Job> job, Answer answer, T unanswered)
{
    QEventLoop loop;
    std::optional<T> result;
    job->setAutoDelete(false);
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        result = answer(done);
        loop.quit();
    });
    QTimer closing;
    closing.setInterval(kClosingCheckMs);
    QObject::connect(&closing, &QTimer::timeout, &loop, [&loop] {
        if (workersClosing())
            loop.quit();
    });
    closing.start();
    job->start();
    loop.exec();
    if (!result) {
        job.release();
        return unanswered;
    }
    return *result;
}

} // namespace

KeychainAgentKeyVault::KeychainAgentKeyVault(QString service, QString entry)
    : m_service(std::move(service))
    , m_entry(std::move(entry))
{ }

QFuture<std::optional<QString>> KeychainAgentKeyVault::read()
{
    return runWorkerOn(keyringPool(), QStringLiteral("morvane-keyring"),
        [service = m_service, entry = m_entry]() -> std::optional<QString> {
            auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
            job->setKey(entry);
            return finishJob<std::optional<QString>>(
                std::move(job),
                [](QKeychain::Job *done) -> std::optional<QString> {
                    if (done->error() == QKeychain::NoError)
                        return static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
                    if (done->error() == QKeychain::EntryNotFound)
                        return QString();
                    logUnanswered("чтение не удалось:", done);
                    return std::nullopt;
                },
                std::nullopt);
        });
}

QFuture<bool> KeychainAgentKeyVault::write(const QString &key)
{
    return runWorkerOn(keyringPool(), QStringLiteral("morvane-keyring"),
        [service = m_service, entry = m_entry, key] {
            if (key.isEmpty()) {
                auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
                job->setKey(entry);
                return finishJob<bool>(
                    std::move(job),
                    [](QKeychain::Job *done) {
                        if (done->error() == QKeychain::NoError
                            || done->error() == QKeychain::EntryNotFound)
                            return true;
                        logUnanswered("удаление не удалось:", done);
                        return false;
                    },
                    false);
            }
            auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
            job->setKey(entry);
            job->setTextData(key);
            return finishJob<bool>(
                std::move(job),
                [](QKeychain::Job *done) {
                    if (done->error() == QKeychain::NoError)
                        return true;
                    logUnanswered("запись не удалась:", done);
                    return false;
                },
                false);
        });
}

} // namespace morvane
