// Starts the real program with a per-user folder of its own that remembers an open book, and
// watches it reopen that book. Runs under Xvfb when it is installed.
#include "core/io/sqlite_connection.h"
#include "core/io/user_database.h"
#include "core/model/builtin_chapters.h"
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "support/test_paths.h"
#include "support/test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace morvane;

namespace {

QByteArray jsonBytes(const Json &value)
{
    return json::toProjectText(value);
}

// A small book sealed the way the program seals it.
QByteArray sealedBook(const QString &projectId, const QString &title)
{
    const MorvaneDocument chapter = blankChapter(QStringLiteral("e2e"));
    Json manifest = Json::object();
    manifest["schemaVersion"] = 1;
    manifest["projectId"] = projectId.toStdString();
    manifest["title"] = title.toStdString();
    manifest["author"] = "Анна";
    manifest["entryDocumentId"] = chapter.id().toStdString();
    Json order = Json::object();
    order["schemaVersion"] = 1;
    order["documents"] = Json::array({ chapter.id().toStdString() });
    const MorvaneProjectBundle bundle {
        { QStringLiteral("manifest.json"), jsonBytes(manifest) },
        { QStringLiteral("content/order.json"), jsonBytes(order) },
        { QStringLiteral("content/documents/") + chapter.id() + QStringLiteral(".json"),
            DocumentJsonCodec::encodeText(chapter) },
    };
    return MrvContainerCodec().encodeInPlace(bundle, PrototypeProjectKeyProvider().projectKey());
}

// The program in a process group of its own, so that it and its X server always go down together,
// whatever the test's outcome.
class ProgramRun
{
public:
    ProgramRun()
    {
        m_process.setChildProcessModifier([] { ::setsid(); });
    }
    ~ProgramRun() { stop(); }

    QProcess &process() { return m_process; }

    // Collects the output until `text` appears, the program ends or the time is up.
    bool waitFor(const QString &text, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output().contains(text) && m_process.state() != QProcess::NotRunning
            && clock.elapsed() < milliseconds) {
            m_process.waitForReadyRead(200);
            m_output += m_process.readAll();
        }
        return output().contains(text);
    }

    QString output() const { return QString::fromUtf8(m_output); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(-pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(5000);
        }
        m_output += m_process.readAll();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void reopensTheProjectOpenWhenItLastRan()
    {
        const QString program = QStringLiteral(MORVANE_BINARY_DIR "/src/morvane");
        if (!QFile::exists(program))
            QSKIP("the program is not built");
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        const QString databaseFolder
            = data + QStringLiteral("/Morvane/Morvane/") + kUserDatabaseFolderName;
        QVERIFY(QDir().mkpath(databaseFolder));
        const QString database = databaseFolder + u'/' + kUserDatabaseFileName;

        const QString book = home.filePath(QStringLiteral("Книги/Тихий сад.mrv"));
        QVERIFY(QDir().mkpath(QFileInfo(book).path()));
        {
            QFile file(book);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(sealedBook(QStringLiteral("e2e-book"), QStringLiteral("Тихий сад")));
        }
        {
            SqliteRecentProjectsRepository recent(
                database, std::make_unique<NativeProjectFileAccess>());
            recent.save({ RecentProject(QStringLiteral("e2e-book"), QStringLiteral("Тихий сад"),
                QStringLiteral("Анна"), book, UtcTime::fromMicroseconds(1'700'000'000'000'000)) });
            SqliteCurrentProjectStore(database).save(book);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(
            QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("morvane.*=true"));
        ProgramRun run;
        QProcess &process = run.process();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfb.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            process.setProgram(program);
        } else {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            process.setProgram(xvfb);
            process.setArguments({ QStringLiteral("-a"), QStringLiteral("-s"),
                QStringLiteral("-screen 0 1600x1000x24"), program });
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        QVERIFY(process.waitForStarted());

        const bool reopened = run.waitFor(QStringLiteral("Экран: /workspace"), 30000);
        const QString log = run.output();
        QVERIFY2(reopened, qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Открытие Тихий сад.mrv")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Автооткрытие проекта не удалось")), qPrintable(log));

        // The book is remembered again: first on the shelf with a new time, still current.
        const auto shelf = [&database] {
            SqliteRecentProjectsRepository recent(
                database, std::make_unique<NativeProjectFileAccess>());
            return recent.load();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            shelf().value(0).openedAt() > UtcTime::fromMicroseconds(1'700'000'000'000'000), 10000);
        QCOMPARE(shelf().size(), 1);
        QCOMPARE(SqliteCurrentProjectStore(database).load(), std::optional(book));
    }
};

MORVANE_TEST(TestProgramStart)
#include "tst_program_start.moc"
