// Leaves the application while a book's history is being counted, again and again, through a
// small program that ends as the real one does: the count's workers must neither outlive the
// pools they hand their results to nor keep the program from ending.
#include "support/test_paths.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(MORVANE_BINARY_DIR "/tests/leave_during_count");

// The program's output, once it has ended; empty when it did not end in time.
QString run(const QStringList &arguments, QProcess::ExitStatus &status, int &code)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, arguments);
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    status = program.exitStatus();
    code = program.exitCode();
    return QString::fromUtf8(program.readAll());
}

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void leavingWhileTheHistoryIsCountedEndsCleanlyEveryTime()
    {
        QTemporaryDir book;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        const QString prepared = run({ QStringLiteral("prepare"), book.path() }, status, code);
        QVERIFY2(status == QProcess::NormalExit && code == 0, qPrintable(prepared));

        constexpr int kRuns = 20;
        int leftDuringCount = 0;
        for (int attempt = 0; attempt < kRuns; ++attempt) {
            // A count that ran to its end left its cache behind: each run counts anew.
            QFile::remove(book.filePath(QStringLiteral("meta/history-cache.json")));
            status = QProcess::CrashExit;
            code = -1;
            const QString output = run({ QStringLiteral("leave"), book.path() }, status, code);
            QVERIFY2(status == QProcess::NormalExit && code == 0,
                qPrintable(QStringLiteral("run %1: %2").arg(attempt + 1).arg(output)));
            QVERIFY2(output.contains(QLatin1String("nothing outlived the application")),
                qPrintable(QStringLiteral("run %1: %2").arg(attempt + 1).arg(output)));
            if (output.contains(QLatin1String("left during the count")))
                ++leftDuringCount;
        }
        // The count takes far longer than the program takes to notice it and leave.
        QCOMPARE(leftDuringCount, kRuns);
    }

    // A quit that begins while the count runs stops it then, before the last save and the
    // program's end: the count gives up at its next snapshot instead of running to its end
    // (which would leave a counted history behind), run after run.
    void theCountStopsAsTheQuitBegins()
    {
        QTemporaryDir book;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        const QString prepared = run({ QStringLiteral("prepare"), book.path() }, status, code);
        QVERIFY2(status == QProcess::NormalExit && code == 0, qPrintable(prepared));

        const QString cache = book.filePath(QStringLiteral("meta/history-cache.json"));
        for (int attempt = 0; attempt < 10; ++attempt) {
            QFile::remove(cache);
            status = QProcess::CrashExit;
            code = -1;
            const QString output = run({ QStringLiteral("quit"), book.path() }, status, code);
            const QString said = QStringLiteral("run %1: %2").arg(attempt + 1).arg(output);
            QVERIFY2(status == QProcess::NormalExit && code == 0, qPrintable(said));
            QVERIFY2(output.contains(QLatin1String("the count stopped as the quit began")),
                qPrintable(said));
            QVERIFY2(!QFile::exists(cache), qPrintable(said));
        }
    }
};

MORVANE_TEST(TestProgramEnd)
#include "tst_program_end.moc"
