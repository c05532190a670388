/*
 * Drives the book search panel as a user would, through its fields, buttons, keys and tiles, and
 * compares what it shows and asks for with the controller's result. The Panel fixture wires an
 * in-memory index to a controller and the controller to the panel, and its callbacks write down
 * what was opened or replaced instead of touching a book. Widgets are looked up by object name,
 * and a match's id is part of its tile's name. Searches are delayed and tiles are made in batches,
 * so checks on results mostly poll with the QTRY macros.
 */
#include "core/base/morvane_exception.h"
#include "core/ui/morvane_elided_label.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/search/presentation/book_search_inspector.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace morvane;

namespace {

// Builds a chapter whose block ids follow from its own id: chapter("c1", {x, y}) has blocks
// "c1-b0" and "c1-b1" and the title "Глава c1". Tests rely on this when they spell out a match id
// such as "c1:c1-b0:0:3".
MorvaneDocument chapter(const QString &id, const QStringList &texts)
{
    QList<MorvaneBlock> blocks;
    for (qsizetype i = 0; i < texts.size(); ++i)
        blocks.append(MorvaneBlock::plain(
            id + QStringLiteral("-b%1").arg(i), MorvaneBlockType::paragraph, texts.at(i)));
    return MorvaneDocument(id, QStringLiteral("Глава ") + id, blocks);
}

// Records the keys that reach it, i.e. that the panel let through.
class Window : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt passes a key event on to the parent widget when the child ignores it, so a key lands here
    // just when the panel did not handle it. An empty list therefore proves that the panel took
    // the keys.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// A search panel over a small book, with callbacks that record what the author asked for.
struct Panel
{
    // The default book holds "дом" six times: three in the first block of c1, one in its second,
    // and two in c2, where "Домик" counts as well because the search does not look for whole
    // words. Tests that speak of index 4 or 5 depend on this number.
    explicit Panel(QList<MorvaneDocument> book
        = { chapter("c1", { "Дом у дома. Дом.", "Ещё дом." }), chapter("c2", { "Домик и дом." }) })
        : controller(index)
    {
        index.replaceAll(book);
        BookSearchInspector::Inputs inputs;
        inputs.controller = &controller;
        inputs.onOpen = [this](const BookSearchMatch &match) { opened.append(match.id()); };
        inputs.onReplace = [this](const BookSearchMatch &match, const QString &replacement) {
            replaced.append(match.id() + u'>' + replacement);
            // With pendingOne set, the replacement stays running until the test finishes that
            // promise; without it, it succeeds at once.
            return pendingOne ? pendingOne->future() : QtFuture::makeReadyFuture(true);
        };
        inputs.onReplaceAll
            = [this](const QList<BookSearchMatch> &matches, const QString &replacement) {
                  replacedAll.append(QString::number(matches.size()) + u'>' + replacement);
                  return QtFuture::makeReadyFuture(int(matches.size()));
              };
        panel = new BookSearchInspector(std::move(inputs), &window);
        window.resize(380, 700);
        panel->resize(380, 700);
        // The window has to be shown, since isVisible is false for a child of a hidden window and
        // shownState depends on it.
        window.show();
    }

    template <typename T = QWidget> T *find(const QString &key) const
    {
        return panel->findChild<T *>(key);
    }
    QLineEdit *field() const { return find<QLineEdit>("book-search-field"); }
    // Types a query and waits out the delay until there are matches. It suits queries that find
    // something; a test expecting no results sets the field's text itself and polls for the state.
    void search(const QString &query)
    {
        field()->setText(query);
        QTRY_VERIFY(!controller.result().matches.isEmpty());
    }
    // sendEvent delivers the key before it returns, so a test can check the selection on the next
    // line without polling. It also needs no keyboard focus on the target.
    void press(QWidget *target, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Returns the text of the first visible state label, "results" when the list is visible, or an
    // empty string when neither is. The labels are tried first, so a label shown together with the
    // list would win and give the mix-up away.
    QString shownState() const
    {
        for (const char *key : { "book-search-loading", "book-search-error",
                 "book-search-empty-query", "book-search-no-results" }) {
            if (auto *label = find<QLabel>(key); label && label->isVisible())
                return label->text();
        }
        return find("book-search-results")->isVisible() ? QStringLiteral("results") : QString();
    }

    // The order of these members matters. The controller is built from the index, so the index
    // comes first; the window owns the panel and comes after the controller, so the panel is
    // destroyed while the controller it was given still exists.
    InMemoryBookSearchIndex index;
    BookSearchController controller;
    Window window;
    BookSearchInspector *panel = nullptr;
    QStringList opened;
    QStringList replaced;
    QStringList replacedAll;
    std::shared_ptr<QPromise<bool>> pendingOne;
};

} // namespace

class TestBookSearchInspector : public QObject
{
    Q_OBJECT

private slots:
    // What the result area says before there is anything to list.
    void theResultAreaSaysWhyThereIsNoList()
    {
        Panel p;
        QCOMPARE(p.shownState(),
            QStringLiteral("Введите слово или фразу — поиск пройдёт по всем главам."));
        QCOMPARE(p.field()->placeholderText(), QStringLiteral("Найти во всей книге"));
        QCOMPARE(p.find<QLineEdit>("book-search-replace-field")->placeholderText(),
            QStringLiteral("Заменить на… (пусто = удалить)"));

        // Spaces alone count as no query, so the hint stays and no "nothing found" appears.
        p.field()->setText(QStringLiteral("   "));
        QCOMPARE(p.shownState(),
            QStringLiteral("Введите слово или фразу — поиск пройдёт по всем главам."));
        p.field()->setText(QStringLiteral("облако"));
        QTRY_COMPARE(p.shownState(), QStringLiteral("Совпадений не найдено."));

        QPromise<QList<MorvaneDocument>> loading;
        loading.start();
        p.controller.initialize([&loading] { return loading.future(); });
        // Checked without polling: the loading text must be there as soon as initialize returns,
        // even though a finished search was showing before.
        QCOMPARE(p.shownState(), QStringLiteral("Подготавливаем поиск по книге"));
        loading.setException(std::make_exception_ptr(MorvaneException("нет доступа")));
        loading.finish();
        // The panel shows its own fixed sentence, not the exception's "нет доступа".
        QTRY_COMPARE(p.shownState(), QStringLiteral("Не удалось подготовить поиск."));
    }

    void theSummaryCountsEveryMatch_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("tiles");
        // The counts cover the Russian plural forms: 1 and 21 take "совпадение", 3 takes
        // "совпадения", 11 takes "совпадений" although it ends in 1. The last row makes 300 + 300
        // = 600 matches, of which 500 are listed.
        QTest::newRow("one") << QStringList { "дом" } << "1 совпадение" << 1;
        QTest::newRow("three") << QStringList { "дом дом дом" } << "3 совпадения" << 3;
        QTest::newRow("eleven") << QStringList { QStringLiteral("дом ").repeated(11) }
                                << "11 совпадений" << 11;
        QTest::newRow("twenty-one")
            << QStringList { QStringLiteral("дом ").repeated(21) } << "21 совпадение" << 21;
        QTest::newRow("more than are listed") << QStringList { QStringLiteral("дом ").repeated(300),
            QStringLiteral("дом ").repeated(300) }
                                              << "600 совпадений · показаны первые 500" << 500;
    }
    void theSummaryCountsEveryMatch()
    {
        QFETCH(QStringList, texts);
        Panel p({ chapter("c1", texts) });
        p.search(QStringLiteral("Дом"));
        QTEST(p.find<QLabel>("book-search-summary")->text(), "summary");
        QFETCH(int, tiles);
        // Counts the tiles by object name. It is a lambda so that QTRY_COMPARE can evaluate it
        // afresh while further batches are being made.
        const auto shown = [&] {
            return p.find("book-search-results")
                ->findChildren<QWidget *>(QRegularExpression("^book-search-match-"))
                .size();
        };
        QTRY_COMPARE(shown(), tiles);
        auto *all = p.find<QPushButton>("book-search-replace-all");
        QCOMPARE(all->text(), QStringLiteral("Все (%1)").arg(p.controller.result().total));
        // Replacing all takes every match, not only the listed ones.
        all->click();
        // The replacement field was left empty, so the record is the count followed by ">" and
        // nothing, for example "600>" when just 500 tiles are listed.
        QTRY_COMPARE(
            p.replacedAll, QStringList { QString::number(p.controller.result().total) + u'>' });
    }

    // Matches are listed in book order under one row per run of a chapter's matches.
    void matchesAreGroupedByChapter()
    {
        Panel p;
        p.search(QStringLiteral("дом"));
        QStringList rows;
        for (auto *row : p.find("book-search-results")
                             ->findChildren<MorvaneElidedLabel *>("book-search-chapter"))
            rows.append(row->text());
        // "Дом у дома. Дом." gives three and "Ещё дом." one, which are counted together as 4
        // because both blocks belong to c1. "Домик и дом." gives the 2 of the second row.
        QCOMPARE(rows, QStringList({ "Глава c1 · 4", "Глава c2 · 2" }));
        QCOMPARE(p.controller.result().total, 6);
        const QList<BookSearchMatch> &matches = p.controller.result().matches;
        QWidget *tile = p.find("book-search-match-" + matches.at(1).id());
        QVERIFY(tile);
        QCOMPARE(tile->accessibleName(), QStringLiteral("Глава c1. Дом у дома. Дом."));
    }

    // A tile of a long paragraph reads the excerpt as the index gives it: 72 characters on each
    // side, cut where they end, with no ellipsis added.
    void aCutExcerptIsShownAsItIs()
    {
        Panel p({ chapter("c1",
            { QStringLiteral("Туман стелился над рекой, и старый паромщик долго смотрел на тёмную "
                             "воду у берега, дым поднимался над крышами деревни и таял в сером "
                             "небе, где кружили встревоженные птицы.") }) });
        p.search(QStringLiteral("дым"));
        QWidget *tile = p.find("book-search-match-" + p.controller.result().matches.at(0).id());
        QVERIFY(tile);
        // "дым" starts at position 83, so the excerpt starts at 83 - 72 = 11, inside "стелился",
        // and keeps "лся". On the right it ends 72 characters after the match, inside
        // "встревоженные".
        QCOMPARE(tile->accessibleName(),
            QStringLiteral("Глава c1. лся над рекой, и старый паромщик долго смотрел на тёмную "
                           "воду у берега, дым поднимался над крышами деревни и таял в сером небе, "
                           "где кружили встрево"));
    }

    // However far into its paragraph a match lies, its tile shows it in blue: the text before it
    // gives way, not the match.
    void theMatchStaysInSightInItsTile_data()
    {
        QTest::addColumn<QString>("paragraph");
        const QString prose = QStringLiteral("Анна долго стояла у окна и смотрела, как над рекой "
                                             "медленно поднимается и густеет утренний ");
        QTest::newRow("at the start") << QStringLiteral("Туман ") + prose;
        QTest::newRow("after a long sentence") << prose + QStringLiteral("туман над водой.");
        QTest::newRow("at the end") << prose + prose + QStringLiteral("туман");
        QTest::newRow("after one long word")
            << QStringLiteral("Достопримечательностиобщегосударственногозначениястояли") + QStringLiteral("туман");
    }
    void theMatchStaysInSightInItsTile()
    {
        QFETCH(QString, paragraph);
        // The short first paragraph takes match 0, which is the one chosen by default. The
        // paragraph under test then supplies match 1, whose tile is free of the highlight a chosen
        // tile has.
        Panel p({ chapter("c1", { QStringLiteral("Первый туман."), paragraph }) });
        p.window.resize(300, 700);
        p.panel->resize(300, 700);
        p.search(QStringLiteral("туман"));
        QWidget *tile = p.find("book-search-match-" + p.controller.result().matches.at(1).id());
        QVERIFY(tile);
        // Wait for the layout to give the tile its real width, or the picture would be taken of a
        // tile that has not been laid out.
        QTRY_VERIFY(tile->isVisible() && tile->width() > 200);
        // The chosen tile is the first; this one has no blue but its match's letters.
        const QImage shown = tile->grab(tile->rect().adjusted(3, 3, -40, -3)).toImage();
        int blue = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // A pixel counts as blue when its blue is above 150 and exceeds its red by more
                // than 90. A colour of red 40 and blue 220 passes with a difference of 180; any
                // grey has a difference of 0 and fails.
                blue += c.blue() - c.red() > 90 && c.blue() > 150 ? 1 : 0;
            }
        }
        // More than 20 pixels are asked for, so a few stray ones from smoothed edges do not pass
        // for a visible word.
        QVERIFY2(blue > 20, qPrintable(QString::number(blue)));
    }

    // Up and Down move through the matches within the list; Enter in the query shows the chosen
    // match, Enter in the replacement replaces it; a tap chooses and shows.
    void theKeyboardMovesThroughTheMatches()
    {
        Panel p;
        p.search(QStringLiteral("дом"));
        const QList<BookSearchMatch> matches = p.controller.result().matches;
        QCOMPARE(p.panel->selectedIndex(), 0);
        p.press(p.field(), Qt::Key_Up);
        QCOMPARE(p.panel->selectedIndex(), 0);
        // Ten presses are more than the five steps from match 0 to match 5, so the selection has
        // to stop at the last match and not wrap round.
        for (int i = 0; i < 10; ++i)
            p.press(p.field(), Qt::Key_Down);
        QCOMPARE(p.panel->selectedIndex(), int(matches.size()) - 1);
        p.press(p.field(), Qt::Key_Up);
        p.press(p.field(), Qt::Key_Return);
        // One step up from index 5 gives index 4, that is size - 2. The earlier arrow keys moved
        // the selection without opening anything, so the list holds this one id.
        QCOMPARE(p.opened, QStringList { matches.at(matches.size() - 2).id() });

        auto *replacement = p.find<QLineEdit>("book-search-replace-field");
        replacement->setText(QStringLiteral("терем"));
        p.press(replacement, Qt::Key_Enter);
        QCOMPARE(p.replaced, QStringList { matches.at(matches.size() - 2).id() + ">терем" });

        QTest::mouseClick(p.find("book-search-match-" + matches.at(1).id()), Qt::LeftButton);
        QCOMPARE(p.panel->selectedIndex(), 1);
        QCOMPARE(p.opened.last(), matches.at(1).id());
        QVERIFY(p.window.keys.isEmpty());
    }

    // The list is made a batch at a time; moving down past what is made so far makes the tile
    // it reaches.
    void movingPastTheTilesMadeSoFar()
    {
        Panel p({ chapter("c1", { QStringLiteral("дом ").repeated(120) }) });
        p.field()->setText(QStringLiteral("дом"));
        QTRY_COMPARE(p.controller.result().total, 120);
        // Starting at index 0, ninety presses lead to index 90. They are sent without returning to
        // the event loop, so the panel cannot count on its later batches having been made by then.
        for (int i = 0; i < 90; ++i)
            p.press(p.field(), Qt::Key_Down);
        QCOMPARE(p.panel->selectedIndex(), 90);
        p.press(p.field(), Qt::Key_Return);
        QCOMPARE(p.opened, QStringList { p.controller.result().matches.at(90).id() });
        QTRY_COMPARE(p.find("book-search-results")
                         ->findChildren<QWidget *>(QRegularExpression("^book-search-match-"))
                         .size(),
            120);
    }

    // Typing in a block with matches moves them: the tiles follow their matches, the list stays
    // where the author scrolled to; a match that appears makes a new list.
    void anEditMovesTheMatchesInPlace()
    {
        const QString text = QStringLiteral("дом и сад. ").repeated(30);
        Panel p({ chapter("c1", { text }) });
        // A low panel makes the thirty tiles overflow, which the scroll checks below need.
        p.panel->resize(380, 400);
        p.search(QStringLiteral("дом"));
        const auto tiles = [&] {
            return p.find("book-search-results")
                ->findChildren<QWidget *>(QRegularExpression("^book-search-match-"));
        };
        QTRY_COMPARE(tiles().size(), 30);
        QWidget *first = p.find("book-search-match-c1:c1-b0:0:3");
        QVERIFY(first);
        QScrollBar *bar = p.find<QScrollArea>("book-search-results")->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 100);
        // The middle is far from both ends, so a list that jumped to the top or was clamped at the
        // bottom would show up as a changed value.
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);

        // "Ах, " is four characters long, so the first match moves from 0:3 to 4:7 and the number
        // of matches stays 30.
        p.controller.replaceChapter(chapter("c1", { QStringLiteral("Ах, ") + text }));
        QTRY_COMPARE(p.controller.result().matches.constFirst().start, 4);
        // Compares widget pointers: the old tile must have been renamed and kept, not replaced by
        // a new one with the right name.
        QCOMPARE(p.find("book-search-match-c1:c1-b0:4:7"), first);
        QVERIFY(first->accessibleName().startsWith(QStringLiteral("Глава c1. Ах, дом и сад.")));
        QVERIFY(p.find<QToolButton>("book-search-replace-c1:c1-b0:4:7"));
        QCOMPARE(bar->value(), scrolled);

        // One more match: a new list, still where the author was.
        p.controller.replaceChapter(chapter("c1", { QStringLiteral("дом. ") + text }));
        QTRY_COMPARE(p.controller.result().total, 31);
        // "дом. " is five characters long and adds a match of its own at 0:3. The former first
        // match now sits at 5:8, so no tile may still carry the name with 4:7.
        QVERIFY(!p.find("book-search-match-c1:c1-b0:4:7"));
        QCOMPARE(bar->value(), scrolled);
        QTRY_COMPARE(tiles().size(), 31);
    }

    // Escape clears a query; with an empty field it belongs to the window.
    void escapeClearsTheQueryOrPassesOn()
    {
        Panel p;
        p.search(QStringLiteral("дом"));
        p.press(p.field(), Qt::Key_Escape);
        QCOMPARE(p.field()->text(), QString());
        QCOMPARE(p.controller.query(), QString());
        QVERIFY(p.window.keys.isEmpty());
        // The field is empty by now, so the panel ignores this second Escape and it travels up to
        // the window.
        p.press(p.field(), Qt::Key_Escape);
        QCOMPARE(p.window.keys, QList<int> { Qt::Key_Escape });

        p.search(QStringLiteral("дом"));
        auto *clear = p.find<QToolButton>("book-search-clear");
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->toolTip(), QStringLiteral("Очистить поиск"));
        clear->click();
        QCOMPARE(p.controller.query(), QString());
        QVERIFY(!clear->isVisible());
    }

    // While a replacement runs nothing else can be replaced; a tile's own button replaces just
    // that match, with an empty replacement deleting it.
    void oneReplacementAtATime()
    {
        Panel p;
        p.search(QStringLiteral("дом"));
        const QList<BookSearchMatch> matches = p.controller.result().matches;
        // The promise must be in place and started before the click, because the callback takes
        // its future from it at that moment.
        p.pendingOne = std::make_shared<QPromise<bool>>();
        p.pendingOne->start();
        auto *own = p.find<QToolButton>("book-search-replace-" + matches.at(2).id());
        QCOMPARE(own->toolTip(), QStringLiteral("Заменить это вхождение"));
        own->click();
        QCOMPARE(p.replaced, QStringList { matches.at(2).id() + u'>' });
        QVERIFY(p.panel->isBusy());
        QVERIFY(!p.find<QPushButton>("book-search-replace-one")->isEnabled());
        QVERIFY(!p.find<QPushButton>("book-search-replace-all")->isEnabled());
        // Clicking a disabled button does nothing, so the record must still hold the one
        // replacement.
        p.find<QPushButton>("book-search-replace-one")->click();
        QCOMPARE(p.replaced.size(), 1);
        p.pendingOne->addResult(true);
        p.pendingOne->finish();
        QTRY_VERIFY(!p.panel->isBusy());
        QVERIFY(p.find<QPushButton>("book-search-replace-one")->isEnabled());
    }

    // A replacement changes the book under the list: the list is made again once it is done,
    // not after every change on the way.
    void theListWaitsForTheReplacementToEnd()
    {
        Panel p;
        p.search(QStringLiteral("дом"));
        const QList<BookSearchMatch> matches = p.controller.result().matches;
        const QString lastTile = "book-search-match-" + matches.constLast().id();
        QVERIFY(p.find(lastTile));
        p.pendingOne = std::make_shared<QPromise<bool>>();
        p.pendingOne->start();
        p.find<QToolButton>("book-search-replace-" + matches.constLast().id())->click();
        QVERIFY(p.panel->isBusy());
        p.controller.replaceChapter(chapter("c2", { "Домик и сад." }));
        // The controller already knows of five matches instead of six, while the panel goes on
        // showing the tile of the one that went. The two may differ as long as the replacement
        // runs.
        QTRY_COMPARE(p.controller.result().total, matches.size() - 1);
        // Lets a pending rebuild of the list happen now, if there were one, so that the next check
        // means something.
        QCoreApplication::processEvents();
        QVERIFY(p.find(lastTile));
        p.pendingOne->addResult(true);
        p.pendingOne->finish();
        QTRY_VERIFY(!p.panel->isBusy());
        QTRY_VERIFY(!p.find(lastTile));
        QVERIFY(p.find("book-search-match-" + matches.constFirst().id()));
    }

    // Without replace callbacks (the sample book) matches can be shown but not replaced.
    void nothingToReplaceWithoutTheCallbacks()
    {
        InMemoryBookSearchIndex index;
        index.replaceAll({ chapter("c1", { "дом" }) });
        BookSearchController controller(index);
        controller.setQuery(QStringLiteral("дом"));
        QTRY_COMPARE(controller.result().total, 1);
        // The two empty functions are the missing replace callbacks. The query was set before the
        // panel was made, so the panel also has to pick up the controller's current query by
        // itself.
        BookSearchInspector panel({ &controller, [](const BookSearchMatch &) {}, {}, {} });
        QCOMPARE(panel.findChild<QLineEdit *>("book-search-field")->text(), QStringLiteral("дом"));
        QVERIFY(!panel.findChild<QPushButton *>("book-search-replace-one")->isEnabled());
        QVERIFY(!panel.findChild<QPushButton *>("book-search-replace-all")->isEnabled());
    }
};

MORVANE_TEST(TestBookSearchInspector)
#include "tst_book_search_inspector.moc"
