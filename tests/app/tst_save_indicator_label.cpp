// The words of the title bar's save state, with the Russian minute forms.
#include "support/test_registry.h"

#include "app/save_indicator_label.h"
#include "core/ui/morvane_theme.h"

#include <QTest>

using namespace morvane;

// The label function takes the current time as an argument, so the rows can set exact ages without
// depending on the clock.
class TestSaveIndicatorLabel : public QObject
{
    Q_OBJECT

private slots:
    void savedLabel_data()
    {
        QTest::addColumn<qint64>("secondsAgo"); // -1: no time known
        QTest::addColumn<QString>("label");
        QTest::newRow("no time") << qint64(-1) << QStringLiteral("Все изменения сохранены");
        QTest::newRow("now") << qint64(0) << QStringLiteral("Сохранено только что");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("Сохранено только что");
        QTest::newRow("1 min") << qint64(60) << QStringLiteral("Сохранено 1 минуту назад");
        // 119 / 60 is cut down to 1; rounding to the nearest minute would give 2.
        QTest::newRow("1 min 59 s, truncated")
            << qint64(119) << QStringLiteral("Сохранено 1 минуту назад");
        QTest::newRow("3 min") << qint64(180) << QStringLiteral("Сохранено 3 минуты назад");
        QTest::newRow("5 min") << qint64(300) << QStringLiteral("Сохранено 5 минут назад");
        // 11 and 14 take the form «минут» whatever their last digit, while 21 and 22 below follow
        // the last digit again: «минуту» and «минуты».
        QTest::newRow("11 min") << qint64(660) << QStringLiteral("Сохранено 11 минут назад");
        QTest::newRow("14 min") << qint64(840) << QStringLiteral("Сохранено 14 минут назад");
        QTest::newRow("21 min") << qint64(1260) << QStringLiteral("Сохранено 21 минуту назад");
        QTest::newRow("22 min") << qint64(1320) << QStringLiteral("Сохранено 22 минуты назад");
        // The exception for 11 to 14 goes by the last two digits: 112 % 100 is 12, so «минут»,
        // although 112 % 10 is 2 and alone would give «минуты».
        QTest::newRow("112 min") << qint64(6720) << QStringLiteral("Сохранено 112 минут назад");
        // A save time ahead of the clock, here 12:10 against 12:00, must not produce a negative
        // number of minutes.
        QTest::newRow("saved in the future")
            << qint64(-600) << QStringLiteral("Сохранено только что");
    }

    void savedLabel()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, label);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        std::optional<QDateTime> savedAt;
        // -1 leaves the time empty, so it cannot stand for a save one second ahead. For 60 the
        // save time becomes 11:59.
        if (secondsAgo != -1)
            savedAt = now.addSecs(-secondsAgo);
        QCOMPARE(saveIndicatorLabel(MorvaneSaveIndicator::saved, savedAt, now), label);
    }

    void otherStates_data()
    {
        // The saved and saving rows share the accent colour, so only the words tell these two
        // apart.
        QTest::addColumn<MorvaneSaveIndicator>("indicator");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("saved") << MorvaneSaveIndicator::saved
                               << QStringLiteral("Сохранено только что") << theme::kAccent;
        QTest::newRow("pending") << MorvaneSaveIndicator::pending
                                 << QStringLiteral("Есть несохранённые правки") << theme::kPending;
        QTest::newRow("saving") << MorvaneSaveIndicator::saving << QStringLiteral("Сохранение")
                                << theme::kAccent;
        QTest::newRow("failed") << MorvaneSaveIndicator::failed
                                << QStringLiteral("Не удалось сохранить") << theme::kDanger;
    }

    void otherStates()
    {
        QFETCH(MorvaneSaveIndicator, indicator);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The save time equals the current time, which gives the saved row its «только что»; the
        // other rows expect words without any time.
        QCOMPARE(saveIndicatorLabel(indicator, now, now), label);
        QCOMPARE(saveIndicatorColour(indicator), colour);
    }

    void lastChangeTitle()
    {
        // The namespace is written out because this test method has the same name and would hide
        // the function.
        QCOMPARE(morvane::lastChangeTitle(std::nullopt),
            QStringLiteral("Последнее изменение: только что"));
        // Built as local time and passed as UTC, so 09:05 comes back in any time zone only if the
        // function converts to local time. The leading zero is expected too.
        const QDateTime local(QDate(2026, 3, 1), QTime(9, 5), Qt::LocalTime);
        QCOMPARE(
            morvane::lastChangeTitle(local.toUTC()), QStringLiteral("Последнее изменение: 09:05"));
    }
};

MORVANE_TEST(TestSaveIndicatorLabel)
#include "tst_save_indicator_label.moc"
