// A closed book gives its memory back: a long book opened and closed again and again, in a process
// made as the program is, leaves the process about as large as it was before the first opening,
// where the heap, the idle workers and the history's counted chapters kept the book's memory.
#include "support/test_paths.h"
#include "support/test_registry.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(MORVANE_BINARY_DIR "/tests/book_close_memory");

// Runs the program to its end, however long a busy machine takes; its output, or nothing when it
// failed.
std::optional<QString> run(const QStringList &arguments, QString &said)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("morvane.app=true"));
    program.setProcessEnvironment(environment);
    program.start(kProgram, arguments);
    program.waitForFinished(-1);
    said = QString::fromUtf8(program.readAll());
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return std::nullopt;
    return said;
}

double figure(const QString &output, const QString &name)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^%1 ([0-9.]+)$")
                                 .arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption)
              .match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

class TestBookCloseMemory : public QObject
{
    Q_OBJECT

private slots:
    void aClosedBookGivesItsMemoryBack()
    {
        // 750,000 words: the process grows by about half again while the book is open.
        constexpr int kChapters = 300;
        constexpr int kCycles = 3;
        QTemporaryDir folder;
        const QString book = folder.filePath(QStringLiteral("Роман.mrv"));
        QString said;
        QVERIFY2(run({ QStringLiteral("write"), book, QString::number(kChapters) }, said),
            qPrintable(said));
        const std::optional<QString> output
            = run({ QStringLiteral("cycle"), book, QString::number(kCycles) }, said);
        QVERIFY2(output, qPrintable(said));
        const double before = figure(*output, QStringLiteral("before"));
        const double peak = figure(*output, QStringLiteral("peak"));
        QVERIFY2(before > 0 && peak > 0, qPrintable(said));
        const QString figures = QStringLiteral("before %1 MiB, peak %2 MiB").arg(before).arg(peak);
        // The book made the process larger while it was open...
        QVERIFY2(peak > before * 1.5, qPrintable(figures));
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            const double after = figure(*output, QStringLiteral("after close %1").arg(cycle));
            // ...and each close gives it back, but for what the program keeps from book to book
            // (the typefaces it has read, the code it has run, the keys it has made).
            QVERIFY2(after > 0 && after < before * 1.4,
                qPrintable(figures + QStringLiteral(", after close %1: %2 MiB").arg(cycle).arg(after)));
        }
    }
};

MORVANE_TEST(TestBookCloseMemory)
#include "tst_book_close_memory.moc"
