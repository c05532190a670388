// Starts the real program with a per-user folder of its own that remembers an open book, and
// watches it reopen that book. Runs on an X server of its own when Xvfb is installed.
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "support/program_run.h"
#include "support/test_paths.h"
#include "support/test_registry.h"
#include "support/verify_said.h"

#include <QFile>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void reopensTheProjectOpenWhenItLastRan()
    {
        const QString program = QStringLiteral(MORVANE_BINARY_DIR "/src/morvane");
        if (!QFile::exists(program))
            QSKIP("the program is not built");
        RememberedBookHome home;
        QVERIFY(home.isValid());
        const QString book = home.bookPath();
        const QString database = home.databasePath();
        QProcessEnvironment environment = home.environment();
        // Made before the program's run, so that the program goes first.
        PrivateXServer server;
        ProgramRun run;
        QProcess &process = run.process();
        if (const std::optional<QString> display = server.start()) {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.insert(QStringLiteral("DISPLAY"), *display);
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        process.setProgram(program);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        QVERIFY(process.waitForStarted(-1));

        const bool reopened = run.waitFor(QStringLiteral("Экран: /workspace"));
        const QString log = run.output();
        MORVANE_VERIFY_SAID(reopened, log);
        MORVANE_VERIFY_SAID(log.contains(QStringLiteral("Открытие Тихий сад.mrv")), log);
        MORVANE_VERIFY_SAID(!log.contains(QStringLiteral("Автооткрытие проекта не удалось")), log);

        // The book is remembered again: first on the shelf with a new time, still current.
        const auto shelf = [&database] {
            SqliteRecentProjectsRepository recent(
                database, std::make_unique<NativeProjectFileAccess>());
            return recent.load();
        };
        QTRY_VERIFY(
            shelf().value(0).openedAt() > UtcTime::fromMicroseconds(1'700'000'000'000'000));
        QCOMPARE(shelf().size(), 1);
        QCOMPARE(SqliteCurrentProjectStore(database).load(), std::optional(book));
    }
};

MORVANE_TEST(TestProgramStart)
#include "tst_program_start.moc"
