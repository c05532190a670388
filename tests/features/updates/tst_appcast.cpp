/*
 * Checks the pure logic of the update feed: reading releases from XML, ordering versions, and
 * deciding whether a release is newer than the installed one. No network or updater takes part;
 * documents and release lists are built in memory and passed straight to the functions. Most tests
 * are table-driven, with a _data method that fills the rows for the test of the same name.
 */
#include "features/updates/domain/appcast.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// Items are pasted in unescaped, so they must be well-formed XML. The root declares the sparkle
// prefix they use; without that the parser is expected to refuse the document.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Морвейн</title>"
        + items + "</channel></rss>";
}

} // namespace

class TestAppcast : public QObject
{
    Q_OBJECT

private slots:
    void readsVersionsFromEnclosuresAndElements()
    {
        const auto releases = parseAppcast(feed(
            "<item><title>0.2.0</title>"
            "<enclosure url=\"https://example.org/a.zip\" sparkle:version=\"11\" "
            "sparkle:shortVersionString=\"0.2.0\" length=\"1\"/></item>"
            "<item><sparkle:version>9</sparkle:version>"
            "<sparkle:shortVersionString> 0.1.8 </sparkle:shortVersionString></item>"
            "<item><title>без версии</title></item>"));
        // Document order is kept, the spaces around 0.1.8 are trimmed, and the item without a
        // version leaves no entry.
        QCOMPARE(releases, (QList<AppcastRelease>{{"11", "0.2.0"}, {"9", "0.1.8"}}));
    }

    void refusesWhatIsNotAFeed_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("broken") << QByteArray("<rss><channel></rss>");
        QTest::newRow("other root") << QByteArray("<html><body/></html>");
        // The entity would expand to eight letters only; the feed is refused all the same, however
        // small the expansion.
        QTest::newRow("document type") << QByteArray(
            "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaa\">]><rss><channel>&a;</channel></rss>");
        // Differs from a readable item in that nothing declares the prefix.
        QTest::newRow("undeclared prefix")
            << QByteArray("<rss><channel><item><sparkle:version>2</sparkle:version></item>"
                          "</channel></rss>");
    }

    void refusesWhatIsNotAFeed()
    {
        QFETCH(QByteArray, document);
        try {
            parseAppcast(document);
            // Without this line a parse that returns normally would let the test pass.
            QFAIL("a broken feed was read");
        } catch (const AppcastFormatException &error) {
            QCOMPARE(error.message(), QStringLiteral("Фид обновлений не удалось прочитать."));
        }
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        // Parts compare as numbers: 10 is above 9, whereas comparing the text would put "1.10"
        // first.
        QTest::newRow("numeric parts") << "1.10" << "1.9" << 1;
        QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("build numbers") << "9" << "10" << -1;
        QTest::newRow("pre-release below release") << "2b1" << "2" << -1;
        QTest::newRow("pre-releases by suffix") << "2b1" << "2b2" << -1;
        QTest::newRow("equal") << "0.1.9" << "0.1.9" << 0;
        // The left number does not fit in 64 bits, so a plain integer conversion would not rank it
        // properly.
        QTest::newRow("huge part") << "99999999999999999999999" << "5" << 1;
    }

    void comparesVersions()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        QCOMPARE(compareVersions(left, right), order);
        // Swapping the sides must flip the sign, so the result has to be exactly -1, 0 or 1.
        QCOMPARE(compareVersions(right, left), -order);
    }

    void offersAnUpdateOnlyForANewerRelease_data()
    {
        // The rows are judged against an installed version 0.1.9 with build 10, which the test
        // passes in.
        QTest::addColumn<QList<AppcastRelease>>("releases");
        QTest::addColumn<bool>("offered");
        QTest::newRow("none") << QList<AppcastRelease>{} << false;
        QTest::newRow("same build") << QList<AppcastRelease>{{"10", "0.1.9"}} << false;
        // One newer build is enough: 9 is below the installed 10, but 11 is above it.
        QTest::newRow("newer build") << QList<AppcastRelease>{{"9", "0.1.8"}, {"11", "0.2"}}
                                     << true;
        // The build number decides even when the visible version looks newer.
        QTest::newRow("build wins") << QList<AppcastRelease>{{"10", "0.3.0"}} << false;
        // Here the visible version decides, and 0.1.10 beats 0.1.9 because 10 is above 9 as a
        // number.
        QTest::newRow("version only") << QList<AppcastRelease>{{"", "0.1.10"}} << true;
        QTest::newRow("older version only") << QList<AppcastRelease>{{"", "0.1.8"}} << false;
    }

    void offersAnUpdateOnlyForANewerRelease()
    {
        QFETCH(QList<AppcastRelease>, releases);
        QFETCH(bool, offered);
        QCOMPARE(appcastOffersUpdate(releases, QStringLiteral("0.1.9"), 10), offered);
    }
};

MORVANE_TEST(TestAppcast)
#include "tst_appcast.moc"
