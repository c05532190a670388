#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "core/text/russian_plural.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestTextBasics : public QObject
{
    Q_OBJECT

private slots:
    void russianPlurals_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        const QList<QPair<qint64, QString>> rows = {
            {0, "0 минут"},   {1, "1 минуту"},    {2, "2 минуты"},   {3, "3 минуты"},
            {4, "4 минуты"},  {5, "5 минут"},     {11, "11 минут"},  {12, "12 минут"},
            {14, "14 минут"}, {21, "21 минуту"},  {22, "22 минуты"}, {101, "101 минуту"},
            {111, "111 минут"}, {112, "112 минут"}, {1004, "1004 минуты"}, {-1, "-1 минуту"},
        };
        for (const auto &[count, expected] : rows)
            QTest::newRow(qPrintable(QString::number(count))) << count << expected;
    }
    void russianPlurals()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(russianCount(count, "минуту", "минуты", "минут"), expected);
    }

    void exceptionTextIsTheMessageAlone()
    {
        const FileWriteException error(QStringLiteral("Не удалось сохранить файл «a»: нет места"));
        QCOMPARE(error.toString(), QStringLiteral("Не удалось сохранить файл «a»: нет места"));
        QCOMPARE(QString::fromUtf8(error.what()), error.message());
        const MorvaneException &base = error;
        QCOMPARE(base.message(), error.message());
    }

    void logLinesKeepTheirPrefix()
    {
        test::LogCapture capture;
        qCInfo(lcProject).noquote() << "Открытие проекта: распаковка" << 12 << "мс";
        qCInfo(lcApp).noquote() << "Автооткрытие проекта не удалось: нет файла";
        QCOMPARE(capture.linesStartingWith("Открытие проекта: "),
                 QStringList{"Открытие проекта: распаковка 12 мс"});
        QVERIFY(capture.lines().contains("morvane.app: Автооткрытие проекта не удалось: нет файла"));
    }
};

MORVANE_TEST(TestTextBasics)
#include "tst_text_basics.moc"
