// The key's round trip through a real secret service: a private D-Bus session with its own keyring
// daemon, so the author's own keyring is never touched. Skipped when no daemon can be started.
// Before it, with no session bus at all, the window goes on while the secret-service library starts
// one.
#include "features/agent_settings/infrastructure/keychain_agent_key_vault.h"
#include "support/future_wait.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestAgentKeyKeychain : public QObject
{
    Q_OBJECT

private slots:
    // Where no session bus is set, the secret-service library starts one through "dbus-launch" and
    // waits for it. A stand-in that runs until it is let go shows that the calling thread's event
    // loop turns meanwhile; it gives no bus, so the key is then absent. Comes first: a bus once
    // connected is kept by the library for the rest of the process.
    void theWindowGoesOnWhileABusIsStarted()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString started = bin.filePath(QStringLiteral("started"));
        const QString released = bin.filePath(QStringLiteral("released"));
        const QString ran = bin.filePath(QStringLiteral("ran"));
        QFile launcher(bin.filePath(QStringLiteral("dbus-launch")));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        // It runs until it is let go or this test's process is gone, never on a clock a starved
        // test could outrun: a caller that waits for it hangs the test until the runner's own
        // timeout ends it. "started" stands only while it runs, "ran" for good.
        launcher.write(QStringLiteral("#!/bin/sh\ntouch '%1' '%3'\nwhile [ ! -e '%2' ] && kill -0 %4 2>/dev/null; "
                                      "do sleep 0.05; done\nrm -f '%1'\nexit 1\n")
                           .arg(started, released, ran, QString::number(QCoreApplication::applicationPid()))
                           .toUtf8());
        launcher.close();
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("DISPLAY", ":4242");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(bin.path()));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");

        KeychainAgentKeyVault vault(QStringLiteral("Morvane test"), QStringLiteral("agent-key"));
        QFuture<std::optional<QString>> read = vault.read();
        QTRY_VERIFY(QFile::exists(started) || read.isFinished());
        qputenv("PATH", path);
        qputenv("DISPLAY", display);
        if (!QFile::exists(ran))
            QSKIP("the secret-service library here starts no session bus");
        QVERIFY2(QFile::exists(started), "the window waited for the session bus to be started");
        QVERIFY(!read.isFinished());
        QFile(released).open(QIODevice::WriteOnly);
        QVERIFY(test::settle(read));
        QCOMPARE(read.result(), std::nullopt);
    }

    void cleanupTestCase()
    {
        for (QProcess *process : { &m_keyring, &m_bus }) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
            }
        }
    }

    void theKeyMakesARoundTrip()
    {
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbus.isEmpty() || keyring.isEmpty() || !m_home.isValid())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
        m_bus.start(dbus, { "--session", "--nofork", "--print-address=1" });
        if (!m_bus.waitForReadyRead(-1))
            QSKIP("a private D-Bus session could not be started");
        const QByteArray address = m_bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_keyring.start(keyring, { "--foreground", "--unlock", "--components=secrets" });
        if (!m_keyring.waitForStarted(-1))
            QSKIP("the keyring daemon could not be started");
        m_keyring.write("\n");
        m_keyring.closeWriteChannel();
        m_started = true;

        KeychainAgentKeyVault vault(QStringLiteral("Morvane test"), QStringLiteral("agent-key"));
        // The daemon registers on the bus shortly after it starts.
        QFuture<bool> written;
        for (int attempt = 0; attempt < 50; ++attempt) {
            written = vault.write(QStringLiteral("ключ-🔑-1"));
            QVERIFY(test::settle(written));
            if (written.result())
                break;
            QTest::qWait(100);
        }
        if (!written.result())
            QSKIP("the private keyring daemon did not answer");

        QFuture<std::optional<QString>> read = vault.read();
        QVERIFY(test::settle(read));
        QCOMPARE(read.result(), std::optional<QString>(QStringLiteral("ключ-🔑-1")));

        QFuture<bool> removed = vault.write(QString());
        QVERIFY(test::settle(removed));
        QVERIFY(removed.result());
        read = vault.read();
        QVERIFY(test::settle(read));
        QCOMPARE(read.result(), std::optional<QString>(QString()));
    }

    // With the service gone, a write is refused, and the log says so in words that agree: the
    // line never holds the key.
    void aWriteNoServiceTakesIsLogged()
    {
        if (!m_started)
            QSKIP("no private keyring daemon");
        m_keyring.terminate();
        QVERIFY(m_keyring.waitForFinished(-1));
        KeychainAgentKeyVault vault(QStringLiteral("Morvane test"), QStringLiteral("agent-key"));
        test::LogCapture log;
        QFuture<bool> written = vault.write(QStringLiteral("ключ-🔑-2"));
        QVERIFY(test::settle(written));
        QVERIFY(!written.result());
        const QStringList lines = log.linesStartingWith(QStringLiteral("Хранилище паролей:"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines.constFirst().startsWith(QStringLiteral("Хранилище паролей: запись не удалась: ")),
            qPrintable(lines.constFirst()));
        QVERIFY(!lines.constFirst().contains(QStringLiteral("ключ-🔑-2")));
    }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    bool m_started = false;
};

MORVANE_TEST(TestAgentKeyKeychain)
#include "tst_agent_key_keychain.moc"
