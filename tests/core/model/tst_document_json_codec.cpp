/*
 * Checks that chapters turn into JSON text and back without loss, and that the text has one exact
 * form. Fixed cases compare a stored file and a hand-written chapter byte for byte, then tables of
 * odd input pin down what is refused, with which message, and what is read as a default. A seeded
 * generator of random chapters feeds the heaviest check, which holds the block-by-block writer
 * against the text of the whole JSON tree, both in one go and in pieces. The last two checks cover
 * the order of marks and the memory that decoded text takes up.
 */
#include "core/model/builtin_chapters.h"
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "support/model_printing.h"
#include "support/test_paths.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

#include <random>

using namespace morvane;

namespace {

// Returns the file's bytes whole. A file that cannot be opened ends the test program through
// qFatal, so callers need not handle an empty result for it.
QByteArray fixture(const QString &name)
{
    // The directory macro has to be a plain string literal, since it is joined with "/chapters/"
    // at compile time.
    QFile file(QStringLiteral(MORVANE_TEST_DATA_DIR "/chapters/") + name);
    // Opened without QIODevice::Text so that line endings arrive as stored; translating them would
    // spoil a byte-for-byte comparison.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// jsonText must be valid JSON, because the parse result is dereferenced with no check.
MorvaneMetadata metadataFrom(const char *jsonText)
{
    return MorvaneMetadata(*json::parse(QByteArray(jsonText)));
}

// Random chapters of whatever a chapter may hold: texts with quotes, escapes, control characters,
// line breaks, Cyrillic, pairs and lone halves of surrogates; marks; metadata of every kind of
// JSON value, nested, with bytes that are not UTF-8; no blocks, empty runs.
class RandomChapters
{
public:
    // The same build draws the same chapters from the same seed, so a failing chapter can be
    // reached again by its number.
    explicit RandomChapters(unsigned seed)
        : m_random(seed)
    { }

    MorvaneDocument next()
    {
        QList<MorvaneBlock> blocks;
        // One draw in four asks for no blocks outright, and pick(12) may give 0 as well, so about
        // 5 chapters in 16 are empty; the others have 1 to 11 blocks.
        const int count = pick(4) == 0 ? 0 : pick(12);
        for (int b = 0; b < count; ++b) {
            QList<MorvaneTextRun> runs;
            for (int r = 0, runCount = 1 + pick(4); r < runCount; ++r) {
                QStringList marks;
                // Up to two marks, which may be empty or equal to each other. The count is drawn
                // once, in the head of the loop, not anew on each turn.
                for (int m = 0, markCount = pick(3); m < markCount; ++m)
                    marks.append(text(6));
                runs.append(MorvaneTextRun(text(40), marks, metadata(2)));
            }
            // The cast relies on the block types being numbered from 0 to kMorvaneBlockTypeCount -
            // 1 with no gaps.
            blocks.append(MorvaneBlock(text(8), MorvaneBlockType(pick(kMorvaneBlockTypeCount)), runs, metadata(2)));
        }
        return MorvaneDocument(text(10), text(20), blocks);
    }

private:
    // Gives 0 to below - 1. below must be positive, as 0 would divide by zero.
    int pick(int below) { return int(m_random() % unsigned(below)); }

    // Draws 0 to longest UTF-16 units, both ends included, hence the + 1 in the loop.
    QString text(int longest)
    {
        // Units are drawn one by one, so the halves 0xD835 and 0xDD38 mostly stand alone. Side by
        // side in that order, a chance of 1 in 400 at a given place, they make the pair of 𝔸.
        static const QList<char16_t> alphabet { u'a', u'Я', u'ё', u' ', u'"', u'\\', u'/', u'\n',
            u'\t', u'\r', 0x01, 0x1F, 0x7F, 0x2028, 0xFF01, 0xD835, 0xDD38, u'{', u'}', u'[' };
        QString made;
        for (int i = 0, length = pick(longest + 1); i < length; ++i)
            made += QChar(alphabet[pick(int(alphabet.size()))]);
        return made;
    }

    // depth counts down the nesting. At 0, pick(7) leaves out the array and the object, so the
    // recursion ends. metadata(2) thus gives an outer object with at most two more containers
    // inside one another: value(2) may make object(1), its value(1) may make object(0), and
    // value(0) is a plain value.
    Json value(int depth)
    {
        switch (pick(depth > 0 ? 9 : 7)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            // Mostly negative and far past 32 bits: the second draw weighs 4096 times as much, so
            // the result reaches down to about -2^44, which qint64 still holds.
            return qint64(m_random()) - qint64(m_random()) * 4096;
        case 3:
            // The shift is unsigned, so the top bit of a 32-bit draw drops out without undefined
            // behaviour. A draw with bit 30 set gives 2^63 or more, which no signed 64-bit number
            // holds.
            return quint64(m_random()) << 33;
        case 4:
            // Most quotients have long fractions, while a divisor of 1 gives a whole number held
            // as a double, which both ways of writing must put down alike.
            return double(qint64(m_random()) - 2'000'000'000) / double(1 + pick(1000));
        case 5:
            return text(12).toStdString();
        case 6:
            // 0xC3 opens a two-byte sequence that 0x28 does not continue, and 0xFF occurs nowhere
            // in UTF-8, so the writers have to agree on bad bytes too.
            return std::string("\xC3\x28\xFF") + text(3).toStdString();
        case 7: {
            Json array = Json::array();
            for (int i = 0, count = pick(4); i < count; ++i)
                array.push_back(value(depth - 1));
            return array;
        }
        default:
            return object(depth - 1);
        }
    }

    // Passes depth on unchanged, as value() takes the step down before it calls here.
    Json object(int depth)
    {
        Json made = Json::object();
        // Keys may be empty or drawn twice. A repeated key replaces its earlier value, so three
        // turns can leave fewer than three entries.
        for (int i = 0, count = pick(4); i < count; ++i)
            made[text(5).toStdString()] = value(depth);
        return made;
    }

    MorvaneMetadata metadata(int depth) { return MorvaneMetadata(object(depth)); }

    // One generator serves all the draws, so one more draw anywhere shifts everything drawn after
    // it, later chapters included.
    std::mt19937 m_random;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestDocumentJsonCodec : public QObject
{
    Q_OBJECT

private slots:
    // The fixture has to be in the writer's exact form, spaces and closing newline included, since
    // it is compared with the writer's own output.
    void storedChapterRoundTripsByteForByte()
    {
        const QByteArray text = fixture("every_block_type.json");
        const MorvaneDocument document = DocumentJsonCodec::decodeText(text);
        QCOMPARE(DocumentJsonCodec::encodeText(document), text);
        QCOMPARE(DocumentJsonCodec::decode(DocumentJsonCodec::encode(document)), document);

        // A round trip would also pass if reader and writer made the same mistake, so the values
        // themselves are spelled out from here on.
        QCOMPARE(document.title(), QStringLiteral("Глава «Сад» 𝔸"));
        QList<MorvaneBlockType> types;
        for (const MorvaneBlock &block : document.blocks())
            types << block.type();
        using T = MorvaneBlockType;
        QCOMPARE(types,
            QList<T>({ T::chapterLabel, T::heading, T::paragraph, T::blockquote,
                T::unorderedListItem, T::orderedListItem, T::paragraph }));
        const MorvaneBlock &paragraph = document.blocks().at(2);
        QCOMPARE(paragraph.runs().size(), 5);
        QVERIFY(paragraph.text().startsWith(QStringLiteral("Жил-был кот — и «𝔸» 😀")));
        QCOMPARE(paragraph.runs().at(1).marks(),
            QStringList({ "bold", "italic", "note:note-1765633000000000" }));
        QVERIFY(paragraph.metadata().value("pageBreakBefore") == Json(true));
        QVERIFY(paragraph.runs().at(2).metadata().value("weight") == Json(1.5));
        QVERIFY(paragraph.runs().at(4).text().endsWith(QStringLiteral("\tконец\x1f")));
    }

    void writesANewChapterInTheStoredForm()
    {
        // The marks are given as italic, bold and written as bold, italic. Metadata keys keep
        // their given order instead, textAlign before indent, and 2.0 is not shortened to 2.
        const MorvaneDocument chapter("chapter-a-001", "Новая глава",
            { MorvaneBlock("b1", MorvaneBlockType::heading,
                  { MorvaneTextRun("Сад 𝔸", { "italic", "bold" }, metadataFrom(R"({"w": 2.0})")) },
                  metadataFrom(R"({"textAlign": "center", "indent": 1})")),
                MorvaneBlock::plain("b2", MorvaneBlockType::paragraph, "") });
        // Each space in this literal counts, and so does the newline before its end; indenting it
        // like the code around it would break the comparison.
        const QByteArray expected = R"({
  "schemaVersion": 1,
  "id": "chapter-a-001",
  "type": "chapter",
  "title": "Новая глава",
  "blocks": [
    {
      "id": "b1",
      "type": "heading",
      "metadata": {
        "textAlign": "center",
        "indent": 1
      },
      "content": [
        {
          "text": "Сад 𝔸",
          "marks": [
            "bold",
            "italic"
          ],
          "metadata": {
            "w": 2.0
          }
        }
      ]
    },
    {
      "id": "b2",
      "type": "paragraph",
      "metadata": {},
      "content": [
        {
          "text": "",
          "marks": [],
          "metadata": {}
        }
      ]
    }
  ],
  "annotations": []
}
)";
        QCOMPARE(DocumentJsonCodec::encodeText(chapter), expected);
        QCOMPARE(DocumentJsonCodec::decodeText(expected), chapter);
        const MorvaneDocument blank = blankChapter("s");
        QCOMPARE(DocumentJsonCodec::decodeText(DocumentJsonCodec::encodeText(blank)), blank);
    }

    void rejectsWhatCannotBeAChapter_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // These are compared letter by letter with the exception's text, so a message reworded in
        // the codec has to be reworded here.
        const QString noId = QStringLiteral("Документ без идентификатора.");
        const QString noBlocks = QStringLiteral("Документ без списка блоков.");
        const QString noBlockId = QStringLiteral("Блок без идентификатора.");
        QTest::newRow("no id") << QByteArray(R"({"blocks": []})") << noId;
        QTest::newRow("empty id") << QByteArray(R"({"id": "", "blocks": []})") << noId;
        QTest::newRow("numeric id") << QByteArray(R"({"id": 7, "blocks": []})") << noId;
        QTest::newRow("not an object") << QByteArray(R"([{"id": "c"}])") << noId;
        QTest::newRow("id checked before blocks") << QByteArray(R"({"id": null})") << noId;
        QTest::newRow("no blocks") << QByteArray(R"({"id": "c"})") << noBlocks;
        QTest::newRow("blocks is an object")
            << QByteArray(R"({"id": "c", "blocks": {"id": "b"}})") << noBlocks;
        QTest::newRow("block id is a number")
            << QByteArray(R"({"id": "c", "blocks": [{"id": 3}]})") << noBlockId;
        // The first block is good: a single block without an id is enough to refuse the chapter.
        QTest::newRow("block id empty")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "a"}, {"id": ""}]})") << noBlockId;
        // Blocks are read one at a time as the text goes; the list that stays is the last.
        QTest::newRow("a later list without ids")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "a"}], "blocks": [{"id": ""}]})")
            << noBlockId;
        // The second "blocks" replaces the first even though it is no list, so the good block read
        // before it does not count.
        QTest::newRow("a later list that is none")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "a"}], "blocks": 1})") << noBlocks;
        QTest::newRow("not JSON") << QByteArray("{\"id\": \"c\", \"blocks\": [")
                                  << "Не удалось прочитать главу: файл повреждён.";
    }
    void rejectsWhatCannotBeAChapter()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        // QFAIL leaves the slot when nothing is thrown. An exception of another type is not caught
        // here.
        try {
            DocumentJsonCodec::decodeText(text);
            QFAIL("decoded");
        } catch (const DocumentFormatException &error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.toString(), message);
        }
    }

    void readsMissingAndWrongValuesAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<MorvaneDocument>("expected");
        const auto p = MorvaneBlockType::paragraph;
        // A block whose content is missing or no list is read with one empty run, not with none.
        const auto emptyBlock
            = [p](const char *id) { return MorvaneBlock(id, p, { MorvaneTextRun() }); };
        QTest::newRow("only the required fields")
            << QByteArray(R"({"id": "c", "blocks": []})") << MorvaneDocument("c", "", {});
        QTest::newRow("block with only an id")
            << QByteArray(R"({"id": "c", "title": 5, "blocks": [{"id": "b"}]})")
            << MorvaneDocument("c", "", { emptyBlock("b") });
        QTest::newRow("type names are case-sensitive")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "b", "type": "Heading"}]})")
            << MorvaneDocument("c", "", { emptyBlock("b") });
        // The third block shows that reading goes on as usual after the odd types.
        QTest::newRow("unknown and non-string types")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "a", "type": "poem"},
                             {"id": "b", "type": 1}, {"id": "d", "type": "blockquote"}]})")
            << MorvaneDocument("c", "",
                   { emptyBlock("a"), emptyBlock("b"),
                       MorvaneBlock("d", MorvaneBlockType::blockquote, { MorvaneTextRun() }) });
        // In the blocks, 1, "x" and null drop out. In the content, 2 and [] drop out, but the
        // object with a number for its text stays as an empty run without marks, so two runs
        // remain.
        QTest::newRow("non-objects skipped")
            << QByteArray(R"({"id": "c", "blocks": [1, "x", null, {"id": "b", "content":
                             [2, {"text": "а"}, [], {"text": 3, "marks": "bold"}]}]})")
            << MorvaneDocument(
                   "c", "", { MorvaneBlock("b", p, { MorvaneTextRun("а"), MorvaneTextRun() }) });
        // A block with an empty id cannot be refused the moment it is read, because a later list
        // may replace it. The rejected row "a later list without ids" is the counterpart.
        QTest::newRow("an earlier list without ids, replaced")
            << QByteArray(R"({"id": "c", "blocks": [{"id": ""}], "blocks": [{"id": "b"}]})")
            << MorvaneDocument("c", "", { emptyBlock("b") });
        // Picking up objects wherever they occur would take in x or y. The block y sits one list
        // deeper and is skipped together with the list that holds it.
        QTest::newRow("objects in other lists are no blocks")
            << QByteArray(R"({"other": [{"id": "x"}], "id": "c", "annotations": [{"id": ""}],
                             "blocks": [[{"id": "y"}], {"id": "b"}]})")
            << MorvaneDocument("c", "", { emptyBlock("b") });
        QTest::newRow("wrong containers")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "b", "metadata": [1],
                             "content": {"text": "x"}}]})")
            << MorvaneDocument("c", "", { emptyBlock("b") });
        // The marks italic, 3, bold, italic lose the number and the repeat and come out as bold,
        // italic.
        QTest::newRow("marks: strings only, repeats collapse")
            << QByteArray(R"({"id": "c", "blocks": [{"id": "b", "content": [{"text": "т",
                             "marks": ["italic", 3, "bold", "italic"], "metadata": "x"}]}]})")
            << MorvaneDocument("c", "",
                   { MorvaneBlock("b", p, { MorvaneTextRun("т", { "bold", "italic" }) }) });
    }
    void readsMissingAndWrongValuesAsDefaults()
    {
        QFETCH(QByteArray, text);
        QFETCH(MorvaneDocument, expected);
        const MorvaneDocument document = DocumentJsonCodec::decodeText(text);
        QCOMPARE(document, expected);
        // Whatever was read, writing it and reading it back changes nothing.
        QCOMPARE(DocumentJsonCodec::decodeText(DocumentJsonCodec::encodeText(document)), document);
    }

    // The file form is written a block at a time; it is the very text the whole tree dumps, also
    // when it is handed on in pieces as it is made, whatever their size, and those pieces tell of
    // every character of the chapter once.
    void theFileFormIsTheTreesText()
    {
        RandomChapters chapters(20261217);
        // Piece sizes come from a generator of their own, so a change in how they are drawn leaves
        // the chapters as they are.
        std::mt19937 sizes(1217);
        for (int i = 0; i < 3000; ++i) {
            const MorvaneDocument document = chapters.next();
            const QByteArray tree = json::toProjectText(DocumentJsonCodec::encode(document));
            const QByteArray written = DocumentJsonCodec::encodeText(document);
            // Compared by hand so that the log gets both texts and the number of the chapter.
            if (written != tree) {
                qInfo().noquote() << "tree:" << tree << "written:" << written;
                QFAIL(qPrintable(QStringLiteral("chapter %1 written otherwise").arg(i)));
            }
            // From 0 to 599 bytes. The upper sizes exceed the whole text of a small chapter, which
            // the check for a single piece needs.
            const qsizetype pieceBytes = qsizetype(sizes() % 600);
            QByteArray joined;
            int pieces = 0;
            WorkProgress progress;
            DocumentJsonCodec::encodeText(
                document,
                [&](QByteArrayView piece) {
                    joined.append(piece);
                    ++pieces;
                },
                pieceBytes, &progress);
            if (joined != tree) {
                qInfo().noquote() << "tree:" << tree << "in pieces:" << joined;
                QFAIL(qPrintable(
                    QStringLiteral("chapter %1 written otherwise in pieces of %2 bytes")
                        .arg(i)
                        .arg(pieceBytes)));
            }
            // No more pieces than blocks and the tail; fewer once they are worth gathering.
            QVERIFY(pieces <= document.blocks().size() + 1);
            // If the wanted size is not exceeded by the whole text, nothing may be handed on
            // early: 300 bytes with a piece size of 500 come as one piece.
            if (pieceBytes >= tree.size())
                QCOMPARE(pieces, 1);
            // Characters are counted, not bytes, so escapes and multi-byte letters do not swell
            // the figure.
            QCOMPARE(progress.done(), document.characterCount());
        }
    }

    // As UTF-16 units 0xD835 is less than 0xFF01, while as code points U+1D538 is more than
    // U+FF01. Sorting the UTF-8 bytes would give the code point order and fail here.
    void marksAreWrittenInUtf16Order()
    {
        // UTF-16 puts a surrogate pair (𝔸) before U+FF01, code point order the other way round.
        const MorvaneBlock block("b", MorvaneBlockType::paragraph,
            { MorvaneTextRun("x", { "color:！", "italic", "color:𝔸", "Z" }) });
        const Json object = DocumentJsonCodec::encodeBlock(block);
        QCOMPARE(json::toCompactText(object["content"][0]["marks"]),
            QByteArray(R"(["Z","color:𝔸","color:！","italic"])"));
        QCOMPARE(DocumentJsonCodec::decodeBlock(object), block);
    }

    // Every chapter of an open book stays decoded: a Cyrillic text must not keep the room its
    // UTF-8 bytes would have needed as UTF-16 units, nearly twice its own.
    void decodedTextTakesOnlyTheRoomItNeeds()
    {
        // The sentence has 46 units, so 40 of them make 1840, against 3240 bytes in UTF-8. A
        // string given room by its byte count and left that way would show a capacity of 3240.
        const QString prose = QStringLiteral("Старый сад шумел под дождём, и никто не спал. ").repeated(40);
        const MorvaneDocument document = DocumentJsonCodec::decodeText(
            DocumentJsonCodec::encodeText(MorvaneDocument(QStringLiteral("c1"),
                QStringLiteral("Глава"),
                { MorvaneBlock::plain(QStringLiteral("b1"), MorvaneBlockType::paragraph, prose),
                    MorvaneBlock(QStringLiteral("b2"), MorvaneBlockType::paragraph,
                        { MorvaneTextRun(prose), MorvaneTextRun(prose, { "italic" }) }) })));
        QCOMPARE(document.blocks().at(0).text(), prose);
        QCOMPARE(document.blocks().at(0).text().capacity(), prose.size());
        const QString &joined = document.blocks().at(1).text();
        QCOMPARE(joined.capacity(), 2 * prose.size());
        // The runs hold no text beside it.
        for (const MorvaneTextRun &run : document.blocks().at(1).runs()) {
            // Comparing addresses shows that a run points into the joined text of 3680 units; an
            // equal copy elsewhere would pass the text comparison but not this one.
            QCOMPARE(run.text(), prose);
            QVERIFY(run.text().constData() >= joined.constData()
                && run.text().constData() + run.text().size()
                    <= joined.constData() + joined.size());
        }
    }
};

// The class is declared in a .cpp file, so the code moc makes for it has to be included after it.
MORVANE_TEST(TestDocumentJsonCodec)
#include "tst_document_json_codec.moc"
