#include "features/edits/application/book_edits.h"

#include "core/base/background.h"
#include "core/base/log.h"

#include <QPromise>

namespace morvane {
namespace {

QFuture<void> failed(const QString &message)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(WorkerFailure(std::make_exception_ptr(EditsStoreException(message))));
    promise.finish();
    return promise.future();
}

} // namespace

BookEdits::BookEdits(WorkspaceEditsStore store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{ }

QFuture<void> BookEdits::load()
{
    return m_store.load().then(this, [this](QFuture<QList<BookEdit>> read) {
        if (m_disposed)
            return;
        try {
            m_edits = read.result();
            m_loadError.reset();
            m_loaded = true;
        } catch (const MorvaneException &error) {
            m_loadError = error.message();
            qCWarning(lcHistory).noquote() << "Предложенные правки не загружены: "
                                           << error.message();
        }
        emit changed();
    });
}

std::optional<BookEdit> BookEdits::byId(const QString &id) const
{
    for (const BookEdit &edit : m_edits) {
        if (edit.id() == id)
            return edit;
    }
    return std::nullopt;
}

QFuture<void> BookEdits::add(const BookEdit &edit)
{
    QList<BookEdit> edits = m_edits;
    edits.append(edit);
    return install(std::move(edits));
}

QFuture<void> BookEdits::remove(const QString &id)
{
    QList<BookEdit> edits;
    for (const BookEdit &edit : std::as_const(m_edits)) {
        if (edit.id() != id)
            edits.append(edit);
    }
    return install(std::move(edits));
}

QFuture<void> BookEdits::install(QList<BookEdit> edits)
{
    if (m_disposed)
        return failed(QStringLiteral("Правки книги уже закрыты."));
    m_edits = std::move(edits);
    emit changed();
    if (!m_loaded) {
        // Writing now would replace proposals the file may still hold with this list alone.
        return failed(m_loadError
                ? *m_loadError + QStringLiteral(" Изменения правок не сохранены в файл.")
                : QStringLiteral("Файл предложенных правок ещё не прочитан; изменения не "
                                 "сохранены в файл."));
    }
    return m_store.save(m_edits);
}

void BookEdits::dispose()
{
    m_disposed = true;
    blockSignals(true);
}

} // namespace morvane
