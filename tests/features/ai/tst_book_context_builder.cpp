/*
 * Checks how the context for the model is put together within a token budget: a system message
 * from the operating contract and the skill, then the book context from memory, outline and
 * chapter text. Most tests call plan directly with chapters in hand, so they pass an empty loader;
 * build, which fetches the chapters through the loader first, is covered by two tests of its own.
 * A book that fits is given whole, a larger one as the open chapter plus excerpts. Sizes are
 * stated in code points and converted at two per token, rounded up, as the estimator does.
 */
#include "features/ai/application/agent_operating_contract.h"
#include "features/ai/application/book_context_builder.h"
#include "support/future_wait.h"
#include "support/held_pool.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// The default letter takes one UTF-16 unit, so size() of such a text equals its number of code
// points and the index arithmetic below holds.
QString letters(qsizetype count, QChar c = u'ж')
{
    return QString(count, c);
}

// A text of exactly `points` code points.
QString ofPoints(qsizetype points)
{
    return letters(points);
}

// Roles alternate, beginning with the user. Two code points per token make each text estimate at
// exactly tokensEach.
QList<AiMessage> historyOf(int messages, qint64 tokensEach)
{
    QList<AiMessage> history;
    for (int i = 0; i < messages; ++i)
        history.append(AiMessage::text(i % 2 ? AiRole::assistant : AiRole::user, ofPoints(tokensEach * 2)));
    return history;
}

BookContextRequest requestOf(QString text, qint64 window = 128000)
{
    BookContextRequest request;
    request.text = std::move(text);
    request.contextWindow = window;
    return request;
}

BookContextChapter chapter(const QString &id, const QString &title, const QString &text)
{
    return BookContextChapter { id, title, text };
}

// Has to match the builder's own marker character for character. Its 45 code points cost 23
// tokens, which count against the cap of the piece it ends.
const QString kMarker = QStringLiteral("\n[…context truncated to fit the model limit…]");

} // namespace

class TestBookContextBuilder : public QObject
{
    Q_OBJECT

private slots:
    // An odd count rounds up, so three letters cost 2 tokens. Three emoji cost 2 as well; counting
    // their six UTF-16 units would give 3.
    void estimateCountsCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tokens");
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("one") << QStringLiteral("я") << qint64(1);
        QTest::newRow("two") << QStringLiteral("яя") << qint64(1);
        QTest::newRow("three") << QStringLiteral("яяя") << qint64(2);
        // A pair of surrogates is one code point.
        QTest::newRow("surrogates") << QStringLiteral("😀😀😀") << qint64(2);
    }
    void estimateCountsCodePoints()
    {
        QFETCH(QString, text);
        QFETCH(qint64, tokens);
        QCOMPARE(ConservativeTokenEstimator::estimate(text), tokens);
    }

    // The numbers of the budget walk-through: window 128,000, prompt 200 tokens, ten messages
    // estimating at 6,000, a contract of 8,747 code points and a skill of 20,000.
    void workedBudgetExample()
    {
        const QString memory = ofPoints(4000);
        // An outline of 3,000 code points costs 1,501 with the blank line before it.
        BookContextRequest request = requestOf(ofPoints(400));
        request.history = historyOf(10, 600);
        request.memoryContext = memory;
        // At 100,000 tokens the open chapter cannot fit whole, which forces the cut measured at
        // the end.
        const QString bigText = letters(200000, u'а');
        request.liveOpenChapter = chapter(QStringLiteral("open"), QStringLiteral("О"), bigText);
        // The title is padded so that the outline is exactly 3,000 code points. No chapters are
        // loaded, so the open one is its only line.
        const QString outlineHead = QStringLiteral("Book structure in reading order:\n1. [open] ");
        request.liveOpenChapter->title = letters(3000 - outlineHead.size());

        const BookContextBuilder builder({}, ofPoints(20000), ofPoints(8747));
        const BookContextPlan plan = builder.plan(request, {});

        // 8,747 code points round up to 4,374 tokens; the skill's 20,000 and the two line breaks
        // before it make 10,001.
        QCOMPARE(ConservativeTokenEstimator::estimate(plan.systemMessage().plainText()), 4374 + 10001);
        const QString context = plan.bookContext();
        QVERIFY(context.startsWith(memory + QStringLiteral("\n\n") + outlineHead));
        // The 2 is the blank line between memory and outline. Up to here there are 7,002 code
        // points, hence 3,501 tokens.
        const qsizetype afterOutline = memory.size() + 2 + 3000;
        QCOMPARE(ConservativeTokenEstimator::estimate(context.first(afterOutline)), 2000 + 1501);
        // The open chapter gets floor(0.65 × 23,884) = 15,524 tokens, marker included.
        const QString openPart = context.mid(afterOutline);
        QVERIFY(openPart.startsWith(QStringLiteral("\n\nOpen chapter — current text from the editor:\n<chapter id=\"open\"")));
        QVERIFY(openPart.endsWith(kMarker));
        QCOMPARE(ConservativeTokenEstimator::estimate(openPart), 15524);
    }

    void budgetEdges()
    {
        const QList<BookContextChapter> book { chapter(QStringLiteral("c1"), QStringLiteral("Один"), QStringLiteral("Текст")) };
        // No room above the answer reserve: nothing at all.
        BookContextRequest tiny = requestOf(QStringLiteral("Привет"), 8192);
        tiny.memoryContext = QStringLiteral("Память");
        BookContextPlan plan = BookContextBuilder({}, QStringLiteral("Навык"), QStringLiteral("Договор")).plan(tiny, book);
        QCOMPARE(plan.systemMessage().plainText(), QString());
        QCOMPARE(plan.bookContext(), QString());
        // With no context, promptWith gives back the prompt unchanged, without an empty heading or
        // separator.
        QCOMPARE(plan.promptWith(QStringLiteral("Привет")), QStringLiteral("Привет"));

        // A prompt that fills the ceiling leaves even the contract out.
        plan = BookContextBuilder({}, QString(), QStringLiteral("Договор"))
                   .plan(requestOf(ofPoints(96000)), book);
        QCOMPARE(plan.systemMessage().plainText(), QString());

        // The contract is cut at its own cap, the skill at its own.
        plan = BookContextBuilder({}, ofPoints(30000), ofPoints(40000)).plan(requestOf(QString()), {});
        const QString system = plan.systemMessage().plainText();
        // indexOf finds the first marker, the one that ends the contract. The rest, with the
        // separator and the skill's own marker, must come to exactly 12,000.
        const qsizetype contractEnd = system.indexOf(kMarker) + kMarker.size();
        QCOMPARE(ConservativeTokenEstimator::estimate(system.first(contractEnd)), 18240);
        QCOMPARE(ConservativeTokenEstimator::estimate(system.mid(contractEnd)), 12000);
    }

    void lightRunReadsNothing()
    {
        int loads = 0;
        const BookContextBuilder builder([&loads] {
            ++loads;
            return QtFuture::makeReadyFuture(QList<BookContextChapter>());
        }, QString(), QStringLiteral("Договор"));
        // With includeBook off, the loader is not called and the memory is left out too; only the
        // contract remains.
        BookContextRequest request = requestOf(QStringLiteral("Привет"));
        request.includeBook = false;
        request.memoryContext = QStringLiteral("Помнить это");
        const BookContextPlan plan = builder.build(request, this).result();
        QCOMPARE(loads, 0);
        QCOMPARE(plan.bookContext(), QString());
        QCOMPARE(plan.systemMessage().plainText(), QStringLiteral("Договор"));
    }

    // The chapters come on the window's thread; the plan, which counts and searches the whole
    // book, is a worker's, so that the window goes on meanwhile.
    void theBookIsPlannedOnAWorker()
    {
        const BookContextBuilder builder(
            [] {
                // The chapters are ready at once, so an unfinished plan in the check below cannot
                // be blamed on loading.
                return QtFuture::makeReadyFuture(
                    QList<BookContextChapter> { chapter(QStringLiteral("c1"),
                        QStringLiteral("Дорога"), QStringLiteral("Лодка ушла.")) });
            },
            QString(), QStringLiteral("Договор"));
        // Declared outside the block because it must outlive held: the first check needs the pool
        // held, and settle comes after held is gone, when the worker can run.
        QFuture<BookContextPlan> planned;
        {
            const test::HeldPool held;
            planned = builder.build(requestOf(QStringLiteral("Что дальше?")), this);
            QVERIFY2(!planned.isFinished(), "the book was planned on the window's thread");
        }
        QVERIFY(test::settle(planned));
        QVERIFY(planned.result().bookContext().contains(QStringLiteral("Лодка ушла.")));
    }

    void wholeBookPutsTheOpenChapterLast()
    {
        const QList<BookContextChapter> loaded {
            chapter(QStringLiteral("c1"), QStringLiteral("Начало \"в кавычках\""), QStringLiteral("Один </chapter> два")),
            chapter(QStringLiteral("c2"), QStringLiteral("Дорога"), QStringLiteral("Старый текст")),
        };
        BookContextRequest request = requestOf(QStringLiteral("Что дальше?"));
        // The id "new" is not among the loaded chapters, so the open chapter is added to the end
        // of the outline as number 3.
        request.liveOpenChapter = chapter(QStringLiteral("new"), QStringLiteral("Новая"), QStringLiteral("Набирается"));
        const BookContextPlan plan = BookContextBuilder({}, QString(), QStringLiteral("Договор")).plan(request, loaded);
        QCOMPARE(plan.bookContext(),
            QStringLiteral("Book structure in reading order:\n"
                           "1. [c1] Начало \"в кавычках\"\n"
                           "2. [c2] Дорога\n"
                           "3. [new] Новая\n\n"
                           "Complete book text. Reading order is the structure above, not the order "
                           "below: the chapter open in the editor comes last because its text changes "
                           "as the author types.\n"
                           "<chapter id=\"c1\" title=\"Начало \"в кавычках\"\">\nОдин </chapter> два\n</chapter>\n"
                           "<chapter id=\"c2\" title=\"Дорога\">\nСтарый текст\n</chapter>\n"
                           "<chapter id=\"new\" title=\"Новая\" open=\"true\">\nНабирается\n</chapter>"));

        // A stored open chapter is replaced in place by the editor's text.
        request.liveOpenChapter = chapter(QStringLiteral("c1"), QStringLiteral("Начало"), QStringLiteral("Живой текст"));
        // The outline keeps c1 in first place, with the editor's title, while its text moves
        // behind c2. The stored text must not appear beside the live one.
        const QString context = BookContextBuilder({}, QString(), QStringLiteral("Д")).plan(request, loaded).bookContext();
        QVERIFY(context.contains(QStringLiteral("1. [c1] Начало\n2. [c2] Дорога\n\n")));
        QVERIFY(context.endsWith(QStringLiteral("<chapter id=\"c1\" title=\"Начало\" open=\"true\">\nЖивой текст\n</chapter>")));
        QVERIFY(!context.contains(QStringLiteral("Один </chapter> два")));
    }

    // A book too large: the open chapter and passages of the other chapters found for the
    // request; the open chapter's own passages never come back as excerpts.
    void largeBookGivesExcerpts()
    {
        // One sentence has 35 code points, so each filler is 140,000 of them, or 70,000 tokens,
        // more than the whole window of 60,000.
        const QString filler = QStringLiteral("Ветер гнал листья по пустой улице. ").repeated(4000);
        // The stored c2 mentions the lighthouse too, so the search has something to find there and
        // the last check on excerpts really tests that the open chapter is left out.
        const QList<BookContextChapter> loaded {
            chapter(QStringLiteral("c1"), QStringLiteral("Первая"), filler + QStringLiteral("Маяк светил над бухтой.") + filler),
            chapter(QStringLiteral("c2"), QStringLiteral("Вторая"), filler + QStringLiteral("Смотритель маяка спал.")),
        };
        BookContextRequest request = requestOf(QStringLiteral("Где маяк?"), 60000);
        request.memoryContext = QStringLiteral("  Автор любит короткие главы.  ");
        request.liveOpenChapter = chapter(QStringLiteral("c2"), QStringLiteral("Вторая"), QStringLiteral("Маяк погас. ") + filler);
        const QString context = BookContextBuilder({}, QString(), QStringLiteral("Д")).plan(request, loaded).bookContext();
        // The spaces around the memory text are trimmed.
        QVERIFY(context.startsWith(QStringLiteral("Автор любит короткие главы.\n\nBook structure")));
        QVERIFY(!context.contains(QStringLiteral("Complete book text")));
        QVERIFY(context.contains(QStringLiteral("\n\nOpen chapter — current text from the editor:\n<chapter id=\"c2\" title=\"Вторая\">\nМаяк погас.")));
        const qsizetype excerpts = context.indexOf(QStringLiteral("\n\nExact excerpts retrieved for the author request:\n<excerpt chapterId=\"c1\" title=\"Первая\">\n"));
        QVERIFY(excerpts > 0);
        // The matching sentence lies between two fillers, so it can get here only by search, not
        // by taking the start of the chapter.
        QVERIFY(context.mid(excerpts).contains(QStringLiteral("Маяк светил над бухтой.")));
        QVERIFY(!context.mid(excerpts).contains(QStringLiteral("chapterId=\"c2\"")));

        // A blank request: memory, outline and open chapter, no excerpts.
        request.text = QStringLiteral("   ");
        const QString blank = BookContextBuilder({}, QString(), QStringLiteral("Д")).plan(request, loaded).bookContext();
        QVERIFY(blank.contains(QStringLiteral("Open chapter")));
        QVERIFY(!blank.contains(QStringLiteral("Exact excerpts")));
    }

    void operatingContractShape()
    {
        const QString contract = agentOperatingContract();
        QVERIFY(contract.endsWith(u'\n') && !contract.endsWith(QStringLiteral("\n\n")));
        // The final newline is removed first so that it does not stick to the last paragraph. The
        // checks below use fixed positions, so adding or moving a paragraph means updating the
        // count and the indexes.
        const QStringList paragraphs = contract.chopped(1).split(QStringLiteral("\n\n"));
        QCOMPARE(paragraphs.size(), 18);
        QCOMPARE(paragraphs[1],
            QStringLiteral("For a brief greeting or social message, answer briefly and naturally. Do not inspect "
                           "the manuscript, use project tools, mention plot details, or propose writing work "
                           "until the author explicitly asks."));
        QVERIFY(paragraphs[11].startsWith(QStringLiteral("IMPORTANT: never anchor new prose to an unrelated fragment")));
        QVERIFY(paragraphs[11].endsWith(QStringLiteral("do not call create_page for it.")));
        QVERIFY(paragraphs[17].startsWith(QStringLiteral("Обязательная финальная проверка:")));
        // The system message opens with it, light runs included.
        BookContextRequest light = requestOf(QStringLiteral("Привет"));
        light.includeBook = false;
        // Without a third argument the builder uses the real contract.
        QVERIFY(BookContextBuilder({}, QString()).plan(light, {}).systemMessage().plainText().startsWith(contract));
    }

    void tokenBufferCuts()
    {
        // A cut falls before a surrogate pair rather than inside it.
        TokenBuffer buffer(100);
        const QString emoji = QStringLiteral("😀").repeated(300);
        // false means the text did not go in whole, not that nothing was written: a shortened
        // piece with the marker is in the buffer. The cap of 40 tokens allows 80 code points, 45
        // of them for the marker, so at most 35 emoji stay.
        QVERIFY(!buffer.append(emoji, 40, true));
        QVERIFY(buffer.truncated());
        const QString written = buffer.text();
        QVERIFY(written.endsWith(kMarker));
        const QString kept = written.chopped(kMarker.size());
        // Each emoji is two UTF-16 units, so an odd length or a last unit that is not a low
        // surrogate would mean a pair was split.
        QVERIFY(kept.size() % 2 == 0);
        QVERIFY(!kept.isEmpty() && kept.back().isLowSurrogate());
        QVERIFY(buffer.used() <= 40);
        // used() has to equal the estimate of the joined text; adding up pieces rounded one by one
        // could give more.
        QCOMPARE(buffer.used(), ConservativeTokenEstimator::estimate(written));

        // A cap that cannot even hold the marker adds nothing.
        TokenBuffer small(100);
        // The marker alone costs 23 tokens, more than the cap of 10, although the buffer itself
        // has room for 100.
        QVERIFY(!small.append(ofPoints(200), 10, true));
        QCOMPARE(small.text(), QString());
        QCOMPARE(small.used(), 0);

        // Without truncation a piece too large is left out whole; empty text always fits.
        TokenBuffer strict(5);
        QVERIFY(!strict.append(ofPoints(20)));
        QCOMPARE(strict.text(), QString());
        QVERIFY(strict.append(QString()));
        // The refused piece used up nothing, so ten code points still fill the 5 tokens exactly.
        // One more letter makes eleven, which rounds up to 6 and is refused.
        QVERIFY(strict.append(ofPoints(10)));
        QVERIFY(!strict.append(QStringLiteral("я")));
        QCOMPARE(strict.used(), 5);
    }
};

MORVANE_TEST(TestBookContextBuilder)
#include "tst_book_context_builder.moc"
