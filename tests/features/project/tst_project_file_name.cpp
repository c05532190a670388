/*
 * Pins down how a book's title becomes a file name and how a chosen path gets its .mrv ending.
 * safeProjectFileName drops forbidden characters, joins white space, falls back to a default name
 * when nothing is left and cuts long titles. withProjectFileExtension only appends, and leaves a
 * path alone when it already ends in .mrv.
 */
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
        // Tab and newline are white space as well, so they must be dropped before runs of spaces
        // are joined; otherwise a space would appear between the words.
        QTest::newRow("control characters are removed, not spaced")
            << QString("Глава\tпервая\nвторая") << "Главапервая" + QString("вторая");
        // The no-break space counts as white space, so the whole run between the words shrinks to
        // one plain space.
        QTest::newRow("runs of white space") << "  Тихий   \u00a0 сад  " << "Тихий сад";
        QTest::newRow("only forbidden characters") << "<>:?*" << "Новая книга";
        QTest::newRow("only spaces") << "   " << "Новая книга";
        // The NUL is added as a QChar because a string literal would end at it.
        QTest::newRow("NUL inside") << QString("Кни") + QChar(0) + "га" << "Книга";
        QTest::newRow("dots are kept") << "Т. 2" << "Т. 2";
    }

    void suggestedName()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(safeProjectFileName(title), expected);
    }

    void aLongTitleIsCutToFitTheFileSystem_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expectedStart");

        QTest::newRow("Cyrillic, two bytes a letter") << QString(300, QChar(u'ж')) << "жжж";
        QTest::newRow("Latin") << QString(400, QChar(u'a')) << "aaa";
        // Four bytes each, two UTF-16 units each: a cut inside a pair would leave half a letter.
        QTest::newRow("surrogate pairs") << QString::fromUtf8("𝔄").repeated(100) << "𝔄";
        QTest::newRow("combining accents") << QString::fromUtf16(u"и\u0301").repeated(100)
                                           << "и";
    }

    void aLongTitleIsCutToFitTheFileSystem()
    {
        QFETCH(QString, title);
        QFETCH(QString, expectedStart);
        const QString name = safeProjectFileName(title);
        const QString file = name + QStringLiteral(".mrv");
        // The limit of 255 is in UTF-8 bytes and includes the extension, which leaves 251 for the
        // name. For two-byte letters that is 125 letters, or 250 bytes, and 254 with .mrv.
        QVERIFY2(file.toUtf8().size() <= 255, qPrintable(QString::number(file.toUtf8().size())));
        // The lower bound catches a cut that throws away much more of the title than it has to.
        QVERIFY(file.toUtf8().size() > 240);
        QVERIFY(name.startsWith(expectedStart));
        // The name is a plain beginning of the title, with nothing such as an ellipsis added at
        // the cut.
        QVERIFY(title.startsWith(name));
        QVERIFY(!name.back().isHighSurrogate());
        // The cut falls between two letters as the reader sees them, never before an accent.
        QVERIFY(title.at(name.size()).category() != QChar::Mark_NonSpacing);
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
