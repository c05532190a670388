// The agent's chapter operations over the book session: the checks and Russian messages before
// the session is asked, and the structure afterwards.
#pragma once

#include "features/ai/domain/book_structure.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace morvane {

class BookSession;

class BookSessionStructureService : public QObject, public BookStructureService
{
    Q_OBJECT

public:
    // `shownChapter` tells the chapter on the author's screen, which is not the session's open
    // one while a chapter that cannot be read is shown; none for the session's open chapter.
    explicit BookSessionStructureService(BookSession &session,
        std::function<std::optional<QString>()> shownChapter = {}, QObject *parent = nullptr);

    BookStructureSnapshot snapshot() const override;
    QFuture<BookStructureChange> createChapter(std::optional<QString> title) override;
    QFuture<BookStructureChange> renameChapter(QString chapterId, QString title) override;
    QFuture<BookStructureChange> moveChapter(QString chapterId, qint64 newIndex) override;
    QFuture<BookStructureChange> deleteChapter(QString chapterId) override;

private:
    BookStructureChange failed(std::optional<QString> message = std::nullopt) const;
    // The chapter's index in the outline, or -1.
    qsizetype indexOf(const QString &chapterId) const;

    QPointer<BookSession> m_session;
    std::function<std::optional<QString>()> m_shownChapter;
};

} // namespace morvane
