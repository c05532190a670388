/*
 * Checks when LocalProjectOpenCoordinator asks for a file, reports the start and opens the
 * project. A fake dialog, a fake file access and a fake opener surround the coordinator; the
 * dialog and the opener write into one shared Record, which the tests read once the returned
 * future has ended. Since those two fakes keep a reference to the Record, it has to be declared
 * before the coordinator and outlive it.
 */
#include "core/model/builtin_chapters.h"
#include "features/project/application/local_project_open_coordinator.h"
#include "features/project/domain/project_save_exception.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

using MaybeSession = std::optional<ProjectSession>;

// One log for the dialog, the opener and the begin callback, so that events shows their order
// relative to one another. An empty dialogFolders means the dialog was not asked; a nullopt
// element means it was asked without a folder.
struct Record
{
    QList<std::optional<QString>> dialogFolders;
    QList<std::optional<QString>> missingFiles;
    QStringList opened;
    QStringList events;
};

class FakeDialog : public ProjectOpenLocationService
{
public:
    FakeDialog(Record &record, std::optional<QString> answer)
        : m_record(record)
        , m_answer(std::move(answer))
    {
    }
    std::optional<QString> choose(const std::optional<QString> &initialFolder,
        const std::optional<QString> &missingFile) override
    {
        m_record.dialogFolders.append(initialFolder);
        m_record.missingFiles.append(missingFile);
        m_record.events.append(QStringLiteral("dialog"));
        return m_answer;
    }

private:
    Record &m_record;
    // nullopt plays a dialog the user cancelled.
    std::optional<QString> m_answer;
};

class FakeAccess : public ProjectFileAccess
{
public:
    explicit FakeAccess(std::optional<QString> restored)
        : m_restored(std::move(restored))
    {
    }
    // Ignores the recent project and gives the fixed answer; nullopt plays a file that can no
    // longer be found.
    std::optional<QString> restore(const RecentProject &) const override { return m_restored; }
    std::optional<QString> createBookmark(const QString &path) const override { return path; }

private:
    std::optional<QString> m_restored;
};

class FakeCoordinatorOpener : public ProjectOpener
{
public:
    explicit FakeCoordinatorOpener(Record &record)
        : m_record(record)
    {
    }
    // Reads no file: the ready session carries the given path, so a test can tell from filePath()
    // which file was opened.
    QFuture<ProjectSession> open(const QString &path) override
    {
        m_record.opened.append(path);
        m_record.events.append(QStringLiteral("open"));
        return QtFuture::makeReadyFuture(
            ProjectSession(QStringLiteral("p"), QStringLiteral("Книга"), {}, path,
                           QStringLiteral("/tmp/w"), blankChapter(QStringLiteral("s")), {}, {},
                           std::nullopt, std::nullopt));
    }

private:
    Record &m_record;
};

// The coordinator owns the fakes, while record stays with the caller. Without restored, the file
// access finds no recent project.
std::unique_ptr<LocalProjectOpenCoordinator> coordinator(Record &record,
                                                         std::optional<QString> dialogAnswer,
                                                         std::optional<QString> restored = {})
{
    return std::make_unique<LocalProjectOpenCoordinator>(
        std::make_unique<FakeDialog>(record, std::move(dialogAnswer)),
        std::make_unique<FakeAccess>(std::move(restored)), std::make_unique<FakeCoordinatorOpener>(record));
}

// The session, none, or the failure's message.
std::variant<MaybeSession, QString> outcome(QFuture<MaybeSession> future)
{
    // A timeout becomes a failure text, so the comparison in the test fails instead of hanging.
    if (!morvane::test::waitUntil([&] { return future.isFinished(); }))
        return QStringLiteral("timed out");
    // result() rethrows what the future holds; an exception that is not a MorvaneException goes on
    // to the test.
    try {
        return future.result();
    } catch (const MorvaneException &e) {
        return e.message();
    }
}

} // namespace

class TestLocalProjectOpenCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void openingAChosenFile()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Роман.mrv"));
        // The file has to exist, since a chosen path with no file behind it is refused; an empty
        // one is enough for the fake opener.
        QFile(file).open(QIODevice::WriteOnly);
        Record record;
        auto open = coordinator(record, file);
        const auto result = outcome(open->openProject([&] { record.events.append("begin"); }));
        QVERIFY(std::holds_alternative<MaybeSession>(result));
        QCOMPARE(std::get<MaybeSession>(result)->filePath(), file);
        // The callback runs after the choice and before the opening, so nothing is announced while
        // the dialog is up.
        QCOMPARE(record.events, (QStringList{"dialog", "begin", "open"}));
        QCOMPARE(record.dialogFolders, QList<std::optional<QString>>{std::nullopt});
        QCOMPARE(record.missingFiles, QList<std::optional<QString>> { std::nullopt });
    }

    // An empty message marks the cancelled row, where the result is neither a session nor a
    // failure.
    void cancellingOrAMissingFileOpensNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << std::optional<QString>() << QString();
        QTest::newRow("missing") << std::optional<QString>("/nowhere/Роман.mrv")
                                 << "Файл проекта не найден: /nowhere/Роман.mrv";
    }

    void cancellingOrAMissingFileOpensNothing()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, message);
        Record record;
        auto open = coordinator(record, answer);
        const auto result = outcome(open->openProject([&] { record.events.append("begin"); }));
        if (message.isEmpty())
            QCOMPARE(std::get<MaybeSession>(result), std::nullopt);
        else
            QCOMPARE(std::get<QString>(result), message);
        // Neither begin nor open: the missing file is noticed before the callback runs.
        QCOMPARE(record.events, QStringList{"dialog"});
    }

    void aRecentProjectStillThereOpensWithoutAsking()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Роман.mrv"));
        QFile(file).open(QIODevice::WriteOnly);
        Record record;
        // The dialog would answer with a cancellation, so a session can come only from the
        // restored path.
        auto open = coordinator(record, std::nullopt, file);
        const RecentProject recent(QStringLiteral("p"), QStringLiteral("Роман"), {}, file,
                                   UtcTime::now(), std::nullopt, file);
        const auto result = outcome(open->openRecentProject(recent));
        QCOMPARE(std::get<MaybeSession>(result)->filePath(), file);
        QCOMPARE(record.events, QStringList{"open"});
    }

    void aLostRecentProjectIsLookedForInItsFolder()
    {
        QTemporaryDir folder;
        const QString moved = folder.filePath(QStringLiteral("Перенесённый.mrv"));
        QFile(moved).open(QIODevice::WriteOnly);
        Record record;
        // restore finds nothing, so the dialog is asked and answers with the moved file.
        auto open = coordinator(record, moved, std::nullopt);
        const RecentProject recent(QStringLiteral("p"), QStringLiteral("Роман"), {},
                                   QStringLiteral("/home/anna/Книги/Роман.mrv"), UtcTime::now());
        const auto result = outcome(open->openRecentProject(recent));
        QCOMPARE(std::get<MaybeSession>(result)->filePath(), moved);
        // The starting folder is the recorded path without its file name.
        QCOMPARE(record.dialogFolders,
                 QList<std::optional<QString>>{QStringLiteral("/home/anna/Книги")});
        // The dialog is told which file is missing, so that it can say so.
        QCOMPARE(record.missingFiles,
            QList<std::optional<QString>> { QStringLiteral("/home/anna/Книги/Роман.mrv") });
        // The path from the dialog is opened, not the recorded one.
        QCOMPARE(record.opened, QStringList{moved});
    }
};

MORVANE_TEST(TestLocalProjectOpenCoordinator)
#include "tst_local_project_open_coordinator.moc"
