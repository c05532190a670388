#include "features/text_analysis/application/project_dictionary.h"

#include "core/base/delivered_to.h"
#include "core/text/russian_word_forms.h"
#include "core/text/white_space.h"
#include "features/text_analysis/domain/spelling_form.h"

#include <QPromise>

namespace morvane {
namespace {

// What the word is looked up as: the spelling form, in lower case.
QString lookupFormOf(const QString &word)
{
    return spellingFormOf(word).toLower();
}

bool knownIn(const QStringList &words, const QString &lookupForm)
{
    for (const QString &word : words) {
        if (lookupFormOf(word) == lookupForm
            || approximateRussianNameForms(spellingFormOf(word)).contains(lookupForm))
            return true;
    }
    return false;
}

void settle(QPromise<bool> &result, std::exception_ptr failure)
{
    if (failure)
        result.setException(failure);
    else
        result.addResult(true);
    result.finish();
}

} // namespace

ProjectDictionary::ProjectDictionary(
    std::unique_ptr<ProjectDictionaryStore> store, PersistHook onPersisted, QObject *parent)
    : KnownWords(parent)
    , m_store(std::move(store))
    , m_onPersisted(std::move(onPersisted))
{
    connect(&m_store->store(), &ProjectFileStore::loaded, this, [this] {
        rebuildAccepted();
        emit changed();
    });
}

// Pending continuations carry this object or the store as their context, so Qt drops them with
// it; the unfinished promises end as cancelled.
ProjectDictionary::~ProjectDictionary() = default;

void ProjectDictionary::accept(const QString &word)
{
    const QString plain = spellingFormOf(word);
    m_accepted.insert(plain.toLower());
    for (const QString &form : approximateRussianNameForms(plain))
        m_accepted.insert(form);
}

void ProjectDictionary::rebuildAccepted()
{
    m_accepted.clear();
    for (const QString &word : m_store->value())
        accept(word);
}

QFuture<void> ProjectDictionary::load()
{
    return m_store->load();
}

QFuture<bool> ProjectDictionary::add(const QString &word)
{
    const QString trimmed = trimWhiteSpace(word).toString();
    const QString lower = lookupFormOf(trimmed);
    if (trimmed.isEmpty() || m_accepted.contains(lower))
        return QtFuture::makeReadyFuture(false);
    // Applied again to the stored list once it has been read, which may know the word already.
    QFuture<void> written = m_store->change([trimmed, lower](QStringList words) {
        if (!knownIn(words, lower))
            words.append(trimmed);
        return words;
    });
    accept(trimmed);
    emit changed();

    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    deliveredTo(this, written).andThen([this, result](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            settle(*result, std::current_exception());
            return;
        }
        QFuture<void> persisted = m_onPersisted ? m_onPersisted() : QFuture<void>();
        if (persisted.isCanceled()) { // a hook with nothing to wait for
            settle(*result, nullptr);
            return;
        }
        deliveredTo(this, persisted).andThen([result](QFuture<void> hook) {
            try {
                hook.waitForFinished();
                settle(*result, nullptr);
            } catch (...) {
                settle(*result, std::current_exception());
            }
        });
    });
    return result->future();
}

} // namespace morvane
