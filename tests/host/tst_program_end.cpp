// Leaves the application while a book's history is being counted, again and again, through a
// small program that ends as the real one does: the count's workers must neither outlive the
// pools they hand their results to nor keep the program from ending.
#include "support/test_paths.h"
#include "support/test_registry.h"
#include "support/verify_said.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(MORVANE_BINARY_DIR "/tests/leave_during_count");

// One run of the program, once it has ended.
struct Run
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString output;
    bool clean() const { return status == QProcess::NormalExit && code == 0; }
};

// Runs the program with `mode` on each folder, all at once, and waits for every run as long as it
// takes: a busy machine gives the runs together about the time it gives one of them, so the
// test's length does not grow with the load times the number of runs.
QList<Run> runAll(const QString &mode, const QStringList &folders)
{
    std::vector<std::unique_ptr<QProcess>> programs;
    for (const QString &folder : folders) {
        auto program = std::make_unique<QProcess>();
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(kProgram, { mode, folder });
        programs.push_back(std::move(program));
    }
    QList<Run> runs;
    for (const std::unique_ptr<QProcess> &program : programs) {
        Run run;
        if (program->waitForFinished(-1)) {
            run.status = program->exitStatus();
            run.code = program->exitCode();
        }
        run.output = QString::fromUtf8(program->readAll());
        runs.append(run);
    }
    return runs;
}

// `count` copies of a book with a history to count, each in a folder of its own.
QStringList preparedBooks(const QTemporaryDir &root, int count)
{
    const QString first = root.filePath(QStringLiteral("book-0"));
    const QList<Run> prepared = runAll(QStringLiteral("prepare"), { first });
    if (!prepared.constFirst().clean())
        return {};
    QStringList books { first };
    for (int book = 1; book < count; ++book) {
        const QString folder = root.filePath(QStringLiteral("book-%1").arg(book));
        std::filesystem::copy(
            first.toStdString(), folder.toStdString(), std::filesystem::copy_options::recursive);
        books.append(folder);
    }
    return books;
}

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void leavingWhileTheHistoryIsCountedEndsCleanlyEveryTime()
    {
        constexpr int kRuns = 20;
        QTemporaryDir root;
        const QStringList books = preparedBooks(root, kRuns);
        QCOMPARE(books.size(), kRuns);
        const QList<Run> runs = runAll(QStringLiteral("leave"), books);
        int leftDuringCount = 0;
        for (qsizetype attempt = 0; attempt < runs.size(); ++attempt) {
            const Run &run = runs.at(attempt);
            const QString said = QStringLiteral("run %1: %2").arg(attempt + 1).arg(run.output);
            MORVANE_VERIFY_SAID(run.clean(), said);
            MORVANE_VERIFY_SAID(
                run.output.contains(QLatin1String("nothing outlived the application")), said);
            if (run.output.contains(QLatin1String("left during the count")))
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
        constexpr int kRuns = 10;
        QTemporaryDir root;
        const QStringList books = preparedBooks(root, kRuns);
        QCOMPARE(books.size(), kRuns);
        const QList<Run> runs = runAll(QStringLiteral("quit"), books);
        for (qsizetype attempt = 0; attempt < runs.size(); ++attempt) {
            const Run &run = runs.at(attempt);
            const QString said = QStringLiteral("run %1: %2").arg(attempt + 1).arg(run.output);
            MORVANE_VERIFY_SAID(run.clean(), said);
            MORVANE_VERIFY_SAID(
                run.output.contains(QLatin1String("the count stopped as the quit began")), said);
            MORVANE_VERIFY_SAID(
                !QFile::exists(books.at(attempt) + QStringLiteral("/meta/history-cache.json")),
                said);
        }
    }
};

MORVANE_TEST(TestProgramEnd)
#include "tst_program_end.moc"
