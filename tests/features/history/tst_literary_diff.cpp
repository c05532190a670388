/*
 * Checks a word-level diff that cuts two texts into tokens, aligns them and reports kept, removed
 * and added parts along with the number of words that came and went. Short handwritten pairs pin
 * the exact parts, and a generated chapter of 5,000 tokens checks that edits far apart are still
 * reported exactly. Seeded random pairs check rules instead of fixed answers: the parts must
 * rebuild both texts, and the alignment must be as short as a separately computed longest common
 * subsequence allows. The seeds are fixed, so a failure repeats, but the texts depend on the order
 * of the random draws, and an added draw changes the texts that follow it.
 */
#include "core/text/code_points.h"
#include "core/text/white_space.h"
#include "features/history/domain/literary_diff.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

using namespace morvane;

namespace {

// Parts written as "=text", "-text", "+text".
QStringList notation(const QList<LiteraryDiffPart> &parts)
{
    // The parts keep their order, so comparing the result also pins that a removed part stands
    // before the added one that replaces it.
    QStringList result;
    for (const LiteraryDiffPart &part : parts) {
        // Whatever is neither unchanged nor removed is shown as added, so another kind in the enum
        // would need a sign of its own here.
        const char sign = part.kind() == LiteraryDiffKind::unchanged ? '='
            : part.kind() == LiteraryDiffKind::removed               ? '-'
                                                                     : '+';
        result.append(QChar::fromLatin1(sign) + part.text());
    }
    return result;
}

// Puts one of the two texts back together: with removed as `left` the kept and removed parts give
// the older text, with added the newer. Nothing goes between the parts because each carries the
// blanks that follow its words.
QString joined(const QList<LiteraryDiffPart> &parts, LiteraryDiffKind left)
{
    QString text;
    for (const LiteraryDiffPart &part : parts) {
        if (part.kind() == LiteraryDiffKind::unchanged || part.kind() == left)
            text += part.text();
    }
    return text;
}

// Blanks belong to the word before them, so those at the start of a text belong to no token and
// are missing from the parts. The rebuilt text is therefore compared with the original less its
// leading blanks; a text of blanks alone becomes empty. QString::trimmed would not do: it also
// cuts the end, and it does not take U+FEFF for a space.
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
// The single space is listed three times to be drawn more often, in 3 draws of 11.
const QStringList kSeparators = { " ", " ", " ", "  ", "\n", "\n\n", "\u00A0", "\uFEFF", "\t",
                                  "\u2028", "\u202F" };

// Zero words give an empty text or, one time in four, a separator alone, so both of those inputs
// reach the diff.
QString randomText(QRandomGenerator &random, int words)
{
    QString text;
    if (random.bounded(4) == 0)
        text += kSeparators.at(random.bounded(kSeparators.size()));
    for (int i = 0; i < words; ++i) {
        text += kWords.at(random.bounded(kWords.size()));
        // Between two words there must be a separator or they would run together. After the last
        // word it comes half of the time, so texts end both with and without a blank.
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
    // The upper bound is excluded: one to five edits.
    const int edits = random.bounded(1, 6);
    for (int e = 0; e < edits; ++e) {
        // With no pieces left there is no index to draw; 0 is still a valid place for the
        // insertion, and the other cases check for emptiness themselves.
        const int at = pieces.isEmpty() ? 0 : random.bounded(int(pieces.size()));
        switch (random.bounded(4)) {
        case 0:
            if (!pieces.isEmpty())
                pieces.removeAt(at);
            break;
        case 1:
            // One to three words go in as one piece. The space after them keeps the last from
            // running into the piece that follows.
            pieces.insert(at, randomText(random, random.bounded(1, 4)) + u' ');
            break;
        case 2:
            // The new word may come without a separator after it and then joins the next piece, so
            // this edit can change where the tokens are cut and not only a word.
            if (!pieces.isEmpty())
                pieces[at] = randomText(random, 1);
            break;
        default:
            // Upper case changes the token but not the count of words. On a dash it changes
            // nothing, so an edit may leave the text as it was.
            if (!pieces.isEmpty())
                pieces[at] = pieces.at(at).toUpper();
        }
    }
    return pieces.join(QString());
}

// The length of the longest common subsequence of the two texts' tokens, from the full table.
qsizetype longestCommonSubsequence(const QString &older, const QString &newer)
{
    // Fills the table from the ends of both texts to their starts, keeping two rows. An entry is
    // the length for the rest of `a` from i and the rest of `b` from j: equal tokens add one to
    // the diagonal entry, others take the better neighbour. The time grows with the product of the
    // token counts, which is bearable for about a thousand tokens a side. The token views point
    // into the two arguments.
    const QList<QStringView> a = LiteraryDiff::tokens(older);
    const QList<QStringView> b = LiteraryDiff::tokens(newer);
    // The extra last column stands for an exhausted `b`. It is never written, so it stays zero in
    // both rows through the swaps.
    std::vector<qsizetype> below(size_t(b.size() + 1), 0);
    std::vector<qsizetype> row(size_t(b.size() + 1), 0);
    for (qsizetype i = a.size(); i-- > 0;) {
        for (qsizetype j = b.size(); j-- > 0;)
            row[j] = a[i] == b[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
        // The row just filled becomes the one below for the next i, so the answer ends up in
        // below[0]. If `a` is empty the loop does not run and the answer is 0.
        std::swap(row, below);
    }
    return below[0];
}

// A chapter of narration cut into tokens: sentences in a shuffled order, a paragraph break now
// and then; the last token has no blank after it.
QStringList chapterTokens(int count)
{
    const QStringList sentences = {
        QStringLiteral("Марина шла по мокрой дороге к старому дому и думала о брате."),
        QStringLiteral("Ветер гнал по двору жёлтые листья, и ставни стучали всю ночь."),
        QStringLiteral("— Не жди меня к ужину, — сказала она, не оборачиваясь."),
        QStringLiteral("Отец молча смотрел в окно, за которым темнели поля и дальний лес."),
        QStringLiteral("В сенях пахло яблоками, сырыми досками и печным дымом."),
        QStringLiteral("Брат вернулся только под утро, усталый, промокший до нитки."),
        QStringLiteral("Соседи говорили, что зима будет долгой и снежной."),
        QStringLiteral("Она поставила самовар, достала чашки и долго сидела у стола."),
    };
    // The fixed seed gives the same chapter every time; the tests address tokens by index and need
    // that.
    QRandomGenerator random(5000);
    QStringList tokens;
    while (tokens.size() < count) {
        const QString &sentence = sentences.at(random.bounded(sentences.size()));
        const QList<QStringView> words = LiteraryDiff::tokens(sentence);
        // The inner check on the count cuts the last sentence short, so the list has exactly
        // `count` tokens.
        for (qsizetype i = 0; i < words.size() && tokens.size() < count; ++i) {
            const bool last = i + 1 == words.size();
            // Each token ends in exactly one blank, so joining the list and cutting it again gives
            // the same tokens. Only the last word of a sentence may get a line break, one time in
            // five.
            tokens.append(words.at(i).trimmed().toString()
                          + (last && random.bounded(5) == 0 ? u'\n' : u' '));
        }
    }
    // The count must be above zero, since last() needs a list that is not empty.
    tokens.last() = tokens.last().trimmed();
    return tokens;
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
        // The texts differ, but neither has a token, so there is nothing to report.
        QTest::newRow("white space only") << " \n\u00A0" << "\t" << QStringList() << 0 << 0;
        // The leading blanks are dropped while the line break inside stays in the part.
        // Neighbouring tokens of one kind become a single part.
        QTest::newRow("all new") << "" << "  Шёл тихий\nдождь"
                                 << QStringList({ "+Шёл тихий\nдождь" }) << 3 << 0;
        QTest::newRow("all gone") << "Шёл тихий дождь " << ""
                                  << QStringList({ "-Шёл тихий дождь " }) << 0 << 3;
        QTest::newRow("equal") << " Шёл дождь." << " Шёл дождь." << QStringList({ "=Шёл дождь." })
                               << 0 << 0;
        QTest::newRow("second word replaced")
            << "Шёл тихий дождь" << "Шёл тёплый дождь"
            << QStringList({ "=Шёл ", "-тихий ", "+тёплый ", "=дождь" }) << 1 << 1;
        // "шёл" at the end and "шёл " before another word are different tokens, so the word is
        // shown as removed and added again. The figures see the same word on both sides and count
        // only домой: 1 added, 0 removed.
        QTest::newRow("word appended after a last word")
            << "Он шёл" << "Он шёл домой" << QStringList({ "=Он ", "-шёл", "+шёл домой" }) << 1
            << 0;
        // Case and blanks change the tokens, not the words the figures count.
        QTest::newRow("case counts") << "шёл дождь" << "Шёл дождь"
                                     << QStringList({ "-шёл ", "+Шёл ", "=дождь" }) << 0 << 0;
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
        // Two blanks against one make different tokens of the same word, so the parts show a
        // change and both figures stay 0.
        QTest::newRow("trailing blanks belong to the word")
            << "Шёл  дождь" << "Шёл дождь" << QStringList({ "-Шёл  ", "+Шёл ", "=дождь" }) << 0
            << 0;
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

    // Unlike compare, words does not merge neighbours: two added words stay "+раз " and "+два"
    // where compare would give one part. The random tests count tokens by counting these parts.
    void wordsGivesOnePartPerToken()
    {
        QCOMPARE(notation(LiteraryDiff::words("Шёл тихий дождь", "Шёл тёплый дождь")),
                 QStringList({ "=Шёл ", "-тихий ", "+тёплый ", "=дождь" }));
        QCOMPARE(notation(LiteraryDiff::words("", "раз два")), QStringList({ "+раз ", "+два" }));
    }

    // Whatever the texts, the parts put both of them back together, and the figures count words
    // (runs of letters and digits): never more than the changed tokens hold, and their balance is
    // the change in the texts' word counts.
    void partsRebuildBothTexts()
    {
        QRandomGenerator random(20261213);
        for (int round = 0; round < 400; ++round) {
            // Some pairs are long enough (over 500 × 500 tokens) for the linear path.
            const int count = round % 20 == 0 ? random.bounded(501, 900) : random.bounded(0, 40);
            const QString older = randomText(random, count);
            // One pair in six is unrelated apart from its number of words; the others are an
            // edited copy, so both distant and close texts are aligned.
            const QString newer = random.bounded(6) == 0 ? randomText(random, count)
                                                          : editedText(random, older);
            const QList<LiteraryDiffPart> words = LiteraryDiff::words(older, newer);
            const ProjectHistoryComparison comparison = LiteraryDiff::compare(older, {}, newer);
            for (const QList<LiteraryDiffPart> &parts : QList({ words, comparison.parts() })) {
                QCOMPARE(joined(parts, LiteraryDiffKind::removed),
                         withoutLeadingWhiteSpace(older));
                QCOMPARE(joined(parts, LiteraryDiffKind::added), withoutLeadingWhiteSpace(newer));
            }
            // Two neighbours of the same kind would mean a run that was not merged. Starting at 1
            // leaves lists of no part or one part unchecked, as they have no neighbours.
            for (qsizetype i = 1; i < comparison.parts().size(); ++i)
                QVERIFY(comparison.parts().at(i).kind() != comparison.parts().at(i - 1).kind());
            int added = 0;
            int removed = 0;
            for (const LiteraryDiffPart &part : words) {
                QVERIFY(LiteraryDiff::tokens(part.text()).size() == 1);
                // Counts the words inside the changed tokens, which may exceed the comparison's
                // figures: "шёл " against "Шёл " holds one word on each side here but adds nothing
                // to the figures.
                added += part.kind() == LiteraryDiffKind::added ? wordCount(part.text()) : 0;
                removed += part.kind() == LiteraryDiffKind::removed ? wordCount(part.text()) : 0;
            }
            QVERIFY(comparison.wordsAdded() <= added);
            QVERIFY(comparison.wordsRemoved() <= removed);
            // Words in kept tokens stand in both texts and cancel out. For "Он шёл" and "Он шёл
            // домой" this reads 1 − 0 = 3 − 2.
            QCOMPARE(comparison.wordsAdded() - comparison.wordsRemoved(),
                     wordCount(newer) - wordCount(older));
        }
    }

    // Whatever the size, the alignment is minimal: the tokens reported removed and added are as
    // few as the longest common subsequence allows. Most pairs here are past the table's bound.
    void alignmentIsMinimalAtAnySize()
    {
        QRandomGenerator random(20261215);
        for (int round = 0; round < 60; ++round) {
            const int count = round % 3 == 0 ? random.bounded(10, 400) : random.bounded(501, 1200);
            const QString older = randomText(random, count);
            QString newer = older;
            // One to four rounds of editing, so the versions drift apart by differing amounts.
            for (int edit = 0; edit < 1 + round % 4; ++edit)
                newer = editedText(random, newer);
            const QList<LiteraryDiffPart> words = LiteraryDiff::words(older, newer);
            QCOMPARE(joined(words, LiteraryDiffKind::removed), withoutLeadingWhiteSpace(older));
            QCOMPARE(joined(words, LiteraryDiffKind::added), withoutLeadingWhiteSpace(newer));
            // Parts stand for tokens here only because words gives one part per token; the merged
            // parts of compare would give too small a number.
            const qsizetype changed = std::count_if(words.cbegin(), words.cend(), [](auto &part) {
                return part.kind() != LiteraryDiffKind::unchanged;
            });
            const qsizetype n = LiteraryDiff::tokens(older).size();
            const qsizetype m = LiteraryDiff::tokens(newer).size();
            // A token outside the common subsequence is removed or added, so the least possible
            // change is both lengths less twice the common one. "Шёл тихий дождь" against "Шёл
            // тёплый дождь" has 3 + 3 tokens and 2 in common, so 2 changed.
            QCOMPARE(changed, n + m - 2 * longestCommonSubsequence(older, newer));
        }
    }

    // A long chapter keeps showing exactly what was edited in it, wherever the edits are.
    void findsTheEditsOfALongChapter_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");

        const QStringList chapter = chapterTokens(5000);
        const auto text = [](const QStringList &tokens) { return tokens.join(QString()); };
        QStringList newer = chapter;
        const QString first = chapter.at(1200);
        const QString second = chapter.at(3800);
        // The replacement brings its own blank, so the tokens around it stay as they were. The 2
        // words expected as removed need tokens 1200 and 3800 to hold one word each; another seed
        // or other sentences could put a dash there.
        newer[1200] = QStringLiteral("ненастной ");
        newer[3800] = QStringLiteral("усталому ");
        QTest::newRow("5,000 words, two one-word edits")
            << text(chapter) << text(newer)
            << QStringList({ "-" + first, "+ненастной ", "-" + second, "+усталому " }) << 2 << 2;

        for (const auto &[name, at] : { std::pair("start", 0), std::pair("middle", 2500) }) {
            newer = chapter;
            // Three tokens go in as one list element, which is enough since the list is joined
            // before the diff. None of the three occurs in the chapter, so they cannot be aligned
            // with anything in it.
            newer.insert(at, QStringLiteral("Наутро метель стихла. "));
            QTest::newRow(qPrintable(QStringLiteral("5,000 words, words put in at the ") + name))
                << text(chapter) << text(newer) << QStringList({ "+Наутро метель стихла. " })
                << 3 << 0;
            newer = chapter;
            // Taken from the untouched chapter before the removal. The expected figure is
            // wordCount(gone) and not 4, because a dash among the four tokens is no word. If the
            // token after the cut equalled the first one taken out, a shifted run would be an
            // equally short answer, so the places matter when the sentences change.
            const QString gone = chapter.mid(at, 4).join(QString());
            newer.remove(at, 4);
            QTest::newRow(qPrintable(QStringLiteral("5,000 words, words taken out at the ") + name))
                << text(chapter) << text(newer) << QStringList({ "-" + gone }) << 0
                << wordCount(gone);
        }
        // The last word has no blank after it, so its token reads as removed and written again;
        // the figures count only the words that came or went.
        newer = chapter;
        // The added blank turns the old last word into another token. It is reported on both
        // sides, and the new words join it in one added part.
        newer.last() += u' ';
        newer.append(QStringLiteral("Наутро метель стихла."));
        QTest::newRow("5,000 words, words put in at the end")
            << text(chapter) << text(newer)
            << QStringList({ "-" + chapter.last(), "+" + chapter.last() + " Наутро метель стихла." })
            << 3 << 0;
        newer = chapter;
        // Leaves tokens 0 to 4989. The trim on the next line changes token 4989 as well, so the
        // removed part covers eleven tokens, from 4989 on, and the added part is that one word
        // without its blank. The word itself stays in the text, hence the 1 taken off the removed
        // count.
        newer.remove(4990, 10);
        newer.last() = newer.last().trimmed();
        QTest::newRow("5,000 words, words taken out at the end")
            << text(chapter) << text(newer)
            << QStringList({ "-" + chapter.mid(4989).join(QString()), "+" + newer.last() })
            << 0 << wordCount(chapter.mid(4989).join(QString())) - 1;

        // A paragraph of its own moved 2,000 words further on: gone from its place, new in the
        // other, and nothing else touched.
        const QString paragraph = QStringLiteral(
            "Письмо пришло в четверг, когда никто уже не ждал вестей из столицы.\n");
        // Both versions are the same chapter with the paragraph at 1000 in one and at 3000 in the
        // other. Keeping the paragraph aligned would mean removing and adding the 2,000 tokens
        // between, so reporting its own twelve words twice is the shorter answer. The figures
        // count them as both removed and added: the kept text between the two places prevents them
        // from cancelling out.
        QStringList withParagraph = chapter;
        withParagraph.insert(1000, paragraph);
        QStringList moved = chapter;
        moved.insert(3000, paragraph);
        QTest::newRow("5,000 words, a paragraph moved")
            << text(withParagraph) << text(moved) << QStringList({ "-" + paragraph, "+" + paragraph })
            << 12 << 12;

        QTest::newRow("5,000 words against nothing")
            << QString() << text(chapter) << QStringList({ "+" + text(chapter) })
            << wordCount(text(chapter)) << 0;
        QTest::newRow("nothing against 5,000 words")
            << text(chapter) << QString() << QStringList({ "-" + text(chapter) }) << 0
            << wordCount(text(chapter));

        // A dash or an ellipsis alone is a token of the diff but no word of the counts.
        newer = chapter;
        // The dash shifts what follows by one, so index 2600 of the new list is token 2599 of the
        // chapter, the one expected as removed.
        newer.insert(2000, QStringLiteral("— "));
        newer[2600] = QStringLiteral("… ");
        QTest::newRow("5,000 words, punctuation alone")
            << text(chapter) << text(newer)
            << QStringList({ "+— ", "-" + chapter.at(2599), "+… " }) << 0
            << wordCount(chapter.at(2599));
        QTest::newRow("short, a dash taken out")
            << "Он ушёл — навсегда" << "Он ушёл навсегда" << QStringList({ "-— " }) << 0 << 0;
        // One token, but two words: the hyphen separates two runs of letters.
        QTest::newRow("short, a hyphenated word put in")
            << "Он ушёл навсегда" << "Он ушёл куда-то навсегда" << QStringList({ "+куда-то " })
            << 2 << 0;
    }
    void findsTheEditsOfALongChapter()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(QStringList, changes);
        QFETCH(int, added);
        QFETCH(int, removed);
        const ProjectHistoryComparison comparison = LiteraryDiff::compare(older, {}, newer);
        QStringList found = notation(comparison.parts());
        // Only the changes are compared, since the kept parts would be thousands of words long.
        // The two rebuilding checks at the end still cover them, so kept text that was lost or
        // altered would fail there.
        found.removeIf([](const QString &part) { return part.startsWith(u'='); });
        QCOMPARE(found, changes);
        QCOMPARE(comparison.wordsAdded(), added);
        QCOMPARE(comparison.wordsRemoved(), removed);
        QCOMPARE(joined(comparison.parts(), LiteraryDiffKind::removed),
                 withoutLeadingWhiteSpace(older));
        QCOMPARE(joined(comparison.parts(), LiteraryDiffKind::added),
                 withoutLeadingWhiteSpace(newer));
    }
};

MORVANE_TEST(TestLiteraryDiff)

#include "tst_literary_diff.moc"
