// A real project in a temporary folder for tests above the repository: chapters with short ids
// ("c1", "c2", …, the first one the entry chapter), fixed in the history, and its repository.
#pragma once

#include "features/project/domain/project_session.h"
#include "features/project/infrastructure/local_project_repository.h"

#include <QFuture>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <type_traits>

namespace morvane::test {

// A chapter of one paragraph "<id>-b1".
MorvaneDocument oneParagraphChapter(const QString &id, const QString &title, const QString &text);

class ProjectBookFixture
{
public:
    // Chapters c1 … c<chapterCount>, titled "Глава c1" …, with the text "Текст c1" ….
    explicit ProjectBookFixture(int chapterCount = 3);
    // The chapters given, in this order, the first one the entry chapter.
    explicit ProjectBookFixture(const QList<MorvaneDocument> &chapters);
    ~ProjectBookFixture();

    const ProjectSession &session() const { return *m_session; }
    LocalProjectRepository &repository() const { return *m_repository; }
    // The chapter as the working folder holds it.
    MorvaneDocument storedChapter(const QString &id) const;
    QStringList storedOrder() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<LocalProjectRepository> m_repository;
    std::optional<ProjectSession> m_session;
};

// The future's result once its completion came through the event loop, however long that takes;
// its failure is thrown.
template <typename T> T resultOf(QFuture<T> future)
{
    while (!future.isFinished())
        QTest::qWait(1);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

} // namespace morvane::test
