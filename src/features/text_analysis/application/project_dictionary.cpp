#include "features/text_analysis/application/project_dictionary.h"

#include "core/base/log.h"
#include "core/text/russian_word_forms.h"
#include "core/text/white_space.h"

namespace morvane {
namespace {

QString messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MorvaneException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

template <typename T, typename Error> QFuture<T> failedFuture(const Error &error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

} // namespace

ProjectDictionary::ProjectDictionary(
    std::unique_ptr<ProjectDictionaryStore> store, PersistHook onPersisted, QObject *parent)
    : KnownWords(parent)
    , m_store(std::move(store))
    , m_onPersisted(std::move(onPersisted))
{ }

// Pending continuations carry this object as their context, so Qt drops them with it; the
// unfinished promises end as cancelled.
ProjectDictionary::~ProjectDictionary() = default;

void ProjectDictionary::accept(const QString &word)
{
    m_accepted.insert(word.toLower());
    for (const QString &form : approximateRussianNameForms(word))
        m_accepted.insert(form);
}

void ProjectDictionary::rebuildAccepted()
{
    m_accepted.clear();
    for (const QString &word : std::as_const(m_words))
        accept(word);
}

QFuture<void> ProjectDictionary::load()
{
    if (m_state != State::read)
        m_state = State::reading;
    return m_store->load().then(this, [this](QFuture<QStringList> loaded) {
        QStringList stored;
        try {
            stored = loaded.result();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            m_state = State::unreadable;
            m_readFailure = messageOf(failure);
            qCWarning(lcSpell).noquote() << "Словарь проекта не прочитан: " + m_readFailure;
            m_addedBeforeRead.clear();
            settle(std::exchange(m_waitingForSave, {}), failure);
            std::rethrow_exception(failure);
        }
        takeReadWords(stored);
    });
}

void ProjectDictionary::takeReadWords(const QStringList &stored)
{
    QStringList words;
    for (const QString &word : stored) {
        const QString trimmed = trimWhiteSpace(word).toString();
        if (!trimmed.isEmpty())
            words.append(trimmed);
    }
    const QStringList addedEarly = std::exchange(m_addedBeforeRead, {});
    m_words = words;
    rebuildAccepted();
    // Words the author added while the list was still being read go after the stored ones.
    for (const QString &word : addedEarly) {
        if (!m_accepted.contains(word.toLower())) {
            m_words.append(word);
            accept(word);
        }
    }
    m_state = State::read;
    emit changed();
    if (!m_waitingForSave.isEmpty() && !m_saving)
        startSave();
}

QFuture<bool> ProjectDictionary::add(const QString &word)
{
    const QString trimmed = trimWhiteSpace(word).toString();
    if (trimmed.isEmpty() || m_accepted.contains(trimmed.toLower()))
        return QtFuture::makeReadyFuture(false);
    m_words.append(trimmed);
    accept(trimmed);
    emit changed();

    if (m_state == State::unreadable) {
        return failedFuture<bool>(ProjectDictionaryException(
            QStringLiteral("Слово «%1» не сохранено в словарь проекта: %2")
                .arg(trimmed, m_readFailure)));
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> result = promise->future();
    m_waitingForSave.append(promise);
    if (m_state != State::read)
        m_addedBeforeRead.append(trimmed);
    else if (!m_saving)
        startSave();
    return result;
}

// One write at a time, each of the whole list as it stands when the write starts, so that an
// older list never lands after a newer one.
void ProjectDictionary::startSave()
{
    m_saving = true;
    const Waiters waiters = std::exchange(m_waitingForSave, {});
    m_store->save(m_words).then(this, [this, waiters](QFuture<void> saved) {
        m_saving = false;
        try {
            saved.waitForFinished();
            finishSave(waiters);
        } catch (...) {
            qCWarning(lcSpell).noquote()
                << "Словарь проекта не сохранён: " + messageOf(std::current_exception());
            settle(waiters, std::current_exception());
        }
        if (!m_waitingForSave.isEmpty())
            startSave();
    });
}

void ProjectDictionary::finishSave(const Waiters &waiters)
{
    if (!m_onPersisted) {
        settle(waiters, nullptr);
        return;
    }
    QFuture<void> persisted = m_onPersisted();
    if (persisted.isCanceled()) { // a hook with nothing to wait for
        settle(waiters, nullptr);
        return;
    }
    persisted.then(this, [waiters](QFuture<void> done) {
        try {
            done.waitForFinished();
            settle(waiters, nullptr);
        } catch (...) {
            settle(waiters, std::current_exception());
        }
    });
}

void ProjectDictionary::settle(const Waiters &waiters, std::exception_ptr failure)
{
    for (const std::shared_ptr<QPromise<bool>> &promise : waiters) {
        if (failure)
            promise->setException(failure);
        else
            promise->addResult(true);
        promise->finish();
    }
}

} // namespace morvane
