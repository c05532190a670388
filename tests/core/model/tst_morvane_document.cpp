/*
 * Checks runs, blocks, documents and metadata as plain values: an edit gives a new value and the
 * old one stays as it was. Equality goes by content, while identity tells whether two blocks are
 * copies of the very same one. Runs may share styles and may hold spans of their block's text, so
 * the longer checks drive those paths with random edits, runs made on another thread and runs that
 * outlive their block, and compare the outcome with a simple model or with literal text. Smaller
 * checks pin down anchors, the order of metadata keys and the built-in chapters.
 */
#include "core/model/builtin_chapters.h"
#include "core/model/document_json_codec.h"
#include "core/model/morvane_document.h"
#include "core/model/morvane_marks.h"
#include "core/model/project_json.h"
#include "support/model_printing.h"
#include "support/test_registry.h"

#include <QTest>

#include <map>
#include <random>
#include <set>
#include <thread>

using namespace morvane;

namespace {

// Needs valid JSON, as the parse result is dereferenced unchecked. JSON that is no object is tried
// separately in metadataEditsKeepKeyOrder.
MorvaneMetadata metadataOf(const char *jsonText)
{
    return MorvaneMetadata(*json::parse(QByteArray(jsonText)));
}

// With its defaults this makes a plain run: no marks and empty metadata.
MorvaneTextRun run(const QString &text, const QStringList &marks = {}, const char *metadata = "{}")
{
    return MorvaneTextRun(text, marks, metadataOf(metadata));
}

// What a run stands for, kept apart from it: its text, its mark set and its metadata.
struct RunModel
{
    QString text;
    std::set<QString> marks;
    // A default Json is null, not an empty object, so the start value has to be given for the
    // model to match a run without metadata.
    Json metadata = Json::object();

    // The set walks its marks in rising UTF-16 order without repeats, the form in which a run
    // returns its own marks, so the two lists can be compared directly.
    QStringList markList() const { return QStringList(marks.cbegin(), marks.cend()); }
    // Leaves the text out: runs with different words may still have the same style.
    bool sameStyle(const RunModel &other) const
    {
        return marks == other.marks && jsonValuesEqual(metadata, other.metadata);
    }
};

MorvaneTextRun madeFrom(const RunModel &model)
{
    // Given unsorted and repeated, as a caller may give them.
    QStringList marks = model.markList();
    // The marks bold, italic become italic, bold, italic: out of order and with a repeat, which
    // the constructor has to put right.
    std::reverse(marks.begin(), marks.end());
    if (!marks.isEmpty())
        marks.append(marks.constFirst());
    return MorvaneTextRun(model.text, marks, MorvaneMetadata(model.metadata));
}

// The same runs made on a thread of their own: equal styles, none of them the very one this
// thread's runs share.
QList<MorvaneTextRun> madeOnAnotherThread(const QList<RunModel> &models)
{
    QList<MorvaneTextRun> runs;
    // join() comes before the return, so the captured references stay valid and the list is not
    // touched by two threads at once, which is why it needs no lock. The runs live on after the
    // thread that made them has ended.
    std::thread([&] {
        for (const RunModel &model : models)
            runs.append(madeFrom(model));
    }).join();
    return runs;
}

} // namespace

class TestMorvaneDocument : public QObject
{
    Q_OBJECT

private slots:
    // The two expectations part where the text differs: equal looks at text and style, sameStyle
    // at the style alone.
    void runEquality_data()
    {
        QTest::addColumn<MorvaneTextRun>("a");
        QTest::addColumn<MorvaneTextRun>("b");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("sameStyle");
        const QString text = QStringLiteral("Сад");
        QTest::newRow("marks in another order")
            << run(text, { "bold", "italic" }) << run(text, { "italic", "bold" }) << true << true;
        QTest::newRow("repeated mark")
            << run(text, { "bold", "bold" }) << run(text, { "bold" }) << true << true;
        QTest::newRow("metadata keys in another order")
            << run(text, {}, R"({"a": 1, "b": "x"})") << run(text, {}, R"({"b": "x", "a": 1})")
            << true << true;
        // Since 1 and 1.0 count as equal, their hashes have to agree too, which runEquality checks
        // for the rows marked equal.
        QTest::newRow("integer and real of one value")
            << run(text, {}, R"({"a": 1})") << run(text, {}, R"({"a": 1.0})") << true << true;
        QTest::newRow("nested objects in another order")
            << run(text, {}, R"({"a": {"x": 1, "y": [1, {"p": true, "q": null}]}})")
            << run(text, {}, R"({"a": {"y": [1, {"q": null, "p": true}], "x": 1}})") << true
            << true;
        QTest::newRow("other text")
            << run(text, { "bold" }) << run(QStringLiteral("Дом"), { "bold" }) << false << true;
        QTest::newRow("a mark more")
            << run(text, { "bold" }) << run(text, { "bold", "note:1" }) << false << false;
        QTest::newRow("other metadata value")
            << run(text, {}, R"({"a": 1})") << run(text, {}, R"({"a": 2})") << false << false;
        QTest::newRow("metadata key missing")
            << run(text, {}, R"({"a": 1})") << run(text) << false << false;
        QTest::newRow("nested list order matters")
            << run(text, {}, R"({"a": [1, 2]})") << run(text, {}, R"({"a": [2, 1]})") << false
            << false;
        // value() answers null for a key that is not there, so equality has to look at the keys
        // themselves; comparing through value() would call these two runs equal.
        QTest::newRow("null is a value")
            << run(text, {}, R"({"a": null})") << run(text) << false << false;
    }
    void runEquality()
    {
        QFETCH(MorvaneTextRun, a);
        QFETCH(MorvaneTextRun, b);
        QFETCH(bool, equal);
        QFETCH(bool, sameStyle);
        QCOMPARE(a == b, equal);
        // Tried both ways round, because a comparison that walks the keys of one side alone would
        // find {} equal to {"a": 1} but not the reverse.
        QCOMPARE(b == a, equal);
        // Hashes are compared for equal runs alone, as unequal ones may share a hash by chance.
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
        QCOMPARE(a.sharesStyleWith(b), sameStyle);
    }

    void markSetOperations()
    {
        const MorvaneTextRun plain = run("x", { "italic", "bold", "italic" });
        QCOMPARE(plain.marks(), QStringList({ "bold", "italic" }));
        QVERIFY(plain.hasMark("italic"));
        QVERIFY(!plain.hasMark("underline"));
        // The new mark lands in its sorted place between bold and italic, not at the end.
        QCOMPARE(plain.withMark("color:#FF0000").marks(),
            QStringList({ "bold", "color:#FF0000", "italic" }));
        QCOMPARE(plain.withMark("bold"), plain);
        QCOMPARE(plain.withoutMark("bold").marks(), QStringList({ "italic" }));
        QCOMPARE(plain.withoutMark("strikethrough"), plain);
        // The edits above returned new runs, and the one they started from still has its two
        // marks.
        QCOMPARE(plain.marks(), QStringList({ "bold", "italic" }));
        // The description gives the length of the text and not the text itself, so "x" appears as
        // 1 chars.
        QCOMPARE(
            plain.toString(), QStringLiteral("MorvaneTextRun(1 chars, marks: {bold, italic})"));
    }

    // Runs share their style when they can, and hold none when plain; whichever way a run got
    // its style, it is equal, hashes and is written exactly as what it stands for.
    void sharedStylesActAsValues()
    {
        // A fixed seed makes the same build repeat the same steps, so a failure can be reproduced.
        std::mt19937 random(106);
        const auto pick = [&](int below) { return int(random() % unsigned(below)); };
        // The pools are small so that different runs often arrive at the same style or the same
        // text by different routes.
        const QStringList markPool { "bold", "italic", "underline", "note:n1", "color:#FF0000" };
        const QStringList textPool { "", "Сад", "дом ", "x", "ёлка" };
        // models[i] says what runs[i] must stand for. A step that changes one changes the other
        // alike, so the lists have to stay in step by index.
        QList<RunModel> models;
        QList<MorvaneTextRun> runs;
        for (int i = 0; i < 12; ++i) {
            models.append({ textPool[pick(5)], {}, Json::object() });
            runs.append(madeFrom(models.constLast()));
        }
        for (int step = 0; step < 3000; ++step) {
            // The references below stay valid through the step because neither list grows or
            // shrinks in this loop.
            const int at = pick(int(runs.size()));
            RunModel &model = models[at];
            MorvaneTextRun &made = runs[at];
            const QString mark = markPool[pick(int(markPool.size()))];
            switch (pick(7)) {
            case 0:
                model.marks.insert(mark);
                made = made.withMark(mark);
                break;
            case 1:
                model.marks.erase(mark);
                made = made.withoutMark(mark);
                break;
            // Up to two marks, perhaps the same one twice. The model's set folds the repeat, and
            // withMarks has to do so as well.
            case 2: {
                model.marks.clear();
                QStringList marks;
                for (int m = pick(3); m > 0; --m) {
                    marks.append(markPool[pick(int(markPool.size()))]);
                    model.marks.insert(marks.constLast());
                }
                made = made.withMarks(marks);
                break;
            }
            case 3:
                // Half the time the metadata is emptied, so that a run without marks goes back to
                // being plain; otherwise it becomes {"k": 0} or {"k": 1}.
                model.metadata = pick(2) == 0 ? Json::object() : Json { { "k", pick(2) } };
                made = made.withMetadata(MorvaneMetadata(model.metadata));
                break;
            case 4:
                model.text = textPool[pick(5)];
                made = made.withText(model.text);
                break;
            case 5: {
                // A copy of another run, which the two then share.
                const int from = pick(int(runs.size()));
                // from may be the run's own index, and then the step has to change nothing.
                model = models[from];
                made = runs[from];
                break;
            }
            default:
                // The model stays as it is while the run is built anew through the constructor, so
                // a built run and an edited one meet in the comparisons below.
                made = madeFrom(model);
                break;
            }
            QCOMPARE(made.marks(), model.markList());
            QVERIFY(jsonValuesEqual(made.metadata().toJson(), model.metadata));
            // A random partner sets styles reached by different routes against each other. It may
            // be the run itself, which must then equal itself.
            const int other = pick(int(runs.size()));
            QCOMPARE(made == runs[other],
                model.text == models[other].text && model.sameStyle(models[other]));
            QCOMPARE(made.sharesStyleWith(runs[other]), model.sameStyle(models[other]));
            if (made == runs[other])
                QCOMPARE(qHash(made, 3), qHash(runs[other], 3));
        }

        // Made on another thread, the same runs are equal one by one and make equal blocks,
        // written byte for byte alike and read back as they were.
        const QList<MorvaneTextRun> apart = madeOnAnotherThread(models);
        QCOMPARE(apart, runs);
        QList<MorvaneBlock> here;
        QList<MorvaneBlock> there;
        // Twelve runs give four blocks of three, starting at runs 0, 3, 6 and 9. The condition i +
        // 3 <= size keeps a shorter block from being made at the end.
        for (qsizetype i = 0; i + 3 <= runs.size(); i += 3) {
            const QString id = QStringLiteral("b%1").arg(i);
            here.append(MorvaneBlock(id, MorvaneBlockType::paragraph, runs.mid(i, 3)));
            there.append(MorvaneBlock(id, MorvaneBlockType::paragraph, apart.mid(i, 3)));
        }
        QCOMPARE(here, there);
        for (qsizetype i = 0; i < here.size(); ++i)
            QCOMPARE(qHash(here[i], 5), qHash(there[i], 5));
        const MorvaneDocument chapter("d", "T", here);
        const QByteArray written = DocumentJsonCodec::encodeText(chapter);
        QCOMPARE(DocumentJsonCodec::encodeText(MorvaneDocument("d", "T", there)), written);
        QCOMPARE(DocumentJsonCodec::decodeText(written), chapter);
        QCOMPARE(DocumentJsonCodec::encodeText(DocumentJsonCodec::decodeText(written)), written);
    }

    // A style no run holds any more may go; one a run still holds stays as it was, and runs
    // made later with its marks are equal to that run.
    void stylesOutliveTheirTable()
    {
        QList<MorvaneTextRun> kept;
        // Of 600 styles, those of turns 0, 7, 14 and so on to 595 are kept, 86 in all. The other
        // runs end with their turn, so their styles lose their holder while the kept ones must not
        // change.
        for (int i = 0; i < 600; ++i) {
            const MorvaneTextRun made("t", { QStringLiteral("color:#%1").arg(i), "bold" });
            if (i % 7 == 0)
                kept.append(made);
        }
        for (int i = 0; i < kept.size(); ++i) {
            // kept[i] was made in turn 7 * i, so kept[3] has the mark color:#21. bold sorts before
            // it although it was given second.
            const QString colour = QStringLiteral("color:#%1").arg(i * 7);
            QCOMPARE(kept[i].marks(), QStringList({ "bold", colour }));
            QCOMPARE(MorvaneTextRun("t", { colour, "bold" }), kept[i]);
        }
    }

    void anchorsAreNotStyles_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("anchor");
        // Together the rows ask for "note:" or "edit:" at the very start of the mark, in small
        // letters, with nothing required after the colon.
        QTest::newRow("note") << "note:note-17" << true;
        QTest::newRow("edit") << "edit:42" << true;
        QTest::newRow("bare prefix") << "note:" << true;
        QTest::newRow("style") << "bold" << false;
        QTest::newRow("colour") << "color:#123456" << false;
        QTest::newRow("prefix not at start") << "hyperlink:note:x" << false;
        QTest::newRow("other case") << "Note:x" << false;
    }
    void anchorsAreNotStyles()
    {
        QFETCH(QString, mark);
        QFETCH(bool, anchor);
        QCOMPARE(MorvaneMarks::isAnchor(mark), anchor);
    }

    void blockTextJoinsRunsInUtf16()
    {
        // The units add up to 10: 3 for the first run, none for the empty one, and 7 for the last,
        // where 𝔸 takes two.
        const MorvaneBlock block(
            "b", MorvaneBlockType::paragraph, { run("Жил"), run(""), run("-был 𝔸", { "bold" }) });
        QCOMPARE(block.text(), QStringLiteral("Жил-был 𝔸"));
        // A character outside the Basic Multilingual Plane counts two code units.
        QCOMPARE(block.length(), 10);
        QCOMPARE(MorvaneBlock("e", MorvaneBlockType::heading, {}).text(), QString());
        const MorvaneBlock plain = MorvaneBlock::plain("p", MorvaneBlockType::blockquote, "Текст");
        QCOMPARE(plain.runs(), QList<MorvaneTextRun>({ run("Текст") }));
        QVERIFY(plain.metadata().isEmpty());
        // The text follows from the runs, so a block given other runs has to join them afresh and
        // not keep its old text.
        QCOMPARE(plain.withRuns({ run("А"), run("Б") }).text(), QStringLiteral("АБ"));
    }

    // The runs of a block of several hold spans of its text, not copies beside it; a run's text
    // changed later changes nothing else, whether the block and the other runs live on or not.
    void aBlockOfSeveralRunsHoldsItsTextOnce()
    {
        QList<MorvaneTextRun> kept;
        {
            const MorvaneBlock block("b", MorvaneBlockType::paragraph,
                { run("Жил"), run(""), run("-был", { "bold" }), run(" 𝔸") });
            QCOMPARE(block.text(), QStringLiteral("Жил-был 𝔸"));
            const QChar *from = block.text().constData();
            const QChar *to = from + block.text().size();
            // Where the next run with text must start: at 0, then at 3 after "Жил", then at 7
            // after "-был".
            qsizetype at = 0;
            for (const MorvaneTextRun &each : block.runs()) {
                // An empty run has no characters that would need a place in the block's text, so
                // its address is not tested.
                if (each.text().isEmpty())
                    continue;
                QCOMPARE(each.text().constData(), from + at);
                QVERIFY(each.text().constData() + each.text().size() <= to);
                at += each.text().size();
            }
            QString grown = block.runs().at(0).text();
            // In the block's storage the unit after "Жил" is the hyphen of a later run. Appending
            // in place would turn "-был" into "абыл", so the copy has to move to storage of its
            // own first.
            grown.append(QStringLiteral("а"));
            QCOMPARE(grown, QStringLiteral("Жила"));
            QCOMPARE(block.text(), QStringLiteral("Жил-был 𝔸"));
            QCOMPARE(block.runs().at(2).text(), QStringLiteral("-был"));
            // The block ends with this scope, while the runs copied out of it go on. Their spans
            // have to keep the shared storage alive for the checks below.
            kept = block.runs();
        }
        QString first = kept.at(0).text();
        first.append(QStringLiteral("а"));
        QCOMPARE(first, QStringLiteral("Жила"));
        QCOMPARE(kept.at(2).text(), QStringLiteral("-был"));
        // The last one left of the block's storage grows in it, where nothing else is any more.
        QString last = kept.at(2).text();
        // After clear() the string last holds a span that begins 3 units into the old storage. The
        // append has to build on that span and not on the start of the storage.
        kept.clear();
        last.append(QStringLiteral("ой"));
        QCOMPARE(last, QStringLiteral("-былой"));
        QCOMPARE(last.toUtf8(), QStringLiteral("-былой").toUtf8());
    }

    void valuesKeepTheirOwnCollections()
    {
        QList<MorvaneTextRun> runs { run("a") };
        QStringList marks { "bold" };
        Json object = { { "k", 1 } };
        const MorvaneTextRun single("t", marks, MorvaneMetadata(object));
        const MorvaneBlock block("b", MorvaneBlockType::paragraph, runs);
        QList<MorvaneBlock> blocks { block };
        const MorvaneDocument document("d", "T", blocks);
        // The values were made before these changes. One that kept a reference to the caller's
        // list or object, and no value of its own, would show the change in the checks below.
        runs.append(run("b"));
        marks.append("italic");
        object["k"] = 2;
        blocks.clear();
        QCOMPARE(single.marks(), QStringList({ "bold" }));
        QVERIFY(single.metadata().value("k") == Json(1));
        QCOMPARE(block.text(), QStringLiteral("a"));
        QCOMPARE(document.blocks().size(), 1);
    }

    void blockEquality_data()
    {
        QTest::addColumn<MorvaneBlock>("a");
        QTest::addColumn<MorvaneBlock>("b");
        QTest::addColumn<bool>("equal");
        const auto p = MorvaneBlockType::paragraph;
        // The rows below, apart from the rebuilt one, change one thing in this block, so a failing
        // row names the part that equality overlooks.
        const MorvaneBlock base(
            "b1", p, { run("а"), run("б", { "bold" }) }, metadataOf(R"({"indent": 1})"));
        QTest::newRow("rebuilt alike")
            << base
            << MorvaneBlock("b1", p, { run("а"), run("б", { "bold" }) }, metadataOf(R"({"indent": 1})"))
            << true;
        QTest::newRow("other id") << base << MorvaneBlock("b2", p, base.runs(), base.metadata())
                                  << false;
        QTest::newRow("other type") << base << base.withType(MorvaneBlockType::heading) << false;
        // The joined text is the same either way, so equality has to go by the runs and cannot
        // take the text as a short cut.
        QTest::newRow("same text, runs split otherwise")
            << base << base.withRuns({ run("аб") }) << false;
        QTest::newRow("runs swapped")
            << base << base.withRuns({ run("б", { "bold" }), run("а") }) << false;
        QTest::newRow("other metadata")
            << base << base.withMetadata(metadataOf(R"({"indent": 2})")) << false;
    }
    void blockEquality()
    {
        QFETCH(MorvaneBlock, a);
        QFETCH(MorvaneBlock, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Holds for the equal row too: a and b are built separately, and equal content alone does
        // not make them the same block.
        QVERIFY(!a.isSameAs(b));
        if (equal)
            QCOMPARE(qHash(a, 3), qHash(b, 3));
    }

    void identitySurvivesCopiesAndUnrelatedEdits()
    {
        const MorvaneBlock first = MorvaneBlock::plain("b1", MorvaneBlockType::paragraph, "один");
        const MorvaneBlock second = MorvaneBlock::plain("b2", MorvaneBlockType::paragraph, "два");
        const MorvaneDocument document("chapter-1", "Глава", { first, second });
        // Copying keeps the identity, so a block that was merely passed around can be told from a
        // rebuilt one without comparing its content.
        const MorvaneBlock copy = first;
        QVERIFY(copy.isSameAs(first));
        QCOMPARE(copy.identity(), first.identity());

        const MorvaneBlock edited = second.withRuns({ run("два!") });
        // The first block is taken out of one document and put into the next, and still counts as
        // the same. The edited one gets a new identity although its id is still b2.
        const MorvaneDocument next = document.withBlocks({ document.blocks().at(0), edited });
        QVERIFY(next.blocks().at(0).isSameAs(first));
        QVERIFY(!next.blocks().at(1).isSameAs(second));
        QVERIFY(document.withTitle("Другая").blocks().at(1).isSameAs(second));
        // An equal but rebuilt block is equal, yet not the same value.
        const MorvaneBlock rebuilt = MorvaneBlock::plain("b1", MorvaneBlockType::paragraph, "один");
        QCOMPARE(rebuilt, first);
        QVERIFY(!rebuilt.isSameAs(first));
    }

    // Id, title and blocks each take part in equality, which the three unequal documents show by
    // differing in one of them.
    void documentEquality()
    {
        const QList<MorvaneBlock> blocks { MorvaneBlock::plain(
            "b", MorvaneBlockType::heading, "Т") };
        const MorvaneDocument document("chapter-1", "Первая", blocks);
        QCOMPARE(document, MorvaneDocument("chapter-1", "Первая", blocks));
        QCOMPARE(qHash(document), qHash(MorvaneDocument("chapter-1", "Первая", blocks)));
        QVERIFY(document != MorvaneDocument("chapter-1", "Вторая", blocks));
        QVERIFY(document != MorvaneDocument("chapter-2", "Первая", blocks));
        QVERIFY(document != document.withBlocks({}));
        QCOMPARE(document.withTitle("Вторая").title(), QStringLiteral("Вторая"));
        QCOMPARE(document.withTitle("Вторая").id(), QStringLiteral("chapter-1"));
        QCOMPARE(document.withTitle("Первая"), document);
        QCOMPARE(document.title(), QStringLiteral("Первая"));
        QCOMPARE(document.indexOfBlock("b"), 0);
        // An id that no block has gives -1, so callers have to test the index before they use it.
        QCOMPARE(document.indexOfBlock("x"), -1);
    }

    void metadataEditsKeepKeyOrder()
    {
        const MorvaneMetadata metadata = metadataOf(R"({"textAlign": "center", "indent": 1})");
        // Setting a key that is there keeps its place, and a new key goes to the end. The
        // chapter's file form keeps this order, so moving a key here would change the written
        // text.
        QCOMPARE(
            metadata.with("textAlign", "right").keys(), QStringList({ "textAlign", "indent" }));
        QCOMPARE(metadata.with("pageBreakBefore", true).keys(),
            QStringList({ "textAlign", "indent", "pageBreakBefore" }));
        QCOMPARE(metadata.without("textAlign").keys(), QStringList({ "indent" }));
        QVERIFY(metadata.without("textAlign").without("indent").isEmpty());
        QCOMPARE(metadata.without("textAlign").without("indent"), MorvaneMetadata());
        // The null returned for a key that is not there looks just like a stored null; contains()
        // tells the two apart.
        QVERIFY(metadata.value("missing").is_null());
        QVERIFY(!metadata.contains("missing"));
        QVERIFY(metadata.value("textAlign") == Json("center"));
        // Metadata is an object or nothing: a list given in its place leaves it empty, just as the
        // codec reads a wrong container.
        QVERIFY(MorvaneMetadata(Json::array({ 1, 2 })).isEmpty());
    }

    void blankChapterForASuffix()
    {
        // The suffix goes into the id of the chapter and of its three blocks, so blank chapters
        // made with different suffixes do not share ids.
        const MorvaneDocument chapter = blankChapter("m1x2-ab3");
        QCOMPARE(chapter.id(), QStringLiteral("chapter-m1x2-ab3-001"));
        QCOMPARE(chapter.title(), QStringLiteral("Новая глава"));
        const QList<MorvaneBlock> expected {
            MorvaneBlock::plain(
                "chapter-label-m1x2-ab3", MorvaneBlockType::chapterLabel, "ГЛАВА I"),
            MorvaneBlock::plain("chapter-title-m1x2-ab3", MorvaneBlockType::heading, "Новая глава"),
            MorvaneBlock::plain("paragraph-m1x2-ab3-001", MorvaneBlockType::paragraph, ""),
        };
        QCOMPARE(chapter.blocks(), expected);
    }

    void sampleChapterShape()
    {
        const MorvaneDocument &chapter = sampleChapter();
        QCOMPARE(chapter.id(), QStringLiteral("chapter-004"));
        QCOMPARE(chapter.title(), QStringLiteral("Чаепитие"));
        QStringList ids;
        QList<MorvaneBlockType> types;
        for (const MorvaneBlock &block : chapter.blocks()) {
            ids << block.id();
            types << block.type();
            // Single runs throughout, so the text checked below is the text of that one run.
            QCOMPARE(block.runs().size(), 1);
        }
        // Unlike those of a blank chapter, these ids are fixed and carry no suffix.
        QCOMPARE(ids,
            QStringList({ "chapter-label", "chapter-title", "paragraph-1", "paragraph-2",
                "paragraph-3", "paragraph-4" }));
        QCOMPARE(types.first(), MorvaneBlockType::chapterLabel);
        QCOMPARE(types.at(1), MorvaneBlockType::heading);
        QCOMPARE(chapter.blocks().at(0).text(), QStringLiteral("ГЛАВА IV"));
        QCOMPARE(chapter.blocks().at(4).text(),
            QStringLiteral("— Вы всё-таки пришли, — сказал голос за её спиной. Совсем не "
                           "тот, который она ожидала услышать."));
        QVERIFY(chapter.blocks().at(5).text().endsWith(
            QStringLiteral("держал в руках нераспечатанное письмо.")));
    }
};

// Q_OBJECT stands in a .cpp file here, so the moc output is included once the class is complete.
MORVANE_TEST(TestMorvaneDocument)
#include "tst_morvane_document.moc"
