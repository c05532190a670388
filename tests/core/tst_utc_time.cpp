/*
 * Checks a point in time kept as microseconds since the start of 1970 in UTC, on its way to ISO
 * text, back again and to QDateTime. Writing has one fixed form and must survive a round trip
 * exactly. Parsing accepts looser forms and brings them to the same count, but gives nothing for
 * text that is not a real date and time.
 */
#include "core/text/utc_time.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestUtcTime : public QObject
{
    Q_OBJECT

private slots:
    void writesIsoText_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        // The fraction has three digits when the microseconds make whole milliseconds and six
        // otherwise: 123000 gives .123 and 123456 gives .123456.
        QTest::newRow("milliseconds only") << qint64(1765620245123000) << "2025-12-13T10:04:05.123Z";
        QTest::newRow("microseconds") << qint64(1765620245123456) << "2025-12-13T10:04:05.123456Z";
        QTest::newRow("one microsecond") << qint64(1765620245000001) << "2025-12-13T10:04:05.000001Z";
        // The split into seconds must round down: -1 is second -1 plus 999999 microseconds, not
        // second 0 with a negative rest.
        QTest::newRow("before epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
    }
    void writesIsoText()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(UtcTime::fromMicroseconds(micros).toIsoString(), text);
        const auto parsed = UtcTime::parseIso(text);
        QVERIFY(parsed);
        QCOMPARE(parsed->microsecondsSinceEpoch(), micros);
    }

    void parsesTolerantly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros");
        const qint64 base = 1765620245000000; // 2025-12-13T10:04:05Z
        QTest::newRow("no fraction") << "2025-12-13T10:04:05Z" << base;
        // Digits after the sixth are cut off; rounding would give 123457.
        QTest::newRow("nanoseconds dropped") << "2025-12-13T10:04:05.123456789Z" << base + 123456;
        // The digits are a fraction of a second: .5 is 500000 microseconds, not 5.
        QTest::newRow("one digit") << "2025-12-13T10:04:05.5Z" << base + 500000;
        // The offset is taken off to reach UTC: 13:04 less 3 hours is 10:04. In the next row,
        // 07:04 at -0300 gains 3 hours.
        QTest::newRow("offset") << "2025-12-13T13:04:05+03:00" << base;
        QTest::newRow("compact offset") << "2025-12-13T07:04:05-0300" << base;
        QTest::newRow("no zone means UTC") << "2025-12-13 10:04:05" << base;
        QTest::newRow("no seconds") << "2025-12-13T10:04Z" << base - 5000000;
        // A bare date means midnight, 36245 seconds before the base. The qint64 factor keeps the
        // product of 36245000000 from overflowing an int.
        QTest::newRow("date only") << "2025-12-13" << base - (10 * 3600 + 4 * 60 + 5) * qint64(1000000);
    }
    void parsesTolerantly()
    {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        const auto parsed = UtcTime::parseIso(text);
        QVERIFY(parsed);
        QCOMPARE(parsed->microsecondsSinceEpoch(), micros);
    }

    void rejectsNonsense_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "вчера";
        QTest::newRow("month 13") << "2025-13-01T00:00:00Z";
        QTest::newRow("hour 25") << "2025-12-13T25:00:00Z";
        // The day is checked against its own month, not just against 31.
        QTest::newRow("february 30") << "2025-02-30T00:00:00Z";
        // A valid beginning is not enough; nothing may follow the zone.
        QTest::newRow("trailing text") << "2025-12-13T10:04:05Zx";
    }
    void rejectsNonsense()
    {
        QFETCH(QString, text);
        QVERIFY(!UtcTime::parseIso(text));
    }

    void convertsToDateTime()
    {
        const UtcTime time = UtcTime::fromMicroseconds(1765620245123999);
        // QDateTime holds milliseconds, so the last 999 microseconds are cut, not rounded up to
        // 124, and the way back yields 123000.
        QCOMPARE(time.toDateTime().toMSecsSinceEpoch(), qint64(1765620245123));
        QCOMPARE(UtcTime::fromDateTime(time.toDateTime()).microsecondsSinceEpoch(), qint64(1765620245123000));
        QVERIFY(UtcTime::fromMicroseconds(1) < UtcTime::fromMicroseconds(2));
    }
};

MORVANE_TEST(TestUtcTime)
#include "tst_utc_time.moc"
