/*
 * Checks the approximate case forms generated for Russian names. A word's endings are chosen by
 * its last letters; phrases and hyphenated words combine the forms of their parts. Results are in
 * lower case and leave out the unchanged text, and an empty list is the answer when no rule fits
 * or there would be too many combinations.
 */
#include "core/text/russian_word_forms.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestRussianWordForms : public QObject
{
    Q_OBJECT

private slots:
    void singleWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("forms");
        QTest::newRow("а after a plain consonant")
            << "Анна" << QStringList { "анны", "анне", "анну", "анной", "анною" };
        // Russian spelling allows no ы after г, so the first form is ольги.
        QTest::newRow("а after г takes и")
            << "Ольга" << QStringList { "ольги", "ольге", "ольгу", "ольгой", "ольгою" };
        QTest::newRow("consonant") << "Иван" << QStringList { "ивана", "ивану", "иваном", "иване" };
        // A soft sign does not tell the gender, so the last two forms add the feminine endings to
        // the masculine ones.
        QTest::newRow("soft sign")
            << "Игорь" << QStringList { "игоря", "игорю", "игорем", "игоре", "игори", "игорью" };
        QTest::newRow("й") << "Андрей" << QStringList { "андрея", "андрею", "андреем", "андрее" };
        // Must win over the plain й rule, which would end the last form in е: василие instead of
        // василии.
        QTest::newRow("ий before й")
            << "Василий" << QStringList { "василия", "василию", "василием", "василии" };
        // An adjective ending: the plain й rule would make толстоя of it.
        QTest::newRow("ой before й")
            << "Толстой" << QStringList { "толстого", "толстому", "толстым", "толстом" };
        QTest::newRow("ый") << "Красный"
                            << QStringList { "красного", "красному", "красным", "красном" };
        // The plain я rule would give толстаи. Several cases share the form толстой, so two forms
        // are enough.
        QTest::newRow("ая before а") << "Толстая" << QStringList { "толстой", "толстую" };
        QTest::newRow("яя before я") << "Синяя" << QStringList { "синей", "синюю" };
        QTest::newRow("я") << "Мария"
                           << QStringList { "марии", "марие", "марию", "марией", "мариею" };
        // The stem is kept as it is, ё included; only the ending changes.
        QTest::newRow("ё counts as Russian")
            << "Пётр" << QStringList { "пётра", "пётру", "пётром", "пётре" };
        QTest::newRow("other endings keep themselves") << "Пьеро" << QStringList {};
        QTest::newRow("two letters") << "Ли" << QStringList {};
        QTest::newRow("two letters with ё") << "Ёж" << QStringList {};
        QTest::newRow("Latin") << "John" << QStringList {};
        QTest::newRow("three hyphen parts") << "Жан-Поль-Мари" << QStringList {};
        QTest::newRow("empty") << "" << QStringList {};
        // The non-breaking space counts as white space too.
        QTest::newRow("blank") << " \t\u00A0 " << QStringList {};
    }
    void singleWords()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, forms);
        // Comparing whole lists fixes the order of the forms as well.
        QCOMPARE(approximateRussianNameForms(word), forms);
    }

    void phrasesCombineEveryForm()
    {
        const QStringList karenina = approximateRussianNameForms("Анна Каренина");
        // Each word offers itself and five forms, so 6 × 6 = 36 combinations, less the unchanged
        // phrase.
        QCOMPARE(karenina.size(), 35);
        QVERIFY(karenina.contains("анны каренины"));
        QVERIFY(karenina.contains("анна карениной"));
        QVERIFY(!karenina.contains("анна каренина"));

        // Runs of white space of any kind join as one space, and the text itself stays out.
        const QStringList spaced = approximateRussianNameForms("  Анна \u00A0\n Каренина ");
        QCOMPARE(spaced, karenina);

        const QStringList tolstoy = approximateRussianNameForms("Лев Николаевич Толстой");
        // Each word has four forms and itself: 5 × 5 × 5 = 125, less the unchanged phrase. The
        // form лева below shows that a vowel inside the stem is not dropped.
        QCOMPARE(tolstoy.size(), 124);
        QVERIFY(tolstoy.contains("лева николаевича толстого"));
    }

    void hyphenatedWordsInflectBothParts()
    {
        const QStringList forms = approximateRussianNameForms("Анна-Мария");
        // The same count as for a phrase of two words: 6 × 6 − 1.
        QCOMPARE(forms.size(), 35);
        QVERIFY(forms.contains("анны-марии"));
        QVERIFY(forms.contains("анна-марию"));
        // A part shorter than three letters keeps only itself.
        QCOMPARE(approximateRussianNameForms("Ли-Анна"),
            QStringList({ "ли-анны", "ли-анне", "ли-анну", "ли-анной", "ли-анною" }));
    }

    void tooManyCombinationsGiveNothing()
    {
        // 6 × 6 × 6 = 216 combinations pass; the fourth name makes 1512.
        QCOMPARE(approximateRussianNameForms("Анна Марина Ольга").size(), 215);
        // Игорь has six forms and itself, hence the factor 7 in 216 × 7 = 1512. Past the limit the
        // list is empty, not cut short.
        QCOMPARE(approximateRussianNameForms("Анна Марина Ольга Игорь"), QStringList {});
    }
};

MORVANE_TEST(TestRussianWordForms)
#include "tst_russian_word_forms.moc"
