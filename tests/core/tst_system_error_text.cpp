// Why a file failed, in the author's language: the common system errors read in Russian, and the
// system's own text is kept for the log.
#include "core/io/system_error_text.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace morvane;

class TestSystemErrorText : public QObject
{
    Q_OBJECT

private slots:
    void commonErrorsReadRussian_data()
    {
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no space") << ENOSPC << "на диске не осталось места";
        QTest::newRow("quota") << EDQUOT << "исчерпана дисковая квота";
        QTest::newRow("no permission") << EACCES << "нет прав на доступ к файлу или папке";
        QTest::newRow("not permitted") << EPERM << "нет прав на доступ к файлу или папке";
        QTest::newRow("read-only") << EROFS << "диск доступен только для чтения";
        QTest::newRow("not found") << ENOENT << "файл или папка не найдены";
        QTest::newRow("name too long") << ENAMETOOLONG << "слишком длинное имя файла";
        QTest::newRow("unusual") << EXDEV << "системная ошибка " + QString::number(EXDEV);
    }

    void commonErrorsReadRussian()
    {
        QFETCH(int, errorNumber);
        QFETCH(QString, expected);
        test::LogCapture log;
        QCOMPARE(russianSystemError(errorNumber), expected);
        // The system's wording is not lost: it is what a developer reads in the log.
        QCOMPARE(log.linesStartingWith(QStringLiteral("Системная ошибка ")).size(), 1);
    }

    void aFailedFileNamesItsReason_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "missing/book.mrv" << false << "файл или папка не найдены";
        // Qt refuses a folder in its own words, which no errno's text matches.
        QTest::newRow("a folder") << "." << false << "на этом месте папка, а не файл";
        // Every write to this device fails as a full disk does.
        QTest::newRow("full disk") << "/dev/full" << true << "на диске не осталось места";
    }

    void aFailedFileNamesItsReason()
    {
        QFETCH(QString, path);
        QFETCH(bool, write);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QFile file(path.startsWith(u'/') ? path : folder.filePath(path));
        if (!write) {
            QVERIFY(!file.open(QIODevice::ReadOnly));
        } else {
            if (!file.open(QIODevice::WriteOnly))
                QSKIP("/dev/full is not available here");
            file.write(QByteArray(4096, 'x'));
            QVERIFY(!file.flush());
        }
        test::LogCapture log;
        QCOMPARE(russianFileError(file), expected);
        QVERIFY(log.linesStartingWith(QStringLiteral("Ошибка файла "))
                    .value(0)
                    .contains(file.errorString()));
    }
};

MORVANE_TEST(TestSystemErrorText)
#include "tst_system_error_text.moc"
