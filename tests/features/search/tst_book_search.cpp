/*
 * Checks the search index itself and the controller that feeds it and queries it. The index tests
 * compare matches as short text lines with their offsets in UTF-16 units, and hold an index
 * updated by edits against one built anew. The controller tests follow a query through its typing
 * delay, and a book through loading, editing, outline changes and a failed load. The index works
 * synchronously and its result can be checked at once, whereas results that come by way of the
 * controller's delay are waited for.
 */
#include "core/base/morvane_exception.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace morvane;
using namespace morvane::test;

namespace {

// Block ids are derived from the chapter id, so the second block of "c" is "c-b1". Giving the same
// chapter again with other texts therefore changes the text under the same ids.
MorvaneDocument chapter(const QString &id, const QString &title, const QStringList &texts)
{
    QList<MorvaneBlock> blocks;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        blocks.append(MorvaneBlock::plain(
            id + QStringLiteral("-b%1").arg(i), MorvaneBlockType::paragraph, texts.at(i)));
    }
    return MorvaneDocument(id, title, blocks);
}

// "chapter:block:start:end=match" for each match.
QStringList found(const BookSearchResult &result)
{
    QStringList lines;
    for (const BookSearchMatch &match : result.matches)
        lines.append(match.id() + u'=' + match.match);
    return lines;
}

// The limit of 500 is far above what the callers' small chapters contain, so nothing is cut off
// here.
QStringList found(const InMemoryBookSearchIndex &index, const QString &query)
{
    return found(index.search(query, 500));
}

} // namespace

class TestBookSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsLiterallyWithoutCase_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("matches");
        // The query is trimmed and compared without case, while the match keeps the spelling of
        // the text. The end offset is exclusive: "ТУМАН" fills positions 7 to 11 and is reported
        // as 7:12.
        QTest::newRow("any case, own case reported")
            << QStringList { "Туман. ТУМАН и туман." } << "  тУман "
            << QStringList { "c:c-b0:0:5=Туман", "c:c-b0:7:12=ТУМАН", "c:c-b0:15:20=туман" };
        // The search goes on at the end of a hit, not one character after its start, so 1:3 is not
        // reported.
        QTest::newRow("hits do not overlap") << QStringList { "аааа" } << "аа"
                                             << QStringList { "c:c-b0:0:2=аа", "c:c-b0:2:4=аа" };
        QTest::newRow("ё is not е") << QStringList { "ещё еще Ёж" } << "ё"
                                    << QStringList { "c:c-b0:2:3=ё", "c:c-b0:8:9=Ё" };
        QTest::newRow("е does not find ё") << QStringList { "ещё" } << "щё" << QStringList { "c:c-b0:1:3=щё" };
        // A dotted capital I lowers to two characters in full case mapping; offsets must not
        // slide past it.
        QTest::newRow("after a dotted capital I")
            << QStringList { "İstanbul — Стамбул" } << "стамбул"
            << QStringList { "c:c-b0:11:18=Стамбул" };
        // "𝐀" takes two UTF-16 units and the space a third, so the first "знак" starts at 3.
        // Counting whole characters would give 2.
        QTest::newRow("a character outside the first plane")
            << QStringList { "𝐀 знак и Знак" } << "знак"
            << QStringList { "c:c-b0:3:7=знак", "c:c-b0:10:14=Знак" };
        // Blocks of Russian prose are kept in one byte a character, the others as they are: the
        // same query finds the same in both.
        QTest::newRow("the punctuation of Russian prose")
            << QStringList { "Он сказал: «Тихо…» — и ушёл." } << "«тихо…» — и"
            << QStringList { "c:c-b0:11:22=«Тихо…» — и" };
        QTest::newRow("a letter of another alphabet in the text")
            << QStringList { "Кафе «Café» и кафе", "Кафе" } << "кафе"
            << QStringList { "c:c-b0:0:4=Кафе", "c:c-b0:14:18=кафе", "c:c-b1:0:4=Кафе" };
        // The accented letter has to match itself and nothing else: plain "кафе" in the second
        // block is left out.
        QTest::newRow("a letter of another alphabet in the query")
            << QStringList { "Кафе «Café» и кафе", "Café у кафе" } << "café"
            << QStringList { "c:c-b0:6:10=Café", "c:c-b1:0:4=Café" };
        QTest::newRow("a letter of another alphabet only in the query")
            << QStringList { "Кафе и кафе" } << "кафé" << QStringList {};
        // The empty list of texts tells the test to build the chapter with styled runs. "Было Ти"
        // and "Хо" join into one text, in which the match runs from 5 to 9 across the border
        // between the two runs.
        QTest::newRow("across runs of different style") << QStringList {} << "тихо"
                                                        << QStringList { "styled:s:5:9=ТиХо" };
        QTest::newRow("blank query") << QStringList { "   " } << " \t " << QStringList {};
    }
    void findsLiterallyWithoutCase()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, query);
        QFETCH(QStringList, matches);
        InMemoryBookSearchIndex index;
        // An empty list stands for the one case that plain blocks cannot express: a paragraph
        // split into runs, one of them bold.
        if (texts.isEmpty()) {
            index.replaceChapter(MorvaneDocument("styled", "Глава",
                { MorvaneBlock("s", MorvaneBlockType::paragraph,
                    { MorvaneTextRun("Было Ти"), MorvaneTextRun("Хо", { "bold" }),
                        MorvaneTextRun(".") }) }));
        } else {
            index.replaceChapter(chapter("c", "Глава", texts));
        }
        QCOMPARE(found(index, query), matches);
    }

    // The index is kept for the whole book beside the book itself: a block of Russian prose adds
    // a byte a character, one with a letter of another alphabet two.
    void keepsRussianProseInOneByteACharacter()
    {
        const QString prose = QStringLiteral("«Тихо…» — сказал Ёжик, и ушёл. ");
        const QString foreign = QStringLiteral("Кафе «Café»");
        InMemoryBookSearchIndex index;
        index.replaceAll(
            { chapter("a", "А", { prose, prose + prose }), chapter("b", "Б", { foreign }) });
        // The prose has 31 characters and occurs three times in chapter a; the other text has 11
        // characters at two bytes each. That makes 3 * 31 + 2 * 11 = 115 bytes.
        QCOMPARE(index.loweredBytes(), 3 * prose.size() + 2 * foreign.size());
        index.replaceChapter(chapter("b", "Б", { prose }));
        // Replacing chapter b must also give back the bytes of its old block: 4 * 31 = 124, with
        // nothing left of the former 22.
        QCOMPARE(index.loweredBytes(), 4 * prose.size());
        // Offsets must hold in the compact form too. In the doubled block the second hit lies one
        // prose length after the first, at 17 + 31 = 48.
        QCOMPARE(found(index, "ёжик, и"),
            QStringList({ "a:a-b0:17:24=Ёжик, и", "a:a-b1:17:24=Ёжик, и", "a:a-b1:48:55=Ёжик, и",
                "b:b-b0:17:24=Ёжик, и" }));
    }

    // Up to 72 units on each side with white-space runs as one space, cut wherever the 72 end:
    // nothing is trimmed and no ellipsis is added; half an emoji is left out.
    void excerptsAroundAMatch_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString word = QStringLiteral("дым");
        QTest::newRow("short: white space as one space, nothing trimmed")
            << "Начало\n\tсловосочетания\t\tДЫМ  \n над рекой"
            << "Начало словосочетания "
            << " над рекой";
        QTest::newRow("cut inside a word on each side, no ellipsis")
            << "Туман стелился над рекой, и старый паромщик долго смотрел на тёмную воду у "
               "берега, дым поднимался над крышами деревни и таял в сером небе, где кружили "
               "встревоженные птицы."
            << "лся над рекой, и старый паромщик долго смотрел на тёмную воду у берега, "
            << " поднимался над крышами деревни и таял в сером небе, где кружили встрево";
        // Eighty letters on each side are more than the limit, so exactly 72 of them stay.
        QTest::newRow("72 exactly on each side") << QString(80, u'ж') + word + QString(80, u'ж')
                                                 << QString(72, u'ж') << QString(72, u'ж');
        // The emoji is two units long, so 73 units precede the match and the cut at 72 falls
        // between its two halves. The half inside is dropped, which leaves 71 letters; the right
        // side mirrors this.
        QTest::newRow("half an emoji at each cut") << QStringLiteral("😀") + QString(71, u'д') + word
                + QString(71, u'д') + QStringLiteral("😀")
                                                   << QString(71, u'д') << QString(71, u'д');
    }

    void excerptsAroundAMatch()
    {
        QFETCH(QString, block);
        QFETCH(QString, before);
        QFETCH(QString, after);
        InMemoryBookSearchIndex index;
        index.replaceAll({ chapter("c", "Глава", { block }) });
        const BookSearchResult result = index.search("дым", 500);
        QCOMPARE(result.matches.size(), 1);
        QCOMPARE(result.matches[0].before, before);
        QCOMPARE(result.matches[0].after, after);
        QCOMPARE(result.matches[0].chapterTitle, QStringLiteral("Глава"));
    }

    void countsEveryMatchButKeepsTheLimit()
    {
        InMemoryBookSearchIndex index;
        index.replaceAll({ chapter("a", "А", { QString("да ").repeated(400) }),
            chapter("b", "Б", { QString("да ").repeated(200) }) });
        const BookSearchResult result = index.search("да", 500);
        QCOMPARE(result.total, 600);
        QCOMPARE(result.matches.size(), 500);
        QVERIFY(result.isTruncated());
        QCOMPARE(result.matches.constLast().chapterId, QStringLiteral("b"));
        // Chapter a uses up 400 of the 500 places, so the last one kept is the hundredth in b.
        // Each "да " is three characters long, which puts it at 99 * 3 = 297.
        QCOMPARE(result.matches.constLast().start, 297);
        // A limit of zero is allowed and keeps no matches.
        QVERIFY(index.search("да", 0).matches.isEmpty());
    }

    // The open chapter is given again after each edit; what it finds must follow every kind of
    // change to its blocks, whatever the index kept from the last time.
    void aChapterGivenAgainFollowsItsBlocks()
    {
        InMemoryBookSearchIndex index;
        index.replaceChapter(chapter("c", "Глава", { "Туман над рекой", "Дом у реки", "Лес" }));
        index.replaceChapter(chapter("d", "Другая", { "Река" }));
        // This list mixes the kinds of change: "c-b0" keeps its id and gets new text, "c-b1" is
        // gone, "c-new" is added in between, and "c-b2" keeps both id and text.
        QList<MorvaneBlock> blocks {
            MorvaneBlock::plain("c-b0", MorvaneBlockType::paragraph, "Туман над РЕКОЙ"),
            MorvaneBlock::plain("c-new", MorvaneBlockType::paragraph, "Новая река"),
            MorvaneBlock::plain("c-b2", MorvaneBlockType::paragraph, "Лес"),
        };
        index.replaceChapter(MorvaneDocument("c", "Глава", blocks));
        QCOMPARE(found(index, "рек"),
            QStringList({ "c:c-b0:10:13=РЕК", "c:c-new:6:9=рек", "d:d-b0:0:3=Рек" }));
        QCOMPARE(found(index, "дом"), QStringList());
        QCOMPARE(found(index, "лес"), QStringList({ "c:c-b2:0:3=Лес" }));
        // The same text under the same id, then emptied.
        blocks[2] = MorvaneBlock::plain("c-b2", MorvaneBlockType::paragraph, QString());
        // The id stays but its text is gone, so the index may not go by the id alone when it
        // decides what to keep of a block.
        index.replaceChapter(MorvaneDocument("c", "Глава", blocks));
        QCOMPARE(found(index, "лес"), QStringList());
        QCOMPARE(found(index, "туман"), QStringList({ "c:c-b0:0:5=Туман" }));
        // Giving a chapter again leaves it in its place instead of moving it behind "d".
        QCOMPARE(index.chapterIds(), QStringList({ "c", "d" }));
    }

    // An edit of the open chapter passed on as the blocks it took out and put in: what the index
    // then finds is what an index made anew over the edited chapter finds, to the order, the
    // excerpts and the count; a standing query is counted again only in the blocks put in.
    void blocksPutInAndTakenOutFollowTheChapter_data()
    {
        QTest::addColumn<QStringList>("takenOut");
        QTest::addColumn<QStringList>("putIn");
        // The chapter after the edit, "id=text" a block.
        QTest::addColumn<QStringList>("after");
        const QStringList before { "b0=Туман над рекой", "b1=Дом у реки",
            "b2=", "b3=Лес и река, река", "b4=Река течёт" };
        // Each row edits a fresh copy of the starting chapter, so the rows do not build on one
        // another.
        const auto edited = [&before](const std::function<void(QStringList &)> &edit) {
            QStringList after = before;
            edit(after);
            return after;
        };
        QTest::newRow("Enter") << QStringList() << QStringList { "b1", "n1" }
                               << edited([](QStringList &b) {
                                      b[1] = "b1=Дом у ";
                                      b.insert(2, "n1=реки");
                                  });
        // The text of b4 is added to b3, giving "рекаРека" with two hits that have no space
        // between them. b3 is listed as put in because its text changed, b4 as taken out because
        // it no longer exists.
        QTest::newRow("join") << QStringList { "b4" } << QStringList { "b3" }
                              << edited([](QStringList &b) {
                                     b[3] = "b3=Лес и река, рекаРека течёт";
                                     b.removeAt(4);
                                 });
        QTest::newRow("paste") << QStringList() << QStringList { "b0", "n1", "n2" }
                               << edited([](QStringList &b) {
                                      b[0] = "b0=Туман речной";
                                      b.insert(1, "n1=над рекой");
                                      b.insert(2, "n2=и над РЕКОЙ");
                                  });
        QTest::newRow("deleted") << QStringList { "b1" } << QStringList()
                                 << edited([](QStringList &b) { b.removeAt(1); });
        // A moved block is listed as put in and not as taken out, so putting in a block the index
        // already holds has to remove it from its old place.
        QTest::newRow("moved to the end") << QStringList() << QStringList { "b0" }
                                          << edited([](QStringList &b) { b.append(b.takeAt(0)); });
        QTest::newRow("emptied") << QStringList() << QStringList { "b3" }
                                 << edited([](QStringList &b) { b[3] = "b3="; });
        QTest::newRow("after an empty block")
            << QStringList() << QStringList { "n1" }
            << edited([](QStringList &b) { b.insert(3, "n1=Река за рекой"); });
        // Here the put-in blocks come first in the chapter and the first of them is empty. It must
        // keep its place in the order without being counted for the query.
        QTest::newRow("at the start")
            << QStringList() << QStringList { "n1", "n2" } << edited([](QStringList &b) {
                   b.insert(0, "n1=");
                   b.insert(1, "n2=Речка, река");
               });
        // "n1" is taken out although the starting chapter never had it. Such an id must be passed
        // over without failing the whole update.
        QTest::newRow("undone") << QStringList { "n1" } << QStringList { "b1" }
                                << edited([](QStringList &b) { b[1] = "b1=Дом у рек"; });
        QTest::newRow("typed into an empty block")
            << QStringList() << QStringList { "b2" }
            << edited([](QStringList &b) { b[2] = "b2=река"; });
    }

    void blocksPutInAndTakenOutFollowTheChapter()
    {
        QFETCH(QStringList, takenOut);
        QFETCH(QStringList, putIn);
        QFETCH(QStringList, after);
        const auto document = [](const QStringList &blocks) {
            QList<MorvaneBlock> made;
            for (const QString &block : blocks) {
                // The part before the first "=" is the id and everything after it the text, so
                // "b2=" makes an empty block.
                made.append(MorvaneBlock::plain(block.section(u'=', 0, 0),
                    MorvaneBlockType::paragraph, block.section(u'=', 1)));
            }
            return MorvaneDocument("c", "Глава", made);
        };
        const MorvaneDocument first = chapter("a", "Первая", { "Река", "Без неё" });
        const MorvaneDocument last = chapter("d", "Последняя", { "Река и река" });
        InMemoryBookSearchIndex index;
        index.replaceAll({ first,
            document({ "b0=Туман над рекой", "b1=Дом у реки", "b2=", "b3=Лес и река, река",
                "b4=Река течёт" }),
            last });
        // This makes "рек" the standing query before the edit. What is counted for it from here on
        // shows whether the index kept its earlier counts.
        index.search("рек", 500);
        const MorvaneDocument edited = document(after);
        QList<BookSearchIndex::PutInBlock> put;
        qint64 withText = 0;
        for (const QString &id : putIn) {
            const QString text = edited.blocks().at(edited.indexOfBlock(id)).text();
            put.append({ id, text });
            // Adds up the put-in blocks that have text, as an empty one is not expected to be
            // counted.
            withText += text.isEmpty() ? 0 : 1;
        }
        // Tells the index where a put-in block belongs by naming the block before it in the edited
        // chapter. An empty string means that it comes first, and no value means that the chapter
        // has no such block; the two must not be confused.
        const auto previous = [&edited](const QString &id) -> std::optional<QString> {
            const qsizetype at = edited.indexOfBlock(id);
            if (at < 0)
                return std::nullopt;
            return at == 0 ? QString() : edited.blocks().at(at - 1).id();
        };
        const qint64 counted = index.countedBlocks();
        const qint64 walks = index.chapterWalks();
        QVERIFY(index.replaceBlocks("c", takenOut, put, previous));
        // The update must work without walking through the whole chapter, which is the point of
        // passing on just the changed blocks.
        QCOMPARE(index.chapterWalks(), walks);
        InMemoryBookSearchIndex anew;
        anew.replaceAll({ first, edited, last });
        // The limit of 500 compares the full lists. The limit of 3 cuts the list in every row, so
        // it checks that the total still counts the matches beyond the limit and that the first
        // three are the right ones.
        for (const qint64 limit : { 500, 3 })
            QCOMPARE(index.search("рек", limit), anew.search("рек", limit));
        // Two searches have run since the edit, yet each put-in block with text may be counted
        // once. This is read before the search for "туман", so that search cannot add to the
        // number.
        QCOMPARE(index.countedBlocks() - counted, withText);
        QCOMPARE(index.search("туман", 500), anew.search("туман", 500));
        // A block the chapter does not hold leaves the chapter to be indexed anew.
        QVERIFY(!index.replaceBlocks("c", {}, { { "x", "река" } },
            [](const QString &) -> std::optional<QString> { return std::nullopt; }));
        // An unknown chapter is refused as well, even when there is nothing to put in or take out.
        QVERIFY(!index.replaceBlocks("missing", {}, {}, previous));
    }

    void typingRunsOneSearchAfterTheLastKey()
    {
        InMemoryBookSearchIndex index;
        index.replaceChapter(chapter("c", "Глава", { "Туман над рекой" }));
        BookSearchController controller(index);
        QSignalSpy changed(&controller, &BookSearchController::changed);
        QElapsedTimer clock;
        clock.start();
        controller.setQuery("т");
        controller.setQuery("ту");
        controller.setQuery("тум");
        // Each change of the query is announced at once, while the search waits. The fourth
        // signal, which brings the matches, comes after the last key.
        QCOMPARE(changed.size(), 3);
        QVERIFY(controller.result().matches.isEmpty());
        QTRY_COMPARE(changed.size(), 4);
        // The clock started before the first key, so the elapsed time can only be longer than the
        // delay; a search that ran at once would fail here.
        QVERIFY(clock.elapsed() >= BookSearchController::kDebounce.count());
        QCOMPARE(found(controller.result()), QStringList({ "c:c-b0:0:3=Тум" }));
        // Waits on to catch searches left over from the first two keys, which would add signals.
        QTest::qWait(200);
        QCOMPARE(changed.size(), 4);

        controller.setQuery("   ");
        // A blank query does not wait for the delay: one signal, and the old matches are gone by
        // the time setQuery returns.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(controller.result(), BookSearchResult());
        QCOMPARE(controller.allMatches(), QList<BookSearchMatch>());
    }

    // A chapter edited while the book loads is indexed in its edited text; later edits and a
    // chapter restored from history are searched in their new text; the outline prunes and
    // retitles.
    void staysInStepWithTheBook()
    {
        InMemoryBookSearchIndex index;
        BookSearchController controller(index);
        controller.setQuery("река");
        QPromise<QList<MorvaneDocument>> load;
        load.start();
        QFuture<void> initialized = controller.initialize([&load] { return load.future(); });
        QVERIFY(controller.isLoading());
        controller.replaceChapter(chapter("c1", "Первая", { "Река теперь здесь" }));
        // The loaded book brings c1 as it was before the edit. The edited text given during the
        // load must win, so "Река" at 0:4 is expected although the loaded c1 has no match.
        load.addResult(QList<MorvaneDocument> { chapter("c1", "Первая", { "Здесь не было ничего" }),
            chapter("c2", "Вторая", { "Там река" }) });
        load.finish();
        QVERIFY(settle(initialized));
        QVERIFY(!controller.isLoading());
        QCOMPARE(found(controller.result()),
            QStringList({ "c1:c1-b0:0:4=Река", "c2:c2-b0:4:8=река" }));

        controller.replaceChapter(chapter("c2", "Вторая", { "Восстановлено: река, и ещё река" }));
        QTRY_COMPARE(found(controller.result()),
            QStringList({ "c1:c1-b0:0:4=Река", "c2:c2-b0:15:19=река", "c2:c2-b0:27:31=река" }));

        // The outline lacks c1, so its one match goes and the two in c2 remain under the new
        // title. c3 is named in the outline but has no text in the index yet.
        controller.syncOutline({ ChapterRef("c2", "Вторая, исправленная"), ChapterRef("c3", "Новая") });
        QTRY_COMPARE(controller.result().matches.size(), 2);
        QCOMPARE(controller.result().matches[0].chapterTitle, QStringLiteral("Вторая, исправленная"));
        QCOMPARE(controller.allMatches().size(), 2);

        controller.dispose();
        // The new text would add a third match. After dispose the controller has to ignore it, so
        // the result stays at two.
        controller.replaceChapter(chapter("c3", "Новая", { "река" }));
        QTest::qWait(20);
        QCOMPARE(controller.result().matches.size(), 2);
    }

    void aFailedLoadIsReported()
    {
        InMemoryBookSearchIndex index;
        BookSearchController controller(index);
        controller.setQuery("река");
        QFuture<void> failed = controller.initialize([] {
            return QtFuture::makeExceptionalFuture<QList<MorvaneDocument>>(std::make_exception_ptr(
                MorvaneException(QStringLiteral("Не удалось прочитать главу."))));
        });
        QVERIFY(settle(failed));
        // Here the exception's own message is kept as the error, ready for the panel to know that
        // the load failed.
        QCOMPARE(controller.error(), std::optional<QString>("Не удалось прочитать главу."));
        QVERIFY(!controller.isLoading());
        // A second attempt is allowed after a failure. It clears the error, and the query typed
        // before the first attempt is still in force and finds its match.
        QFuture<void> retried = controller.initialize(
            [] { return QtFuture::makeReadyFuture(QList<MorvaneDocument> { chapter("c", "Г", { "река" }) }); });
        QVERIFY(settle(retried));
        QCOMPARE(controller.error(), std::nullopt);
        QCOMPARE(controller.result().total, 1);
    }
};

MORVANE_TEST(TestBookSearch)
#include "tst_book_search.moc"
