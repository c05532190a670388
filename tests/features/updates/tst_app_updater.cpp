/*
 * Runs AppUpdater against a scripted platform updater and checks what its futures, its signal and
 * its log lines report. The fake records the calls it receives and replays events to the listeners
 * registered with it, so a test plays both ends: it asks for a check, waits until the call has
 * reached the fake, then sends the event that settles it. That order matters, because an event
 * sent while no check is pending is expected to change nothing. Futures are waited for before they
 * are read, since the answers may need the event loop to run.
 */
#include "features/updates/application/app_updater.h"
#include "core/base/morvane_exception.h"
#include "support/log_capture.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace morvane;

namespace {

// Records the calls and lets the test play the platform updater's events.
class FakeUpdaterAdapter : public UpdaterAdapter
{
public:
    // These switches are read at the moment of each call, so a test sets them before it first
    // calls the updater.
    bool security = true;
    bool feedFails = false;
    bool checkFails = false;
    // Not owned. Duplicates are kept, so the size tells how many times registration took place.
    QList<UpdaterEventListener *> listeners;
    QList<QUrl> feeds;
    QList<std::chrono::seconds> intervals;
    // One entry a call, true for a check in the background.
    QList<bool> checks;

    QFuture<bool> configureSecurity() override { return QtFuture::makeReadyFuture(security); }
    void addListener(UpdaterEventListener *listener) override { listeners.append(listener); }
    QFuture<void> setFeedUrl(const QUrl &url) override
    {
        // Thrown out of the call itself, before the address is recorded, while checkForUpdates
        // hands back a failed future. AppUpdater thus meets both ways of failing.
        if (feedFails)
            throw MorvaneException(QStringLiteral("фид недоступен"));
        feeds.append(url);
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> setScheduledCheckInterval(std::chrono::seconds interval) override
    {
        intervals.append(interval);
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> checkForUpdates(bool inBackground) override
    {
        // Recorded before the failure is decided, so a check that cannot start is still counted.
        checks.append(inBackground);
        if (checkFails) {
            return QtFuture::makeExceptionalFuture(
                std::make_exception_ptr(MorvaneException(QStringLiteral("нет сети"))));
        }
        return QtFuture::makeReadyFuture();
    }

    void found()
    {
        // Listeners are called directly, before this method returns. They must not add a listener
        // from the callback, because the loop walks the live list.
        for (auto *listener : listeners)
            listener->updateFound();
    }
    void notFound()
    {
        for (auto *listener : listeners)
            listener->noUpdateFound();
    }
    void failed(const QString &message)
    {
        for (auto *listener : listeners)
            listener->updaterFailed(message);
    }
};

const QUrl kFeed(QStringLiteral("https://updates.example.org/morvane/stable/macos/appcast.xml"));

// Finished covers a failed future as well as a successful one, so callers still have to check the
// result. Capturing by reference is fine here because the wait is over before the function
// returns.
template<typename T>
bool settles(const QFuture<T> &future)
{
    return morvane::test::waitUntil([&] { return future.isFinished(); });
}

} // namespace

class TestAppUpdater : public QObject
{
    Q_OBJECT

private slots:
    // Calls start() twice before waiting and once after the first has settled, so both a start
    // that overlaps another and one that comes late must add no second listener, feed or interval.
    void startsOnceWithTheFeedAndTheSchedule()
    {
        FakeUpdaterAdapter adapter;
        AppUpdater updater(adapter, kFeed);
        const QFuture<void> first = updater.start();
        const QFuture<void> second = updater.start();
        QVERIFY(settles(first));
        QVERIFY(settles(updater.start()));
        // Has no wait of its own: once the first and third starts have settled, the second must be
        // finished too.
        QVERIFY(second.isFinished());
        QVERIFY(updater.isEnabled());
        QCOMPARE(adapter.listeners.size(), 1);
        QCOMPARE(adapter.feeds, QList<QUrl>{kFeed});
        // 21600 seconds are six hours.
        QCOMPARE(adapter.intervals, QList<std::chrono::seconds>{std::chrono::seconds(21600)});
    }

    // Each row leaves a single reason for staying off, and the expected line names that reason.
    void staysOffAndAnswersFailedWhenSetUpIsNotPossible_data()
    {
        QTest::addColumn<bool>("hasFeed");
        QTest::addColumn<bool>("security");
        QTest::addColumn<bool>("feedFails");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no feed") << false << true << false
                                 << "AppUpdater: обновления выключены — адрес фида обновлений "
                                    "не задан.";
        QTest::newRow("no signature checking")
            << true << false << false
            << "AppUpdater: обновления выключены — проверка подписи недоступна.";
        // The end of this line is the text of the exception that setFeedUrl throws in the fake.
        QTest::newRow("set-up failure")
            << true << true << true << "AppUpdater: не удалось запустить обновления: фид недоступен";
    }

    void staysOffAndAnswersFailedWhenSetUpIsNotPossible()
    {
        QFETCH(bool, hasFeed);
        QFETCH(bool, security);
        QFETCH(bool, feedFails);
        QFETCH(QString, logLine);
        FakeUpdaterAdapter adapter;
        adapter.security = security;
        adapter.feedFails = feedFails;
        test::LogCapture log;
        AppUpdater updater(adapter, hasFeed ? std::optional<QUrl>(kFeed) : std::nullopt);

        // There is no start() before this, so the check itself has to trigger the set-up and cope
        // with its failure.
        const QFuture<UpdateCheckOutcome> quiet = updater.checkQuietly();
        QVERIFY(settles(quiet));
        QCOMPARE(quiet.result(), UpdateCheckOutcome::failed);
        // This future carries no outcome, so the test can only ask that it finishes instead of
        // hanging.
        const QFuture<void> interactive = updater.checkInteractively();
        QVERIFY(settles(interactive));

        QVERIFY(!updater.isEnabled());
        QVERIFY(adapter.checks.isEmpty());
        // Two checks were asked for, yet a single line is expected: the reason is logged once, not
        // with each check.
        QCOMPARE(log.linesStartingWith(QStringLiteral("AppUpdater: ")), QStringList{logLine});
    }

    void quietChecksShareOneCheckAndItsOutcome_data()
    {
        // The number picks the event in the test body: 0 plays found(), 1 notFound() and 2
        // failed().
        QTest::addColumn<int>("event");
        QTest::addColumn<UpdateCheckOutcome>("outcome");
        QTest::newRow("found") << 0 << UpdateCheckOutcome::updateAvailable;
        QTest::newRow("not found") << 1 << UpdateCheckOutcome::upToDate;
        QTest::newRow("error") << 2 << UpdateCheckOutcome::failed;
    }

    void quietChecksShareOneCheckAndItsOutcome()
    {
        QFETCH(int, event);
        QFETCH(UpdateCheckOutcome, outcome);
        FakeUpdaterAdapter adapter;
        test::LogCapture log;
        AppUpdater updater(adapter, kFeed);
        QSignalSpy found(&updater, &AppUpdater::updateAvailable);

        const QFuture<UpdateCheckOutcome> first = updater.checkQuietly();
        const QFuture<UpdateCheckOutcome> second = updater.checkQuietly();
        // Waits for the call to arrive before any event is played. Exactly one background check
        // may be recorded, although two were asked for.
        QTRY_COMPARE(adapter.checks, QList<bool>{true});
        QVERIFY(!first.isFinished());
        QVERIFY(!second.isFinished());

        if (event == 0)
            adapter.found();
        else if (event == 1)
            adapter.notFound();
        else
            adapter.failed(QStringLiteral("фид не отвечает"));
        QVERIFY(settles(first));
        QVERIFY(settles(second));
        QCOMPARE(first.result(), outcome);
        QCOMPARE(second.result(), outcome);
        // Two callers share the check, but the signal must come once, and only when an update was
        // found.
        QCOMPARE(found.size(), event == 0 ? 1 : 0);
        if (event == 2) {
            QCOMPARE(log.linesStartingWith(QStringLiteral("AppUpdater: ")),
                     QStringList{QStringLiteral("AppUpdater: фид не отвечает")});
        }

        // The next check is a new one.
        const QFuture<UpdateCheckOutcome> third = updater.checkQuietly();
        // A second recorded call proves that the settled outcome is not handed out again.
        QTRY_COMPARE(adapter.checks.size(), 2);
        QVERIFY(!third.isFinished());
        adapter.notFound();
        QVERIFY(settles(third));
        QCOMPARE(third.result(), UpdateCheckOutcome::upToDate);
    }

    void quietCheckGivesUpAtItsLimitAndIgnoresALateEvent()
    {
        FakeUpdaterAdapter adapter;
        AppUpdater updater(adapter, kFeed);
        // The fake stays silent, so only this short limit can finish the check.
        updater.setQuietCheckLimit(std::chrono::milliseconds(30));
        const QFuture<UpdateCheckOutcome> quiet = updater.checkQuietly();
        QVERIFY(settles(quiet));
        QCOMPARE(quiet.result(), UpdateCheckOutcome::failed);

        // The answer that comes too late neither changes the old outcome nor settles a newer
        // check in advance.
        adapter.found();
        QCOMPARE(quiet.result(), UpdateCheckOutcome::failed);
        // Raised to a minute so that the limit cannot end the next check before the test answers
        // it.
        updater.setQuietCheckLimit(std::chrono::milliseconds(60000));
        const QFuture<UpdateCheckOutcome> next = updater.checkQuietly();
        QTRY_COMPARE(adapter.checks.size(), 2);
        QVERIFY(!next.isFinished());
        adapter.notFound();
        QVERIFY(settles(next));
        QCOMPARE(next.result(), UpdateCheckOutcome::upToDate);
    }

    void eventsWithNothingPendingChangeNothing()
    {
        FakeUpdaterAdapter adapter;
        AppUpdater updater(adapter, kFeed);
        // Start has to settle first: it registers the listener, and without one the events below
        // would reach nobody and prove nothing.
        QVERIFY(settles(updater.start()));
        adapter.notFound();
        adapter.failed(QStringLiteral("шум"));
        const QFuture<UpdateCheckOutcome> quiet = updater.checkQuietly();
        QTRY_COMPARE(adapter.checks.size(), 1);
        QVERIFY(!quiet.isFinished());
        adapter.found();
        QVERIFY(settles(quiet));
        QCOMPARE(quiet.result(), UpdateCheckOutcome::updateAvailable);
    }

    void aCheckThatCannotStartFails()
    {
        FakeUpdaterAdapter adapter;
        adapter.checkFails = true;
        test::LogCapture log;
        AppUpdater updater(adapter, kFeed);
        const QFuture<UpdateCheckOutcome> quiet = updater.checkQuietly();
        QVERIFY(settles(quiet));
        QCOMPARE(quiet.result(), UpdateCheckOutcome::failed);
        const QFuture<void> interactive = updater.checkInteractively();
        QVERIFY(settles(interactive));
        // The quiet check goes out as a background one (true), the interactive one does not
        // (false).
        QCOMPARE(adapter.checks, (QList<bool>{true, false}));
        // Here each failed check logs its own line, unlike a failed set-up, which is logged once.
        QCOMPARE(log.linesStartingWith(QStringLiteral("AppUpdater: ")),
                 QStringList(2, QStringLiteral("AppUpdater: проверка не удалась: нет сети")));
    }
};

MORVANE_TEST(TestAppUpdater)
#include "tst_app_updater.moc"
