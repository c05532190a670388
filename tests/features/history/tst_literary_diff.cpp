#include "core/text/white_space.h"
#include "features/history/domain/literary_diff.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

using namespace morvane;

namespace {

// Parts written as "=text", "-text", "+text".
QStringList notation(const QList<LiteraryDiffPart> &parts)
{
    QStringList result;
    for (const LiteraryDiffPart &part : parts) {
        const char sign = part.kind() == LiteraryDiffKind::unchanged ? '='
            : part.kind() == LiteraryDiffKind::removed               ? '-'
                                                                     : '+';
        result.append(QChar::fromLatin1(sign) + part.text());
    }
    return result;
}

QString joined(const QList<LiteraryDiffPart> &parts, LiteraryDiffKind left)
{
    QString text;
    for (const LiteraryDiffPart &part : parts) {
        if (part.kind() == LiteraryDiffKind::unchanged || part.kind() == left)
            text += part.text();
    }
    return text;
}

QString withoutLeadingWhiteSpace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isWhiteSpace(text.at(i).unicode()))
        ++i;
    return text.mid(i);
}

// Inflected forms, as a chapter has them; the separators include no-break spaces, U+FEFF and line
// breaks.
const QStringList kWords = {
    "Марина",  "Марину",   "Марины", "шла",     "шёл",    "по",      "дороге",  "дорогой",
    "к",       "старому",  "дому",   "домом",   "и",      "думала",  "о",       "брате,",
    "брата.",  "Ветер",    "ветра",  "гнал",    "листья", "листьев", "—",       "тихо",
    "Тихо",    "смеялась", "сказал", "сказала", "ему:",   "«Нет»",   "вечером", "утром",
};
const QStringList kSeparators = { " ", " ", " ", "  ", "\n", "\n\n", "\u00A0", "\uFEFF", "\t",
                                  "\u2028", "\u202F" };

QString randomText(QRandomGenerator &random, int words)
{
    QString text;
    if (random.bounded(4) == 0)
        text += kSeparators.at(random.bounded(kSeparators.size()));
    for (int i = 0; i < words; ++i) {
        text += kWords.at(random.bounded(kWords.size()));
        if (i + 1 < words || random.bounded(2) == 0)
            text += kSeparators.at(random.bounded(kSeparators.size()));
    }
    return text;
}

// The text edited a little: words replaced, dropped and put in, blanks changed.
QString editedText(QRandomGenerator &random, const QString &text)
{
    QList<QStringView> tokens = LiteraryDiff::tokens(text);
    QStringList pieces;
    for (QStringView token : tokens)
        pieces.append(token.toString());
    const int edits = random.bounded(1, 6);
    for (int e = 0; e < edits; ++e) {
        const int at = pieces.isEmpty() ? 0 : random.bounded(int(pieces.size()));
        switch (random.bounded(4)) {
        case 0:
            if (!pieces.isEmpty())
                pieces.removeAt(at);
            break;
        case 1:
            pieces.insert(at, randomText(random, random.bounded(1, 4)) + u' ');
            break;
        case 2:
            if (!pieces.isEmpty())
                pieces[at] = randomText(random, 1);
            break;
        default:
            if (!pieces.isEmpty())
                pieces[at] = pieces.at(at).toUpper();
        }
    }
    return pieces.join(QString());
}

} // namespace

class TestLiteraryDiff : public QObject
{
    Q_OBJECT

private slots:
    void comparesTexts_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::newRow("both empty") << "" << "" << QStringList() << 0 << 0;
        QTest::newRow("white space only") << " \n\u00A0" << "\t" << QStringList() << 0 << 0;
        QTest::newRow("all new") << "" << "  Шёл тихий\nдождь"
                                 << QStringList({ "+Шёл тихий\nдождь" }) << 3 << 0;
        QTest::newRow("all gone") << "Шёл тихий дождь " << ""
                                  << QStringList({ "-Шёл тихий дождь " }) << 0 << 3;
        QTest::newRow("equal") << " Шёл дождь." << " Шёл дождь." << QStringList({ "=Шёл дождь." })
                               << 0 << 0;
        QTest::newRow("second word replaced")
            << "Шёл тихий дождь" << "Шёл тёплый дождь"
            << QStringList({ "=Шёл ", "-тихий ", "+тёплый ", "=дождь" }) << 1 << 1;
        QTest::newRow("word appended after a last word")
            << "Он шёл" << "Он шёл домой" << QStringList({ "=Он ", "-шёл", "+шёл домой" }) << 2
            << 1;
        QTest::newRow("case counts") << "шёл дождь" << "Шёл дождь"
                                     << QStringList({ "-шёл ", "+Шёл ", "=дождь" }) << 1 << 1;
        QTest::newRow("leading blanks do not count")
            << "   Шёл дождь" << "\nШёл дождь" << QStringList({ "=Шёл дождь" }) << 0 << 0;
        QTest::newRow("no-break space separates")
            << "Шёл\u00A0тихий\u00A0дождь" << "Шёл\u00A0тёплый\u00A0дождь"
            << QStringList({ "=Шёл\u00A0", "-тихий\u00A0", "+тёплый\u00A0", "=дождь" }) << 1 << 1;
        QTest::newRow("U+FEFF separates") << "Шёл\uFEFFдождь" << "Шёл\uFEFFснег"
                                          << QStringList({ "=Шёл\uFEFF", "-дождь", "+снег" }) << 1
                                          << 1;
        QTest::newRow("line separator separates")
            << "Шёл\u2028дождь" << "Шёл\u2028снег"
            << QStringList({ "=Шёл\u2028", "-дождь", "+снег" }) << 1 << 1;
        QTest::newRow("trailing blanks belong to the word")
            << "Шёл  дождь" << "Шёл дождь" << QStringList({ "-Шёл  ", "+Шёл ", "=дождь" }) << 1
            << 1;
    }
    void comparesTexts()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(QStringList, parts);
        QFETCH(int, added);
        QFETCH(int, removed);
        const ProjectHistoryComparison comparison
            = LiteraryDiff::compare(older, QStringLiteral("Глава"), newer);
        QCOMPARE(notation(comparison.parts()), parts);
        QCOMPARE(comparison.wordsAdded(), added);
        QCOMPARE(comparison.wordsRemoved(), removed);
        QCOMPARE(comparison.title(), QStringLiteral("Глава"));
    }

    void wordsGivesOnePartPerToken()
    {
        QCOMPARE(notation(LiteraryDiff::words("Шёл тихий дождь", "Шёл тёплый дождь")),
                 QStringList({ "=Шёл ", "-тихий ", "+тёплый ", "=дождь" }));
        QCOMPARE(notation(LiteraryDiff::words("", "раз два")), QStringList({ "+раз ", "+два" }));
    }

    // Whatever the texts, the parts put both of them back together, and the counts are the
    // parts before joining.
    void partsRebuildBothTexts()
    {
        QRandomGenerator random(20261213);
        for (int round = 0; round < 400; ++round) {
            // Some pairs are long enough (over 500 × 500 tokens) for the linear path.
            const int count = round % 20 == 0 ? random.bounded(501, 900) : random.bounded(0, 40);
            const QString older = randomText(random, count);
            const QString newer = random.bounded(6) == 0 ? randomText(random, count)
                                                          : editedText(random, older);
            const QList<LiteraryDiffPart> words = LiteraryDiff::words(older, newer);
            const ProjectHistoryComparison comparison = LiteraryDiff::compare(older, {}, newer);
            for (const QList<LiteraryDiffPart> &parts : QList({ words, comparison.parts() })) {
                QCOMPARE(joined(parts, LiteraryDiffKind::removed),
                         withoutLeadingWhiteSpace(older));
                QCOMPARE(joined(parts, LiteraryDiffKind::added), withoutLeadingWhiteSpace(newer));
            }
            for (qsizetype i = 1; i < comparison.parts().size(); ++i)
                QVERIFY(comparison.parts().at(i).kind() != comparison.parts().at(i - 1).kind());
            QCOMPARE(comparison.wordsAdded(),
                     std::count_if(words.cbegin(), words.cend(), [](const auto &part) {
                         return part.kind() == LiteraryDiffKind::added;
                     }));
            QCOMPARE(comparison.wordsRemoved(),
                     std::count_if(words.cbegin(), words.cend(), [](const auto &part) {
                         return part.kind() == LiteraryDiffKind::removed;
                     }));
        }
    }

    // Up to 500 × 500 tokens the common words are found wherever they are; beyond, only the
    // common start and end are, and everything between two distant changes reads as rewritten.
    void switchesToTheLinearPathAbove250000Cells_data()
    {
        QTest::addColumn<int>("olderTokens");
        QTest::addColumn<int>("insertAt");
        QTest::addColumn<int>("replaceAt");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        // 500 × 500: one word replaced near the start and one near the end, found exactly.
        QTest::newRow("500 × 500, two replacements") << 500 << -1 << 10 << 2 << 2;
        // 500 × 501: one inserted word is still exactly that word.
        QTest::newRow("500 × 501, one insertion") << 500 << 250 << -1 << 1 << 0;
        // 500 × 501 with a replacement far from the insertion: 480 tokens between read as
        // rewritten (the replaced word at 10 up to the insertion at 490).
        QTest::newRow("500 × 501, two distant changes") << 500 << 490 << 10 << 481 << 480;
    }
    void switchesToTheLinearPathAbove250000Cells()
    {
        QFETCH(int, olderTokens);
        QFETCH(int, insertAt);
        QFETCH(int, replaceAt);
        QFETCH(int, added);
        QFETCH(int, removed);
        QStringList older;
        for (int i = 0; i < olderTokens; ++i)
            older.append(kWords.at(i % kWords.size()) + QString::number(i));
        QStringList newer = older;
        if (replaceAt >= 0) {
            newer[replaceAt] = QStringLiteral("иначе");
            if (insertAt < 0)
                newer[olderTokens - replaceAt] = QStringLiteral("снова");
        }
        if (insertAt >= 0)
            newer.insert(insertAt, QStringLiteral("вставка"));
        const ProjectHistoryComparison comparison
            = LiteraryDiff::compare(older.join(u' '), {}, newer.join(u' '));
        QCOMPARE(comparison.wordsAdded(), added);
        QCOMPARE(comparison.wordsRemoved(), removed);
    }
};

MORVANE_TEST(TestLiteraryDiff)

#include "tst_literary_diff.moc"
