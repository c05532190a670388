// Starts the real program with a per-user folder of its own that remembers an open book, and
// watches it reopen that book. Runs on an X server of its own when Xvfb is installed.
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
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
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

// An X server of the test's own. The server takes the first free display itself and says which
// (-displayfd): two tests choosing a number by looking for a free one at once, as "xvfb-run -a"
// does, could both take the same, and one's program then loses its display when the other ends.
class PrivateXServer
{
public:
    ~PrivateXServer()
    {
        m_server.kill();
        m_server.waitForFinished(-1);
    }

    // The DISPLAY value, or nothing when Xvfb is not installed or did not start.
    std::optional<QString> start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return std::nullopt;
        m_server.setProgram(xvfb);
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"),
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
            QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(-1))
            return std::nullopt;
        QByteArray said;
        while (!said.contains('\n') && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(1000);
            said += m_server.readAllStandardOutput();
        }
        bool number = false;
        const int display = said.trimmed().toInt(&number);
        if (!number)
            return std::nullopt;
        return QStringLiteral(":%1").arg(display);
    }

private:
    QProcess m_server;
};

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

    // Collects the output until `text` appears or the program ends, however long a busy machine
    // takes.
    bool waitFor(const QString &text)
    {
        while (!output().contains(text) && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            m_output += m_process.readAll();
        }
        // A program that ended has told why in what it wrote last.
        m_output += m_process.readAll();
        return output().contains(text);
    }

    QString output() const
    {
        QString text = QString::fromUtf8(m_output);
        if (m_process.state() == QProcess::NotRunning) {
            text += QStringLiteral("\n[the program ended: %1 %2]")
                        .arg(m_process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crash")
                                                                            : QStringLiteral("exit"))
                        .arg(m_process.exitCode());
        }
        return text;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        // A grace to end by itself, not a limit of the test: then it is made to.
        if (!m_process.waitForFinished(5000)) {
            ::kill(-pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(-1);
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
