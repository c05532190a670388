/*
 * Tests the network updater against a real HTTPS server on the local machine, so certificates,
 * redirects, status codes and size limits go through the actual network stack. Each test sets the
 * server's answers first, then points an adapter at it and waits for the outcome, either through
 * AppUpdater or through a listener that records events. The waits keep the event loop running,
 * which the server needs in order to answer. The tests of addresses and of the environment
 * variable need no server.
 */
#include "features/updates/application/app_updater.h"
#include "features/updates/infrastructure/network_updater_adapter.h"
#include "core/base/morvane_exception.h"
#include "local_tls_server.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// The server keys its answers and its request counts by path, so both sides must use the same
// string.
const QString kFeedPath = QStringLiteral("/morvane/stable/macos/appcast.xml");

// The visible version is fixed at 0.2.0, above the 0.1.9 the tests install, so only the build can
// make the outcome differ. With build 10 the feed must count as up to date even though 0.2.0 looks
// newer.
QByteArray feedWithBuild(int build)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
           "<item><enclosure url=\"https://example.org/m.zip\" sparkle:version=\""
        + QByteArray::number(build) + "\" sparkle:shortVersionString=\"0.2.0\"/></item>"
        + "</channel></rss>";
}

// Keeps events as text in order of arrival, so one comparison covers both their kind and their
// number. Adapters get a plain pointer to it.
class RecordingListener : public UpdaterEventListener
{
public:
    QStringList events;
    void updaterFailed(const QString &message) override { events << "error: " + message; }
    void updateFound() override { events << QStringLiteral("found"); }
    void noUpdateFound() override { events << QStringLiteral("none"); }
};

} // namespace

class TestNetworkUpdaterAdapter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the other tests if it fails, since most of them would fail
    // without TLS.
    void initTestCase() { QVERIFY(QSslSocket::supportsSsl()); }

    void reportsWhatTheFeedOffers_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<UpdateCheckOutcome>("outcome");
        QTest::newRow("newer build") << 11 << UpdateCheckOutcome::updateAvailable;
        QTest::newRow("same build") << 10 << UpdateCheckOutcome::upToDate;
    }

    void reportsWhatTheFeedOffers()
    {
        QFETCH(int, build);
        QFETCH(UpdateCheckOutcome, outcome);
        test::LocalTlsServer server;
        QVERIFY(server.isListening());
        server.respond(kFeedPath, {200, feedWithBuild(build), {}});
        NetworkUpdaterAdapter adapter(QStringLiteral("0.1.9"), 10);
        // The certificate is made at run time, so the system does not know it; this must be set
        // before the check starts.
        adapter.setSslConfiguration(server.clientConfiguration());
        AppUpdater updater(adapter, server.url(kFeedPath));

        const QFuture<UpdateCheckOutcome> check = updater.checkQuietly();
        QTRY_VERIFY(check.isFinished());
        QCOMPARE(check.result(), outcome);
        QCOMPARE(server.requestCount(kFeedPath), 1);
    }

    void failsOnWhatCannotBeTrusted_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<test::LocalTlsServer::Response>("response");
        QTest::addColumn<QString>("error");
        // The feed is a good one with a newer build, so the certificate is the only possible cause
        // of the refusal.
        QTest::newRow("unknown certificate")
            << false << test::LocalTlsServer::Response{200, feedWithBuild(11), {}}
            << "Не удалось получить фид обновлений: ";
        // An expected text that ends in a colon is only the beginning of the message, which is why
        // the test compares with startsWith.
        QTest::newRow("missing feed")
            << true << test::LocalTlsServer::Response{404, "нет", {}}
            << "Не удалось получить фид обновлений: ";
        QTest::newRow("not a feed") << true << test::LocalTlsServer::Response{200, "<html/>", {}}
                                    << "Фид обновлений не удалось прочитать.";
        // The message must name the insecure redirect, so following it and then failing to connect
        // would not satisfy this row.
        QTest::newRow("redirect to http")
            << true
            << test::LocalTlsServer::Response{302, {}, "http://127.0.0.1:1/appcast.xml"}
            << "Фид обновлений перенаправляет на незащищённый адрес, проверка прервана.";
        // Ten bytes over the limit. The body is not a feed either, so getting the size message
        // shows that the limit is applied before parsing.
        QTest::newRow("oversized") << true
                                   << test::LocalTlsServer::Response{
                                          200, QByteArray(kMaxFeedBytes + 10, 'x'), {}}
                                   << "Фид обновлений слишком велик, проверка прервана.";
    }

    void failsOnWhatCannotBeTrusted()
    {
        QFETCH(bool, trusted);
        QFETCH(test::LocalTlsServer::Response, response);
        QFETCH(QString, error);
        test::LocalTlsServer server;
        server.respond(kFeedPath, response);
        NetworkUpdaterAdapter adapter(QStringLiteral("0.1.9"), 10);
        if (trusted)
            adapter.setSslConfiguration(server.clientConfiguration());
        RecordingListener listener;
        adapter.addListener(&listener);
        // The returned futures are ignored here and below; the outcome is read from the listener.
        adapter.setFeedUrl(server.url(kFeedPath));
        adapter.checkForUpdates(true);
        QTRY_COMPARE(listener.events.size(), 1);
        QVERIFY2(listener.events.first().startsWith("error: " + error),
                 qPrintable(listener.events.first()));
        // A failed check must also leave the adapter idle.
        QVERIFY(!adapter.isChecking());
    }

    void followsASecureRedirect()
    {
        test::LocalTlsServer server;
        server.respond(QStringLiteral("/old.xml"),
                       {302, {}, server.url(kFeedPath).toString().toUtf8()});
        server.respond(kFeedPath, {200, feedWithBuild(12), {}});
        NetworkUpdaterAdapter adapter(QStringLiteral("0.1.9"), 10);
        adapter.setSslConfiguration(server.clientConfiguration());
        RecordingListener listener;
        adapter.addListener(&listener);
        // Added twice on purpose: the single "found" expected below shows that a repeated listener
        // is notified once.
        adapter.addListener(&listener);
        adapter.setFeedUrl(server.url(QStringLiteral("/old.xml")));
        adapter.checkForUpdates(false);
        // A second check while one runs joins it.
        adapter.checkForUpdates(true);
        QTRY_COMPARE(listener.events, QStringList{QStringLiteral("found")});
        // One fetch of the final address for two calls confirms that the second check joined the
        // first.
        QCOMPARE(server.requestCount(kFeedPath), 1);
    }

    void acceptsOnlySecureFeedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http") << "http://updates.example.org/appcast.xml";
        QTest::newRow("file") << "file:///tmp/appcast.xml";
        // Three slashes leave the host part empty, though the scheme is right.
        QTest::newRow("no host") << "https:///appcast.xml";
        QTest::newRow("garbage") << "не адрес";
    }

    void acceptsOnlySecureFeedAddresses()
    {
        QFETCH(QString, address);
        NetworkUpdaterAdapter adapter(QStringLiteral("0.1.9"), 10);
        QVERIFY_THROWS_EXCEPTION(MorvaneException, adapter.setFeedUrl(QUrl(address)));
        // The refused address must not be kept, so a check afterwards has no feed and throws as
        // well.
        QVERIFY_THROWS_EXCEPTION(MorvaneException, adapter.checkForUpdates(true));
    }

    void readsTheFeedAddressFromTheEnvironment()
    {
        // Clears whatever the surrounding environment may have set, so the unset case really is
        // tested.
        qunsetenv(kUpdateFeedVariable);
        QVERIFY(!updateFeedUrlFromEnvironment());
        // The spaces at both ends must be trimmed before the address is read.
        qputenv(kUpdateFeedVariable, " https://updates.example.org/feed.xml ");
        QCOMPARE(updateFeedUrlFromEnvironment(),
                 QUrl(QStringLiteral("https://updates.example.org/feed.xml")));
        qunsetenv(kUpdateFeedVariable);
    }
};

MORVANE_TEST(TestNetworkUpdaterAdapter)
#include "tst_network_updater_adapter.moc"
