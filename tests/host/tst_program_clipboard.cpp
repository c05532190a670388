// The real program on an X server of its own with a clipboard manager beside it, as on a
// desktop: text copied in the book is still on the clipboard after the program has quit.
#include "support/program_run.h"
#include "support/test_paths.h"
#include "support/test_registry.h"
#include "support/verify_said.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace morvane::test;

namespace {

const QString kMorvaneProgram = QStringLiteral(MORVANE_BINARY_DIR "/src/morvane");
const QString kClipboardKeeper = QStringLiteral(MORVANE_BINARY_DIR "/tests/clipboard_keeper");

// Keys and clicks as the author gives them, through the X server's test extension.
bool authorDoes(const QString &display, const QStringList &arguments)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(-1) && xdotool.exitCode() == 0;
}

} // namespace

class TestProgramClipboard : public QObject
{
    Q_OBJECT

private slots:
    // A manager that never says it has the text does not keep the program from ending; one that
    // answers is waited for however long a busy machine keeps it from taking the text.
    void copiedTextOutlivesTheQuit_data()
    {
        QTest::addColumn<QString>("manager"); // the clipboard keeper's argument
        QTest::newRow("a manager that answers") << QString();
        QTest::newRow("a manager that keeps the text silently") << QStringLiteral("silent");
        QTest::newRow("a manager that takes the text after the program said it was late")
            << QStringLiteral("late");
    }
    void copiedTextOutlivesTheQuit()
    {
        QFETCH(QString, manager);
        const bool silent = manager == u"silent";
        const bool late = manager == u"late";
        if (!QFile::exists(kMorvaneProgram) || !QFile::exists(kClipboardKeeper))
            QSKIP("the program or the clipboard manager is not built");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        RememberedBookHome home;
        QVERIFY(home.isValid());
        PrivateXServer server;
        const std::optional<QString> display = server.start();
        if (!display)
            QSKIP("Xvfb is not installed");
        QProcessEnvironment environment = home.environment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), *display);

        ProgramRun keeper;
        keeper.process().setProcessEnvironment(environment);
        keeper.process().start(
            kClipboardKeeper, manager.isEmpty() ? QStringList() : QStringList { manager });
        MORVANE_VERIFY_SAID(keeper.waitFor(QStringLiteral("ready")), keeper.output());

        ProgramRun run;
        run.process().setProcessEnvironment(environment);
        run.process().setProcessChannelMode(QProcess::MergedChannels);
        run.process().start(kMorvaneProgram, {});
        MORVANE_VERIFY_SAID(run.waitFor(QStringLiteral("Книга показана")), run.output());

        // Into the page, the whole chapter copied, and the program left.
        QVERIFY(authorDoes(*display,
            { QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("500"),
                QStringLiteral("click"), QStringLiteral("1") }));
        QVERIFY(authorDoes(*display,
            { QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"),
                QStringLiteral("ctrl+q") }));
        if (late) {
            // Past the time the program gives a manager to answer, it still waits for one that
            // has not taken the text; only then is the manager let take it.
            MORVANE_VERIFY_SAID(run.waitFor(QStringLiteral("буфера обмена медлит")), run.output());
            keeper.process().write("take\n");
            keeper.process().waitForBytesWritten(-1);
        }
        MORVANE_VERIFY_SAID(run.waitForCleanEnd(), run.output());

        // A failed check's message holds a kilobyte: the outputs are shown whole beside it.
        keeper.stop();
        const QString kept = keeper.output();
        const auto shown = [&](bool holds) {
            if (!holds)
                qInfo().noquote() << "The manager's output:\n" + kept + "\nThe program's output:\n"
                        + run.output();
            return holds;
        };
        // Only the bound ends a run beside a silent manager, once it has taken the text. One
        // that answers is waited for until it has taken it, however late.
        if (silent)
            QVERIFY(shown(run.output().contains(QStringLiteral("не ответил вовремя"))));
        QVERIFY(shown(!run.output().contains(QStringLiteral("не взял текст"))));

        // The program waited for the manager to take the text before it ended.
        QVERIFY(shown(kept.contains(QStringLiteral("kept: ГЛАВА I"))));
        QVERIFY(shown(kept.contains(QStringLiteral("Новая глава"))));
    }
};

MORVANE_TEST(TestProgramClipboard)
#include "tst_program_clipboard.moc"
