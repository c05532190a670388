/*
 * Checks the small helpers behind Russian messages: joining a message after a colon, putting a
 * noun in the form a number calls for, and writing file sizes. It also checks that an exception's
 * text is its message alone and that log lines keep the beginnings by which they are searched. The
 * first three run from tables of finished text, so a changed rule shows up as a changed sentence.
 */
#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "core/text/after_colon.h"
#include "core/text/russian_file_size.h"
#include "core/text/russian_plural.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestTextBasics : public QObject
{
    Q_OBJECT

private slots:
    // A message after a colon goes on as the same sentence: its first word in lower case, unless
    // it is a name or an abbreviation, which keep their capitals.
    void aMessageAfterAColonReadsOn_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("joined");
        const auto row = [](const char *name, const char *message, const char *joined) {
            QTest::newRow(name) << QString::fromUtf8(message) << QString::fromUtf8(joined);
        };
        // A capital that is a whole word by itself is lowered, unlike the two capitals of ИИ
        // below, which mark an abbreviation.
        row("a word of one letter", "В документе Word есть комментарий.",
            "Не удалось: в документе Word есть комментарий.");
        // Only the first letter changes; the later colon and the path stay as they were.
        row("an ordinary word", "Файл проекта не найден: /tmp/а.mrv",
            "Не удалось: файл проекта не найден: /tmp/а.mrv");
        row("already in lower case", "нет места на диске", "Не удалось: нет места на диске");
        // A word in Latin letters keeps its capital, whether it is a name or the start of an
        // English sentence.
        row("a Latin name", "Word не открыл файл", "Не удалось: Word не открыл файл");
        row("a system's English text", "Permission denied", "Не удалось: Permission denied");
        row("a Russian abbreviation", "ИИ не ответил", "Не удалось: ИИ не ответил");
        row("a Latin abbreviation", "ZIP повреждён", "Не удалось: ZIP повреждён");
        // The text begins with a quotation mark, so there is no first letter to lower, and the
        // quoted title keeps its capital.
        row("a quotation", "«Глава 1» не прочитана", "Не удалось: «Глава 1» не прочитана");
        row("a number", "3 главы не прочитаны", "Не удалось: 3 главы не прочитаны");
        row("one letter alone", "Я", "Не удалось: я");
        // An empty message still leaves the colon and the space.
        row("nothing", "", "Не удалось: ");
    }
    void aMessageAfterAColonReadsOn()
    {
        QFETCH(QString, message);
        QFETCH(QString, joined);
        QCOMPARE(afterColon(QStringLiteral("Не удалось"), message), joined);
    }

    // Each count against several nouns, so that a rule fitted to one word cannot pass.
    void russianPlurals_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("chapters");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("fragments");
        struct Row
        {
            qint64 count;
            const char *minutes, *chapters, *words, *fragments;
        };
        // The last two digits decide. A final 1 takes the first form and 2 to 4 the second, but 11
        // to 14 take the third: 21 goes with 1, while 111 and 112 go with 11 and 12. The sign does
        // not matter, so -1 reads like 1.
        const Row rows[] = {
            { 0, "минут", "глав", "слов", "фрагментов" },
            { 1, "минуту", "глава", "слово", "фрагмент" },
            { 2, "минуты", "главы", "слова", "фрагмента" },
            { 4, "минуты", "главы", "слова", "фрагмента" },
            { 5, "минут", "глав", "слов", "фрагментов" },
            { 11, "минут", "глав", "слов", "фрагментов" },
            { 12, "минут", "глав", "слов", "фрагментов" },
            { 14, "минут", "глав", "слов", "фрагментов" },
            { 21, "минуту", "глава", "слово", "фрагмент" },
            { 22, "минуты", "главы", "слова", "фрагмента" },
            { 25, "минут", "глав", "слов", "фрагментов" },
            { 101, "минуту", "глава", "слово", "фрагмент" },
            { 111, "минут", "глав", "слов", "фрагментов" },
            { 112, "минут", "глав", "слов", "фрагментов" },
            { 1004, "минуты", "главы", "слова", "фрагмента" },
            { -1, "минуту", "глава", "слово", "фрагмент" },
        };
        for (const Row &row : rows) {
            const QString n = QString::number(row.count) + u' ';
            // The row is named after its count, so a failure tells which number went wrong.
            QTest::newRow(qPrintable(QString::number(row.count)))
                << row.count << n + QString::fromUtf8(row.minutes)
                << n + QString::fromUtf8(row.chapters) << n + QString::fromUtf8(row.words)
                << n + QString::fromUtf8(row.fragments);
        }
    }
    void russianPlurals()
    {
        QFETCH(qint64, count);
        QFETCH(QString, minutes);
        QFETCH(QString, chapters);
        QFETCH(QString, words);
        QFETCH(QString, fragments);
        // The forms are passed for 1, for 2 to 4 and for 5 and up, in that order. The caller picks
        // the grammatical case: here минуту is an accusative, while the nouns below are
        // nominative.
        QCOMPARE(russianCount(count, "минуту", "минуты", "минут"), minutes);
        QCOMPARE(russianCount(count, "глава", "главы", "глав"), chapters);
        QCOMPARE(russianCount(count, "слово", "слова", "слов"), words);
        QCOMPARE(russianCount(count, "фрагмент", "фрагмента", "фрагментов"), fragments);
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << qint64(0) << "0 байт";
        QTest::newRow("one") << qint64(1) << "1 байт";
        QTest::newRow("few") << qint64(2) << "2 байта";
        // The last size still given in bytes; it ends in 3 and so takes the form байта.
        QTest::newRow("1023") << qint64(1023) << "1023 байта";
        QTest::newRow("a kilobyte") << qint64(1024) << "1 КБ";
        // 1536 / 1024 = 1.5, written with a comma; a whole result, as in the row above, has no
        // decimal part.
        QTest::newRow("a decimal comma") << qint64(1536) << "1,5 КБ";
        // 300000 / 1024 is about 292.97; a value this large is rounded to a whole number.
        QTest::newRow("whole above ten") << qint64(300000) << "293 КБ";
        // 1048352 bytes are about 1023.8 KB, which would round to 1024 KB; the unit has to be
        // chosen with the rounding in mind.
        QTest::newRow("rounds up into the next unit") << qint64(1023 * 1024 + 800) << "1 МБ";
        // The qint64 comes first so that the whole product is 64 bits wide: 3 × 1024³ = 3221225472
        // does not fit in a 32-bit int. Half of it is 1.5 GB.
        QTest::newRow("gigabytes") << qint64(3) * 1024 * 1024 * 1024 / 2 << "1,5 ГБ";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(russianFileSize(bytes), expected);
    }

    void exceptionTextIsTheMessageAlone()
    {
        const FileWriteException error(QStringLiteral("Не удалось сохранить файл «a»: нет места"));
        QCOMPARE(error.toString(), QStringLiteral("Не удалось сохранить файл «a»: нет места"));
        // what() gives bytes, which must be the same message in UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), error.message());
        // Read through the base class, since a handler may catch the error as a MorvaneException.
        const MorvaneException &base = error;
        QCOMPARE(base.message(), error.message());
    }

    void logLinesKeepTheirPrefix()
    {
        // Has to exist before the first line is logged, or that line is missed.
        test::LogCapture capture;
        qCInfo(lcProject).noquote() << "Открытие проекта: распаковка" << 12 << "мс";
        qCInfo(lcApp).noquote() << "Автооткрытие проекта не удалось: нет файла";
        // The search sees the message without its category. The stream puts the spaces around 12
        // by itself.
        QCOMPARE(capture.linesStartingWith("Открытие проекта: "),
                 QStringList{"Открытие проекта: распаковка 12 мс"});
        // The full lines do carry the category in front of the message.
        QVERIFY(capture.lines().contains("morvane.app: Автооткрытие проекта не удалось: нет файла"));
    }
};

MORVANE_TEST(TestTextBasics)
#include "tst_text_basics.moc"
