#include "features/ai/infrastructure/book_session_structure_service.h"

#include "core/base/future_coroutine.h"
#include "core/text/russian_plural.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/workspace_messages.h"

namespace morvane {
namespace {

const QString kEmptyTitle = QStringLiteral("Название главы не может быть пустым.");

} // namespace

BookSessionStructureService::BookSessionStructureService(BookSession &session,
    std::function<std::optional<QString>()> shownChapter, QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_shownChapter(std::move(shownChapter))
{
}

BookStructureSnapshot BookSessionStructureService::snapshot() const
{
    BookStructureSnapshot snapshot;
    if (!m_session)
        return snapshot;
    for (const ChapterRef &chapter : m_session->outline().chapters())
        snapshot.chapters.append(BookStructureChapter { chapter.id(), chapter.title() });
    // What the agent is told is open is what the author sees.
    if (m_shownChapter)
        snapshot.openChapterId = m_shownChapter();
    else if (!m_session->openChapterId().isEmpty())
        snapshot.openChapterId = m_session->openChapterId();
    return snapshot;
}

BookStructureChange BookSessionStructureService::failed(std::optional<QString> message) const
{
    if (!message) {
        // The session says why it refused, also when another operation runs by then.
        if (m_session && m_session->lastError())
            message = *m_session->lastError();
        else
            message = QStringLiteral("Не удалось изменить структуру книги.");
    }
    return BookStructureChange::failed(*message, snapshot());
}

qsizetype BookSessionStructureService::indexOf(const QString &chapterId) const
{
    const QList<BookStructureChapter> chapters = snapshot().chapters;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters[i].id == chapterId)
            return i;
    }
    return -1;
}

QFuture<BookStructureChange> BookSessionStructureService::createChapter(std::optional<QString> title)
{
    if (title && title->trimmed().isEmpty())
        co_return failed(kEmptyTitle);
    if (!m_session)
        co_return failed();
    const std::optional<QString> id = co_await awaitOn(this, m_session->createChapter(title));
    if (!id)
        co_return failed();
    co_return BookStructureChange::applied(*id, snapshot());
}

QFuture<BookStructureChange> BookSessionStructureService::renameChapter(QString chapterId, QString title)
{
    if (indexOf(chapterId) < 0)
        co_return failed(workspace_messages::unknownChapter());
    if (title.trimmed().isEmpty())
        co_return failed(kEmptyTitle);
    const bool renamed = co_await awaitOn(this, m_session->renameChapter(chapterId, title));
    if (!renamed)
        co_return failed();
    co_return BookStructureChange::applied(chapterId, snapshot());
}

QFuture<BookStructureChange> BookSessionStructureService::moveChapter(QString chapterId, qint64 newIndex)
{
    const qsizetype index = indexOf(chapterId);
    if (index < 0)
        co_return failed(workspace_messages::unknownChapter());
    const qsizetype count = snapshot().chapters.size();
    if (newIndex < 0 || newIndex >= count)
        co_return failed(QStringLiteral("Индекс %1 вне структуры из %2.")
                             .arg(newIndex)
                             .arg(russianCount(count, QStringLiteral("главы"),
                                 QStringLiteral("глав"), QStringLiteral("глав"))));
    if (newIndex == index)
        co_return BookStructureChange::applied(chapterId, snapshot());
    const bool moved = co_await awaitOn(this, m_session->moveChapter(chapterId, int(newIndex)));
    if (!moved)
        co_return failed();
    co_return BookStructureChange::applied(chapterId, snapshot());
}

QFuture<BookStructureChange> BookSessionStructureService::deleteChapter(QString chapterId)
{
    if (indexOf(chapterId) < 0)
        co_return failed(workspace_messages::unknownChapter());
    if (snapshot().chapters.size() <= 1)
        co_return failed(QStringLiteral("Нельзя удалить единственную главу книги."));
    const bool deleted = co_await awaitOn(this, m_session->deleteChapter(chapterId));
    if (!deleted)
        co_return failed();
    co_return BookStructureChange::applied(chapterId, snapshot());
}

} // namespace morvane
