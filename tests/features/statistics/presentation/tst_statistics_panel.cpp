/*
 * Drives a real statistics panel over sources filled by hand and reads the figures back from its
 * labels by object name. Documents, outline and history entries go into StatisticsSources; the
 * panel recounts on a timer, and the Panel helper waits for that timer before it hands out a value
 * or a widget. A shared dirty flag, set by the sources and by the panel's controller, tells the
 * helper when there is something to wait for. The current day is fixed, so the periods of the
 * writing pace give the same result whenever the tests run.
 */
#include "core/ui/morvane_elided_label.h"
#include "features/statistics/application/statistics_controller.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_panel.h"
#include "support/test_registry.h"

#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace morvane;

namespace {

using T = MorvaneBlockType;

// Passed to the panel as its clock. The history entries of the period test are placed relative to
// it.
const QDate kToday(2026, 3, 10);

// Noon is local time. It keeps the entry on the same calendar day after the conversion to UTC for
// offsets of less than twelve hours, so a day's words don't slip into its neighbour.
ProjectHistoryEntry entryOn(QDate day, int added, int removed)
{
    ProjectHistoryEntry::Fields fields;
    fields.occurredAt = UtcTime::fromDateTime(QDateTime(day, QTime(12, 0)));
    fields.wordsAdded = added;
    fields.wordsRemoved = removed;
    return ProjectHistoryEntry(fields);
}

// The callbacks capture this, so a Panel has to stay where it was built and can't be copied or
// moved into place.
struct Panel
{
    Panel()
    {
        make();
        // Connected once, since the sources live as long as the helper, while the connection to
        // the controller is made again with each panel.
        QObject::connect(&sources, &StatisticsSources::changed, [this] { dirty = true; });
    }
    // Replaces the panel but keeps the sources, as a reopened panel would find them. On the first
    // call the pointer is null and the delete does nothing. Widgets found in the former panel are
    // gone after this.
    void make()
    {
        delete panel;
        panel = new StatisticsPanel(
            { &sources, [this](const QString &id) { opened.append(id); }, [] { return kToday; } });
        panel->resize(380, 1400);
        panel->show();
        QObject::connect(
            &panel->controller(), &StatisticsController::changed, [this] { dirty = true; });
    }
    // The panel holds a pointer to the sources, which are a member and so are destroyed only after
    // this body has run.
    ~Panel() { delete panel; }

    // Once the panel has caught up with its sources: it recounts at most every interval, and a
    // busy machine may fire the recount late.
    void settle()
    {
        if (!dirty)
            return;
        // The timer is found by its object name, so renaming it in the panel breaks the tests
        // here. A failed check only leaves this function; the caller goes on and reads what the
        // panel shows.
        const auto *recount = panel->findChild<QTimer *>(QStringLiteral("statistics-rebuild"));
        QVERIFY(recount);
        // Runs the event loop while it polls, which is what lets the timer fire at all.
        QTRY_VERIFY(!recount->isActive());
        // Cleared after the wait, because the recount itself may raise the flag again through the
        // controller's signal.
        dirty = false;
    }
    // The value shown under `key`.
    QString value(const QString &key)
    {
        settle();
        if (auto *tile = panel->findChild<MorvaneElidedLabel *>(key + "-value"))
            return tile->text();
        if (auto *label = panel->findChild<QLabel *>(key))
            return label->text();
        return QStringLiteral("<none>");
    }
    // The pointer holds only until the panel is made anew, so look a widget up again after a
    // change that may rebuild it.
    QWidget *find(const QString &key)
    {
        settle();
        return panel->findChild<QWidget *>(key);
    }

    StatisticsSources sources;
    StatisticsPanel *panel = nullptr;
    QStringList opened;
    bool dirty = false;
};

} // namespace

class TestStatisticsPanel : public QObject
{
    Q_OBJECT

private slots:
    void anEmptyBookShowsZeros()
    {
        Panel p;
        // An empty list says that the book is read and has no chapters, so zeros are right here. A
        // book still being read shows "…" instead, as the next test requires.
        p.sources.setDocuments({});
        QCOMPARE(p.value("statistics-tile-words"), QStringLiteral("0"));
        QCOMPARE(p.value("statistics-tile-characters"), QStringLiteral("0"));
        QCOMPARE(p.value("statistics-tile-sheets"), QStringLiteral("0.00"));
        QCOMPARE(p.value("statistics-tile-structure"), QStringLiteral("0 · 0 · 0"));
        QCOMPARE(p.value("statistics-goal"), QStringLiteral("0 из 720 000 знаков"));
        QCOMPARE(p.value("statistics-goal-remaining"),
            QStringLiteral("Осталось 720 000 знаков · прогноз приблизительный"));
        QCOMPARE(p.value("statistics-structure-empty"),
            QStringLiteral("Добавьте главы, чтобы увидеть баланс структуры."));
        QCOMPARE(p.value("statistics-typescript-pages"), QStringLiteral("0"));
        QCOMPARE(p.value("statistics-reading-time"), QStringLiteral("0 мин"));
        QCOMPARE(p.value("statistics-pace-empty"),
            QStringLiteral("История работы за этот период пока не записана."));
    }

    // After a reopen the far chapters of a long book are read for a moment: a figure not known
    // yet is never shown as a zero, also once the open chapter's text has come in, and every
    // figure appears once the book is read.
    void noFigureIsShownBeforeTheBookIsRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("whileReading");
        QTest::addColumn<QString>("read");
        const QString reading = QStringLiteral(
            "Главы книги ещё читаются: числа появятся, как только книга будет прочитана.");
        QTest::newRow("words") << "statistics-tile-words"
                               << "…"
                               << "4";
        QTest::newRow("characters") << "statistics-tile-characters"
                                    << "…"
                                    << "23";
        // 23 characters are far below a hundredth of a sheet, so "0.00" is the true figure of the
        // read book and must stay distinct from the "…" before it.
        QTest::newRow("author's sheets") << "statistics-tile-sheets"
                                         << "…"
                                         << "0.00";
        // The first number counts chapters, the second headings, the third paragraphs. Neither
        // chapter has a heading, hence the 0 in the middle.
        QTest::newRow("chapters, scenes, paragraphs") << "statistics-tile-structure"
                                                      << "…"
                                                      << "2 · 0 · 2";
        QTest::newRow("goal") << "statistics-goal-card-reading" << reading << "<none>";
        QTest::newRow("structure") << "statistics-structure-card-reading" << reading << "<none>";
        QTest::newRow("publishing") << "statistics-publishing-card-reading" << reading << "<none>";
        // A reading time is rounded up, so 4 words already give one minute. While the book is
        // being read its label isn't there at all.
        QTest::newRow("reading time") << "statistics-reading-time"
                                      << "<none>"
                                      << "1 мин";
    }
    void noFigureIsShownBeforeTheBookIsRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, whileReading);
        QFETCH(QString, read);
        const MorvaneDocument open("c1", "Первая",
            { MorvaneBlock::plain("p", T::paragraph, QStringLiteral("Дождь шёл.")) });
        const MorvaneDocument far("c2", "Вторая",
            { MorvaneBlock::plain("p", T::paragraph, QStringLiteral("Ночь длилась.")) });
        Panel p;
        // The outline names two chapters but only c1 gets its text, so the sources know that c2 is
        // still to come.
        p.sources.followOutline({ "c1", "c2" });
        p.sources.replaceDocument(open);
        QCOMPARE(p.value(key), whileReading);
        // Now both are there: 2 + 2 words, and 10 + 13 characters with spaces and full stops.
        p.sources.setDocuments({ open, far });
        QCOMPARE(p.value(key), read);
    }

    // Counted by hand: chapter 1 has a label (2 words, 7 characters), a heading (1, 5) and a
    // paragraph "Кто-то пришёл." (3, 14); chapter 2 one paragraph of 1,234,500 characters.
    void aBookIsCountedAndGrouped()
    {
        Panel p;
        const MorvaneDocument first("c1", "Первая",
            { MorvaneBlock::plain("l", T::chapterLabel, "Глава 1"),
                MorvaneBlock::plain("h", T::heading, "Туман"),
                MorvaneBlock::plain("p", T::paragraph, "Кто-то пришёл.") });
        // Each "аб " is one word of three characters, two of them letters: 411,500 words,
        // 1,234,500 characters and 823,000 without spaces.
        const MorvaneDocument second("c2", "Вторая",
            { MorvaneBlock::plain("p", T::paragraph, QStringLiteral("аб ").repeated(411500)) });
        p.sources.setDocuments({ first, second });
        // 2 + 1 + 3 words in chapter 1 and 411,500 in chapter 2. "Кто-то" counts as two, since the
        // hyphen parts words.
        QCOMPARE(p.value("statistics-tile-words"), QStringLiteral("411 506"));
        // The blocks add up to 7 + 5 + 14 + 1,234,500 = 1,234,526. The figure is 2 higher, which
        // fits one break for each of the two gaps between the three blocks of chapter 1.
        QCOMPARE(p.value("statistics-tile-characters"), QStringLiteral("1 234 528"));
        // 1,234,528 / 40,000 = 30.863, shown with two decimals.
        QCOMPARE(p.value("statistics-tile-sheets"), QStringLiteral("30.86"));
        // The heading makes the one scene. The chapter label counts neither as a scene nor as a
        // paragraph, though its words are in the totals.
        QCOMPARE(p.value("statistics-tile-structure"), QStringLiteral("2 · 1 · 2"));
        QCOMPARE(p.value("statistics-goal"), QStringLiteral("1 234 528 из 720 000 знаков"));
        // The book is past the goal by more than 500,000 characters; the remainder stops at 0 and
        // doesn't turn negative.
        QCOMPARE(p.value("statistics-goal-remaining"),
            QStringLiteral("Осталось 0 знаков · прогноз приблизительный"));
        // 6 + 5 + 13 + 823,000. The two breaks counted above are left out here along with the
        // spaces.
        QCOMPARE(p.value("statistics-without-spaces"), QStringLiteral("823 024"));
        // 1,234,528 / 1,800 = 685.85, shown as 686.
        QCOMPARE(p.value("statistics-typescript-pages"), QStringLiteral("686"));
        // 411,506 / 220 = 1,870.5, rounded up to whole minutes.
        QCOMPARE(p.value("statistics-reading-time"), QStringLiteral("1871 мин"));

        // A click on a chapter of the balance opens it.
        QWidget *row = p.find("statistics-chapter-c2");
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        QCOMPARE(p.opened, QStringList { "c2" });

        // The open chapter's newer text is counted at once.
        p.sources.replaceDocument(MorvaneDocument(
            "c1", "Первая", { MorvaneBlock::plain("p", T::paragraph, "Одно слово") }));
        // Chapter 1 is replaced by its id, not added: its 6 words give way to 2, next to the
        // 411,500 of chapter 2.
        QCOMPARE(p.value("statistics-tile-words"), QStringLiteral("411 502"));
    }

    // Typing changes numbers only: they are written into the panel as it stands, counted from
    // the typed block alone, and read as a panel made anew over the same book would read them.
    void typingRewritesTheNumbersInPlace()
    {
        Panel p;
        QList<MorvaneDocument> book {
            MorvaneDocument("c1", "Первая",
                { MorvaneBlock::plain("h", T::heading, "Туман"),
                    MorvaneBlock::plain("p", T::paragraph, "Кто-то пришёл."),
                    MorvaneBlock::plain("q", T::paragraph, "Ушёл.") }),
            MorvaneDocument("c2", "Вторая", { MorvaneBlock::plain("a", T::paragraph, "кот") })
        };
        p.sources.setDocuments(book);
        QWidget *summary = p.find("statistics-summary");
        QVERIFY(summary);
        // Read after the find above, which has waited for the first count, so the difference taken
        // later covers the typing alone.
        const qsizetype counted = p.panel->blocksCounted();
        QList<MorvaneBlock> blocks = book[0].blocks();
        // Only the block "p" gets new text; "h" and "q" go back as they were and must not be
        // counted again. 900 repeats add enough text to move the figures compared below.
        blocks[1] = MorvaneBlock::plain(
            "p", T::paragraph, QStringLiteral("Кто-то пришёл ").repeated(900));
        book[0] = MorvaneDocument("c1", "Первая", blocks);
        p.sources.replaceDocument(book[0]);
        // The same pointer means that the widget was kept. The find also waits for the recount, so
        // the block counter on the next line is final.
        QCOMPARE(p.find("statistics-summary"), summary);
        QCOMPARE(p.panel->blocksCounted() - counted, 1);

        // Has never seen the old text, so its figures come from a full count and show what the
        // rewritten ones must equal.
        Panel fresh;
        fresh.sources.setDocuments(book);
        for (const char *key : { "statistics-tile-words", "statistics-tile-characters",
                 "statistics-tile-sheets", "statistics-tile-structure", "statistics-goal",
                 "statistics-goal-remaining", "statistics-without-spaces",
                 "statistics-typescript-pages", "statistics-reading-time" })
            QCOMPARE(p.value(key), fresh.value(key));
        for (const char *chapter : { "statistics-chapter-c1", "statistics-chapter-c2" }) {
            QWidget *row = p.find(chapter);
            QWidget *freshRow = fresh.find(chapter);
            QCOMPARE(row->findChild<QLabel *>("statistics-chapter-words")->text(),
                freshRow->findChild<QLabel *>("statistics-chapter-words")->text());
            // The share is compared as painted pixels, which also needs equal widget sizes; both
            // panels are made 380 wide with the same chapters.
            QCOMPARE(row->findChild<QWidget *>("statistics-chapter-share")->grab().toImage(),
                freshRow->findChild<QWidget *>("statistics-chapter-share")->grab().toImage());
        }
        // The book had 1 + 3 + 1 + 1 = 6 words before the typing. This rules out that the figures
        // agree only because nothing changed.
        QVERIFY(p.value("statistics-tile-words") != QStringLiteral("6"));

        // A new title makes the panel anew.
        book[1] = MorvaneDocument("c2", "Другая", book[1].blocks());
        p.sources.replaceDocument(book[1]);
        QVERIFY(p.find("statistics-summary") != summary);
    }

    // The period chooses the writing days of the pace alone; each count reads with its own form.
    void thePaceFollowsThePeriod_data()
    {
        QTest::addColumn<QList<ProjectHistoryEntry>>("entries");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("summary");
        // Two entries on one day make one writing day, and a day that only removed words still
        // counts. Removed words aren't subtracted: 5,000 + 1,000 + 240 + 0 + 1 = 6,241 over four
        // days.
        const QList<ProjectHistoryEntry> history = { entryOn(kToday.addDays(-7), 5000, 0),
            entryOn(kToday.addDays(-6), 1000, 20), entryOn(kToday.addDays(-6), 240, 0),
            entryOn(kToday.addDays(-1), 0, 30), entryOn(kToday, 1, 0) };
        QTest::newRow("whole book") << history << "all"
                                    << "Добавлено за период · 6 241 слово · 4 рабочих дня";
        // Today and the six days before it. The entry seven days back falls out, leaving 1,241
        // words over three days.
        QTest::newRow("seven days") << history << "seven-days"
                                    << "Добавлено за период · 1 241 слово · 3 рабочих дня";
        QTest::newRow("today") << history << "today"
                               << "Добавлено за период · 1 слово · 1 рабочий день";
        // Entries without added or removed words still make their day a writing day, so 2 + 2 + 1
        // words spread over five days.
        QTest::newRow("five days") << QList<ProjectHistoryEntry> { entryOn(kToday, 2, 0),
            entryOn(kToday.addDays(-1), 2, 0), entryOn(kToday.addDays(-2), 1, 0),
            entryOn(kToday.addDays(-3), 0, 0), entryOn(kToday.addDays(-4), 0, 0) }
                                   << "thirty-days"
                                   << "Добавлено за период · 5 слов · 5 рабочих дней";
        // An empty summary stands for the note that nothing was recorded; the test below branches
        // on it.
        QTest::newRow("nothing today")
            << QList<ProjectHistoryEntry> { entryOn(kToday.addDays(-1), 3, 0) } << "today"
            << "";
    }
    void thePaceFollowsThePeriod()
    {
        QFETCH(QList<ProjectHistoryEntry>, entries);
        QFETCH(QString, period);
        QFETCH(QString, summary);
        Panel p;
        p.sources.setDocuments({ MorvaneDocument(
            "c1", "Глава", { MorvaneBlock::plain("p", T::paragraph, "Три слова тут") }) });
        p.sources.setEntries(entries);
        // The period column is the tail of the button's object name, so its spelling has to match
        // the panel's.
        QWidget *pill = p.find("statistics-period-" + period);
        QVERIFY(pill);
        QTest::mouseClick(pill, Qt::LeftButton);
        if (summary.isEmpty()) {
            QCOMPARE(p.value("statistics-pace-empty"),
                QStringLiteral("История работы за этот период пока не записана."));
        } else {
            QCOMPARE(p.value("statistics-pace-summary"), summary);
        }
        // The other sections always cover the whole book.
        QCOMPARE(p.value("statistics-tile-words"), QStringLiteral("3"));
    }

    // The bars of the pace: the largest day full height, a day that only removed words flat but
    // present, each naming its day and words.
    void theBarsOfThePace()
    {
        Panel p;
        p.sources.setEntries(
            { entryOn(QDate(2026, 3, 5), 1240, 0), entryOn(QDate(2026, 3, 6), 620, 0),
                entryOn(QDate(2026, 3, 7), 0, 15), entryOn(QDate(2026, 3, 8), 1, 0) });
        QWidget *chart = p.find("statistics-pace-chart");
        QVERIFY(chart);
        QCOMPARE(chart->height(), 72);
        // Four days share the width equally, one bar to each, so bar 2 is probed at two and a half
        // shares from the left.
        const int share = chart->width() / 4;
        const auto tooltipAt = [&](int bar) {
            // Sent straight to the chart, without a wait for the mouse to rest, so the text can be
            // read at once. 70 is just above the lower edge of the 72 pixels, where even a low bar
            // would be.
            QHelpEvent help(QEvent::ToolTip, QPoint(bar * share + share / 2, 70),
                chart->mapToGlobal(QPoint(bar * share + share / 2, 70)));
            QCoreApplication::sendEvent(chart, &help);
            return QToolTip::text();
        };
        QCOMPARE(tooltipAt(0), QStringLiteral("5.03: 1 240 слов"));
        QCOMPARE(tooltipAt(1), QStringLiteral("6.03: 620 слов"));
        QCOMPARE(tooltipAt(2), QStringLiteral("7.03: 0 слов"));
        QCOMPARE(tooltipAt(3), QStringLiteral("8.03: 1 слово"));
        // The tooltip is shared by the whole application and would otherwise stay up into the next
        // test.
        QToolTip::hideText();
    }

    // The period starts at the whole book each time the panel is made anew, and a recount keeps
    // the place the author scrolled to.
    void aNewPanelStartsAtTheWholeBook()
    {
        Panel p;
        // Low enough for the forty chapters to overflow the panel, so that there is something to
        // scroll.
        p.panel->resize(380, 300);
        QList<MorvaneDocument> chapters;
        for (int i = 0; i < 40; ++i)
            chapters.append(MorvaneDocument(QStringLiteral("c%1").arg(i), QStringLiteral("Глава"),
                { MorvaneBlock::plain("p", T::paragraph, "слово") }));
        p.sources.setDocuments(chapters);
        QTest::mouseClick(p.find("statistics-period-today"), Qt::LeftButton);
        QCOMPARE(p.panel->controller().period(), StatisticsPeriod::today);
        QScrollBar *bar
            = p.panel->findChild<QScrollArea *>("statistics-scroll")->verticalScrollBar();
        p.settle();
        // A scroll bar clamps its value to the maximum; without this check a short panel would
        // silently turn 200 into less.
        QVERIFY(bar->maximum() > 200);
        bar->setValue(200);
        // The chapter keeps its title and gains one word, 39 + 2 = 41, so only figures change. The
        // bar found above is used again after the recount and so has to survive it.
        p.sources.replaceDocument(MorvaneDocument(
            "c3", "Глава", { MorvaneBlock::plain("p", T::paragraph, "два слова") }));
        QCOMPARE(p.value("statistics-tile-words"), QStringLiteral("41"));
        QCOMPARE(bar->value(), 200);

        // Over the same sources, which shows that the chosen period belongs to the panel and isn't
        // kept with the book.
        p.make();
        QCOMPARE(p.panel->controller().period(), StatisticsPeriod::all);
    }
};

// The .moc include below has to follow the class, because Q_OBJECT is used in a .cpp file and the
// generated code needs the full definition.
MORVANE_TEST(TestStatisticsPanel)
#include "tst_statistics_panel.moc"
