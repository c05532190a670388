/*
 * Checks how findings already made are carried across an edit before the text is checked again.
 * Each row gives the new text of one block and the ids of the findings expected to survive. A
 * finding stays if its word is untouched, moving with the text around it, and goes if the edit
 * changes the word or joins letters to it.
 */
#include "features/text_analysis/domain/diagnostics_after_edit.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestDiagnosticsAfterEdit : public QObject
{
    Q_OBJECT

private slots:
    void followsTheEdit_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("ids");
        // An id holds the block and the range, end exclusive, so comparing ids compares positions:
        // "превед" at 4 with six letters gives "hunspell:b:4:10".
        const auto ids = [](std::initializer_list<const char *> list) {
            QStringList result;
            for (const char *id : list)
                result.append(QString::fromLatin1(id));
            return result;
        };
        // The findings of "кот превед мирр": превед 4–10, мирр 11–15.
        QTest::newRow("typed at the end") << "кот превед мирр и"
                                          << ids({ "hunspell:b:4:10", "hunspell:b:11:15" });
        // Two characters go in front, so 4–10 becomes 6–12 and 11–15 becomes 13–17.
        QTest::newRow("typed before both") << "а кот превед мирр"
                                           << ids({ "hunspell:b:6:12", "hunspell:b:13:17" });
        QTest::newRow("deleted before both") << "превед мирр"
                                             << ids({ "hunspell:b:0:6", "hunspell:b:7:11" });
        // The changed word is dropped, while the one behind the edit moves by one to 12–16.
        QTest::newRow("typed inside a word") << "кот преввед мирр" << ids({ "hunspell:b:12:16" });
        QTest::newRow("letter joined at a word's end") << "кот преведа мирр"
                                                       << ids({ "hunspell:b:12:16" });
        QTest::newRow("letter joined at a word's start") << "кот апревед мирр"
                                                         << ids({ "hunspell:b:12:16" });
        QTest::newRow("space between words") << "кот превед  мирр"
                                             << ids({ "hunspell:b:4:10", "hunspell:b:12:16" });
        // Removing the space changes both words at once, so neither finding survives.
        QTest::newRow("spaces joined two words") << "кот преведмирр" << ids({});
        // The edit starts right where "превед" ends but adds no letter to it, so that finding
        // stays.
        QTest::newRow("block cut after a word") << "кот превед" << ids({ "hunspell:b:4:10" });
        QTest::newRow("block cut inside a word") << "кот пре" << ids({});
        QTest::newRow("unchanged") << "кот превед мирр"
                                   << ids({ "hunspell:b:4:10", "hunspell:b:11:15" });
    }

    void followsTheEdit()
    {
        QFETCH(QString, after);
        QFETCH(QStringList, ids);
        const QString before = QStringLiteral("кот превед мирр");
        const QList<TextDiagnostic> found {
            TextDiagnostic::unknownWord("b", { 4, 10 }, "превед", {}),
            TextDiagnostic::unknownWord("b", { 11, 15 }, "мирр", {}),
        };
        QStringList actual;
        for (const TextDiagnostic &diagnostic : diagnosticsAfterEdit(found, before, after)) {
            actual.append(diagnostic.id());
            // A moved finding names its word as it now stands.
            const TextOffsetRange range = diagnostic.range();
            QVERIFY(diagnostic.message().endsWith(after.mid(range.start(), range.length())));
        }
        QCOMPARE(actual, ids);
    }
};

MORVANE_TEST(TestDiagnosticsAfterEdit)
#include "tst_diagnostics_after_edit.moc"
