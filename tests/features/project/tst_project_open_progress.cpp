/*
 * Feeds ProjectOpenProgress small scripts of steps and checks its log lines, its change
 * notifications and the state it reports. Script turns each text step into a call and supplies the
 * clock, so durations in the log are exact and no test has to wait. The table test covers the
 * order of stages and the timing; the last test covers what can be asked before a begin, while
 * running and after a finish.
 */
#include "features/project/application/project_open_progress.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

// Has to stand outside any namespace, since the macro specialises a Qt template.
Q_DECLARE_METATYPE(ProjectOpenIntent)

namespace {

// Runs a script of steps against a progress whose clock the script moves: "begin:open",
// "begin:create", "tick:<ms>", "report:chapters", "report:pages", "report:file", "finish".
struct Script
{
    // Declared before `progress`, whose clock reads it. That clock holds `this`, so a Script must
    // stay where it was built and not be copied.
    qint64 now = 1000;
    ProjectOpenProgress progress{[this] { return now; }};

    void run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            // Splits at the first colon: "tick:120" gives "tick" and "120", while "finish" gives
            // an empty argument.
            const QString verb = step.section(u':', 0, 0);
            const QString arg = step.section(u':', 1);
            if (verb == u"begin")
                progress.begin(arg == u"create" ? ProjectOpenIntent::create
                                                : ProjectOpenIntent::open);
            else if (verb == u"tick")
                now += arg.toLongLong();
            else if (verb == u"report")
                progress.report(arg == u"file"       ? ProjectOpenStage::file
                                : arg == u"chapters" ? ProjectOpenStage::chapters
                                                     : ProjectOpenStage::pages);
            else if (verb == u"finish")
                progress.finish();
        }
    }
};

} // namespace

class TestProjectOpenProgress : public QObject
{
    Q_OBJECT

private slots:
    void stagesAndLogLines_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("notifications");

        // Four notifications: the begin, two reports and the finish. Each duration runs from the
        // previous change of stage, hence 120, 45 and 7 rather than running totals.
        QTest::newRow("open, every stage")
            << QStringList{"begin:open", "tick:120", "report:chapters", "tick:45",
                           "report:pages", "tick:7", "finish"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Читаем файл проекта» заняла 120 мс, дальше "
                           "«Собираем главы»",
                           "Открытие проекта: «Собираем главы» заняла 45 мс, дальше "
                           "«Размечаем страницы»",
                           "Открытие проекта: «Размечаем страницы» заняла 7 мс, готово"}
            << 4;
        // With no report in between, the first stage lasts until the finish and takes the whole
        // 300 ms.
        QTest::newRow("create labels its first stage as writing")
            << QStringList{"begin:create", "tick:300", "finish"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Записываем файл» заняла 300 мс, готово"}
            << 2;
        // The skipped chapters stage gets no line; the 5 ms belong to the stage that was left.
        QTest::newRow("a stage may be skipped")
            << QStringList{"begin:open", "tick:5", "report:pages"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Читаем файл проекта» заняла 5 мс, дальше "
                           "«Размечаем страницы»"}
            << 2;
        // The repeated report neither logs nor notifies, so the count stays at two: the begin and
        // the first report.
        QTest::newRow("the same stage twice logs once")
            << QStringList{"begin:open", "tick:10", "report:chapters", "tick:10",
                           "report:chapters"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Читаем файл проекта» заняла 10 мс, дальше "
                           "«Собираем главы»"}
            << 2;
        // Stages run file, chapters, pages. The duration is 0 because the script does not move the
        // clock.
        QTest::newRow("going back is ignored")
            << QStringList{"begin:open", "report:chapters", "report:file"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Читаем файл проекта» заняла 0 мс, дальше "
                           "«Собираем главы»"}
            << 2;
        QTest::newRow("nothing happens when not running")
            << QStringList{"report:chapters", "finish"} << QStringList{} << 0;
        // The first finish stops the run, so the second finish and the late report count as calls
        // made while not running.
        QTest::newRow("finish twice logs once")
            << QStringList{"begin:open", "finish", "finish", "report:pages"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Читаем файл проекта» заняла 0 мс, готово"}
            << 2;
        // A begin during a run is obeyed, not ignored. The 70 ms spent on pages are not logged and
        // that stage gets no closing line; the next duration is 3 ms, counted from the second
        // begin.
        QTest::newRow("a new begin restarts the stopwatch and the stage")
            << QStringList{"begin:open", "tick:50", "report:pages", "tick:70", "begin:create",
                           "tick:3", "report:chapters"}
            << QStringList{"Открытие проекта: старт",
                           "Открытие проекта: «Читаем файл проекта» заняла 50 мс, дальше "
                           "«Размечаем страницы»",
                           "Открытие проекта: старт",
                           "Открытие проекта: «Записываем файл» заняла 3 мс, дальше "
                           "«Собираем главы»"}
            << 4;
    }

    void stagesAndLogLines()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, log);
        QFETCH(int, notifications);

        test::LogCapture capture;
        Script script;
        // Attached before the script runs, so that the notification from the first begin is
        // counted.
        QSignalSpy spy(&script.progress, &ProjectOpenProgress::changed);
        script.run(steps);
        QCOMPARE(capture.linesStartingWith(QStringLiteral("Открытие проекта: ")), log);
        QCOMPARE(spy.count(), notifications);
    }

    void stateWhileRunningAndAfterFinish()
    {
        Script script;
        QVERIFY(!script.progress.isRunning());
        // Before any begin, the headline has the wording for opening.
        QCOMPARE(script.progress.headline(), QStringLiteral("Открываем проект"));

        script.run({"begin:create"});
        QVERIFY(script.progress.isRunning());
        QCOMPARE(script.progress.intent(), std::optional(ProjectOpenIntent::create));
        QCOMPARE(script.progress.headline(), QStringLiteral("Создаём проект"));
        QCOMPARE(script.progress.labelFor(ProjectOpenStage::file),
                 QStringLiteral("Записываем файл"));

        // Finished, it still says where the opening ended, for what fades out after it.
        script.run({"report:pages", "finish"});
        QVERIFY(!script.progress.isRunning());
        // The intent is cleared by the finish, while the headline and the stage labels keep the
        // wording of the creation that just ended.
        QCOMPARE(script.progress.intent(), std::nullopt);
        QCOMPARE(script.progress.stage(), ProjectOpenStage::pages);
        QCOMPARE(script.progress.headline(), QStringLiteral("Создаём проект"));
        QCOMPARE(script.progress.labelFor(ProjectOpenStage::file),
                 QStringLiteral("Записываем файл"));

        // A new begin takes the stage back from pages to file and changes the label to the wording
        // for opening.
        script.run({"begin:open"});
        QCOMPARE(script.progress.stage(), ProjectOpenStage::file);
        QCOMPARE(script.progress.labelFor(ProjectOpenStage::file),
                 QStringLiteral("Читаем файл проекта"));
    }
};

MORVANE_TEST(TestProjectOpenProgress)
#include "tst_project_open_progress.moc"
