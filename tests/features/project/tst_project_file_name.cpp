#include "features/project/domain/project_file_name.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestProjectFileName : public QObject
{
    Q_OBJECT

private slots:
    void suggestedName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain Cyrillic") << "Тихий сад" << "Тихий сад";
        QTest::newRow("colon and question mark") << "Том 1: Кто там?" << "Том 1 Кто там";
        QTest::newRow("every forbidden character")
            << "a<b>c:d\"e/f\\g|h?i*j" << "abcdefghij";
        QTest::newRow("control characters are removed, not spaced")
            << QString("Глава\tпервая\nвторая") << "Главапервая" + QString("вторая");
        QTest::newRow("runs of white space") << "  Тихий   \u00a0 сад  " << "Тихий сад";
        QTest::newRow("only forbidden characters") << "<>:?*" << "Новая книга";
        QTest::newRow("only spaces") << "   " << "Новая книга";
        QTest::newRow("NUL inside") << QString("Кни") + QChar(0) + "га" << "Книга";
        QTest::newRow("dots are kept") << "Т. 2" << "Т. 2";
    }

    void suggestedName()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(safeProjectFileName(title), expected);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no extension") << "/home/anna/Книга" << "/home/anna/Книга.mrv";
        QTest::newRow("already there") << "/home/anna/Книга.mrv" << "/home/anna/Книга.mrv";
        QTest::newRow("capitals are another extension")
            << "/home/anna/Книга.MRV" << "/home/anna/Книга.MRV.mrv";
        QTest::newRow("another extension") << "/tmp/book.txt" << "/tmp/book.txt.mrv";
    }

    void extension()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(withProjectFileExtension(path), expected);
    }
};

MORVANE_TEST(TestProjectFileName)
#include "tst_project_file_name.moc"
