/*
 * Checks how a chapter's project text becomes a digest with words, block fingerprints, title, id
 * and plain text. The word tests call countWords and wordCountsDelta directly on strings. The
 * fingerprint tests and the main digest test build blocks as Json, serialize them as a chapter and
 * hand the bytes to digestChapter, so parsing is covered along the way. Input that parses but is
 * no chapter gives an empty result, while text that is not JSON throws.
 */
#include "features/history/domain/chapter_digest.h"
#include "history_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

QByteArray chapterText(const QList<Json> &blocks)
{
    return json::toProjectText(chapter("ch-1", "Глава", blocks));
}

// An empty string stands for a missing digest as well as for a block absent from the map, which is
// why fingerprintsIgnoreWhatDoesNotShow checks its base before comparing.
QString fingerprintOf(const Json &block)
{
    const auto digest = digestChapter(chapterText({ block }));
    return digest ? digest->blockFingerprints.value(QString::fromStdString(block["id"])) : QString();
}

} // namespace

class TestChapterDigest : public QObject
{
    Q_OBJECT

private slots:
    void countsWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WordCounts>("counts");
        QTest::newRow("case and punctuation") << "Утро, утро! УТРО…" << WordCounts { { "утро", 3 } };
        // A run of digits is a word too, and "ё" keeps its own form instead of turning into "е".
        QTest::newRow("digits and ё") << "Ёлка 2024 г." << WordCounts { { "ёлка", 1 }, { "2024", 1 }, { "г", 1 } };
        QTest::newRow("hyphen and apostrophe split") << "кто-то O'Neil"
                                                     << WordCounts { { "кто", 1 }, { "то", 1 }, { "o", 1 }, { "neil", 1 } };
        // Each of these letters takes two UTF-16 units, so looking at single QChar values would
        // see halves of letters here.
        QTest::newRow("letters outside the basic plane") << "𝐀𝐁 и 𝐀𝐁"
                                                         << WordCounts { { "𝐀𝐁", 2 }, { "и", 1 } };
        QTest::newRow("no words") << " — … !" << WordCounts();
    }

    void countsWords()
    {
        QFETCH(QString, text);
        QFETCH(WordCounts, counts);
        QCOMPARE(countWords(text), counts);
    }

    void measuresWordDeltas_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        // The delta compares counts, not positions, so a new word order gives 0 added and 0
        // removed.
        QTest::newRow("word moved") << "тихо шёл дождь" << "дождь шёл тихо" << 0 << 0;
        QTest::newRow("word replaced") << "шёл дождь" << "шёл снег" << 1 << 1;
        QTest::newRow("case and punctuation") << "Шёл дождь." << "шёл — ДОЖДЬ!" << 0 << 0;
        // The count goes from 1 to 3, so 2 are added; a word's repeats matter, not just its
        // presence.
        QTest::newRow("repeated word") << "да" << "да да да" << 2 << 0;
        QTest::newRow("everything removed") << "раз два два" << "" << 0 << 3;
    }

    void measuresWordDeltas()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, added);
        QFETCH(int, removed);
        QCOMPARE(wordCountsDelta(countWords(before), countWords(after)), (WordDelta { added, removed }));
    }

    void fingerprintsIgnoreWhatDoesNotShow_data()
    {
        QTest::addColumn<Json>("variant");
        QTest::addColumn<bool>("same");
        QTest::newRow("note anchor") << paragraph("b", QList<RunSpec> { { "Шёл дождь", { "note:n1" } } }) << true;
        // Dropping the edit anchor still leaves visible bold text, which must differ from the
        // plain base.
        QTest::newRow("bold runs with an edit anchor")
                << paragraph("b", { { "Шёл ", { "bold" } }, { "дождь", { "bold", "edit:e1" } } }) << false;
        // Neighbouring runs with equal marks must count as one run, whatever the place of the
        // split.
        QTest::newRow("runs split") << paragraph("b", { { "Шёл ", {} }, { "дождь", {} } }) << true;
        QTest::newRow("block metadata") << paragraph("b", QList<RunSpec> { { "Шёл дождь", {} } }, Json { { "indent", 2 } }) << true;
        QTest::newRow("bold") << paragraph("b", { { "Шёл ", {} }, { "дождь", { "bold" } } }) << false;
        QTest::newRow("block type") << paragraph("b", QList<RunSpec> { { "Шёл дождь", {} } }, Json::object(), "heading") << false;
        QTest::newRow("text") << paragraph("b", "Шёл снег") << false;
    }

    void fingerprintsIgnoreWhatDoesNotShow()
    {
        QFETCH(Json, variant);
        QFETCH(bool, same);
        const QString base = fingerprintOf(paragraph("b", "Шёл дождь"));
        // With an empty base, the rows that expect a difference would pass without a real
        // fingerprint to compare against.
        QVERIFY(!base.isEmpty());
        QCOMPARE(fingerprintOf(variant) == base, same);
    }

    void anchorsAmongOtherMarksAreIgnoredToo()
    {
        const QString bold = fingerprintOf(paragraph("b", QList<RunSpec> { { "Шёл дождь", { "bold" } } }));
        // Without "note:1" both runs are plain bold, and they must then join to equal the single
        // bold run.
        QCOMPARE(fingerprintOf(paragraph("b", { { "Шёл ", { "bold", "note:1" } }, { "дождь", { "bold" } } })),
                 bold);
    }

    void digestsTheChapterText()
    {
        Json nameless = paragraph("x", "Без id.");
        nameless.erase("id");
        const auto digest = digestChapter(
                chapterText({ paragraph("b1", "Утро."), paragraph("b2", ""), nameless,
                              Json("не блок"), paragraph("b1", "Повтор.") }));
        QVERIFY(digest.has_value());
        QCOMPARE(digest->id, std::optional<QString>("ch-1"));
        QCOMPARE(digest->title, QStringLiteral("Глава"));
        // A block's text is followed by one space, and the empty "b2" adds its space as well,
        // hence two after "Утро.". The entry that is not an object adds nothing.
        QCOMPARE(digest->text, QStringLiteral("Утро.  Без id. Повтор. "));
        // A repeated id keeps its first place in the order, while the later block's text replaces
        // the earlier one.
        QCOMPARE(digest->blockTexts.ids, QList<QString>({ "b1", "b2" }));
        QCOMPARE(digest->blockTexts.value("b1"), QStringLiteral("Повтор."));
        // The word comes from the block without an id, which has no entry in blockTexts but still
        // counts towards the chapter.
        QCOMPARE(digest->wordCounts.value("id"), 1);
    }

    void digestsOnlyChapterObjects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("digested");
        QTest::addColumn<QString>("title");
        QTest::newRow("array") << QByteArray("[]") << false << QString();
        QTest::newRow("blocks not a list") << QByteArray(R"({"id":"c","blocks":{}})") << false << QString();
        QTest::newRow("no title") << QByteArray(R"({"blocks":[]})") << true << "Без названия";
        QTest::newRow("title not text") << QByteArray(R"({"title":3,"blocks":[]})") << true << "Без названия";
    }

    void digestsOnlyChapterObjects()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, digested);
        QFETCH(QString, title);
        const auto digest = digestChapter(text);
        QCOMPARE(digest.has_value(), digested);
        if (digest) {
            QCOMPARE(digest->title, title);
            QCOMPARE(digest->id, std::optional<QString>());
        }
    }

    void textThatIsNotJsonIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(ChapterTextException, digestChapter("{ oops"));
    }
};

MORVANE_TEST(TestChapterDigest)
#include "tst_chapter_digest.moc"
