#include "features/agent_settings/infrastructure/keychain_agent_key_vault.h"

#include "core/base/log.h"

#include <QPromise>

#include <qt6keychain/keychain.h>

#include <memory>

namespace morvane {
namespace {

template <typename T> QFuture<T> settleOnFinish(QKeychain::Job *job, std::function<T(QKeychain::Job *)> result)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, result](QKeychain::Job *done) {
        promise->addResult(result(done));
        promise->finish();
    });
    job->start();
    return promise->future();
}

// `failed` says what did not happen, its verb agreeing with its noun ("запись не удалась").
void logUnanswered(const char *failed, QKeychain::Job *job)
{
    // The error text of the service never holds the secret itself.
    qCInfo(lcAgent).noquote() << "Хранилище паролей:" << failed << job->errorString();
}

} // namespace

KeychainAgentKeyVault::KeychainAgentKeyVault(QString service, QString entry)
    : m_service(std::move(service))
    , m_entry(std::move(entry))
{ }

QFuture<std::optional<QString>> KeychainAgentKeyVault::read()
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_entry);
    return settleOnFinish<std::optional<QString>>(job, [](QKeychain::Job *done) -> std::optional<QString> {
        if (done->error() == QKeychain::NoError)
            return static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
        if (done->error() == QKeychain::EntryNotFound)
            return QString();
        logUnanswered("чтение не удалось:", done);
        return std::nullopt;
    });
}

QFuture<bool> KeychainAgentKeyVault::write(const QString &key)
{
    if (key.isEmpty()) {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(m_entry);
        return settleOnFinish<bool>(job, [](QKeychain::Job *done) {
            if (done->error() == QKeychain::NoError || done->error() == QKeychain::EntryNotFound)
                return true;
            logUnanswered("удаление не удалось:", done);
            return false;
        });
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_entry);
    job->setTextData(key);
    return settleOnFinish<bool>(job, [](QKeychain::Job *done) {
        if (done->error() == QKeychain::NoError)
            return true;
        logUnanswered("запись не удалась:", done);
        return false;
    });
}

} // namespace morvane
