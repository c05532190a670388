/*
 * Checks ids made from a prefix, a clock in microseconds and a 32-bit random number. Both sources
 * are passed as callables, so pinned() can freeze them and whole ids can be compared, while one
 * test uses the default sources and checks only shape and distinctness.
 */
#include "core/text/ids.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace morvane;

class TestIds : public QObject
{
    Q_OBJECT

    static IdSources pinned(qint64 micros, quint32 random)
    {
        return IdSources{[micros] { return micros; }, [random] { return random; }};
    }

private slots:
    void base36()
    {
        QCOMPARE(toBase36(0), QStringLiteral("0"));
        QCOMPARE(toBase36(35), QStringLiteral("z"));
        QCOMPARE(toBase36(36), QStringLiteral("10"));
        // The largest 32-bit value takes seven digits, hence the limit of seven in the shape
        // checked below.
        QCOMPARE(toBase36(0xFFFFFFFFu), QStringLiteral("1z141z3"));
    }

    void pinnedShapes()
    {
        const IdSources sources = pinned(1765620245123456, 0xFFFFFFFFu);
        const QString time36 = QString::number(1765620245123456LL, 36);
        QCOMPARE(newIdSuffix(sources), time36 + "-1z141z3");
        QCOMPARE(newTypedId(u"chapter-", sources), "chapter-" + time36 + "-1z141z3");
        // This kind of id writes the time in decimal and has no random part.
        QCOMPARE(newMicrosecondId(u"note-", sources), QStringLiteral("note-1765620245123456"));
    }

    void realSourcesGiveWellFormedDistinctIds()
    {
        static const QRegularExpression shape(QStringLiteral("^char-[0-9a-z]+-[0-9a-z]{1,7}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = newTypedId(u"char-");
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A set drops duplicates, so 200 entries mean that no id came twice.
        QCOMPARE(seen.size(), 200);
    }

    void countedIdsDifferInTheSameMicrosecond()
    {
        CountedIdGenerator generator(pinned(42, 0));
        // With clock and random number frozen, only the counter tells the ids apart; it runs on
        // across prefixes: 0, 1, 2.
        QCOMPARE(generator.next(u"morvane-block-"), QStringLiteral("morvane-block-42-0"));
        QCOMPARE(generator.next(u"morvane-page-"), QStringLiteral("morvane-page-42-1"));
        QCOMPARE(generator.next(u"morvane-proposal-"), QStringLiteral("morvane-proposal-42-2"));
    }
};

MORVANE_TEST(TestIds)
#include "tst_ids.moc"
