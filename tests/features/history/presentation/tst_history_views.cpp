// The versions panel, the changes sheet with its cards, the confirmations and the save-version
// sheet over a window, as the author uses them: what they show and what each choice ends with.
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_wrapped_text.h"
#include "features/history/domain/history_wording.h"
#include "features/history/presentation/manuscript_diff.h"
#include "features/history/presentation/save_version_dialog.h"
#include "features/history/presentation/version_changes_dialog.h"
#include "features/history/presentation/versions_panel.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace morvane;
using namespace morvane::test;

namespace {

// A fixed zone with summer time keeps the expected texts independent of the machine's own zone.
const QTimeZone kBerlin("Europe/Berlin");

// Takes the clock time as read in `zone`: 5 March 2026, 09:07 in Berlin is 08:07 UTC.
UtcTime at(QDate date, QTime time, const QTimeZone &zone = kBerlin)
{
    return UtcTime::fromDateTime(QDateTime(date, time, zone));
}

// The kind follows from `version`: with a name the entry is a saved version, without one an
// automatic snapshot. All entries share one moment, which is why the expected texts below say "5
// марта, 09:07".
ProjectHistoryEntry entry(const QString &id, const QString &title, int added = 0, int removed = 0,
                          std::optional<QString> version = std::nullopt)
{
    ProjectHistoryEntry::Fields fields;
    fields.id = id;
    fields.occurredAt = at(QDate(2026, 3, 5), QTime(9, 7));
    fields.kind = version ? ProjectHistoryKind::version : ProjectHistoryKind::automatic;
    fields.title = title;
    fields.wordsAdded = added;
    fields.wordsRemoved = removed;
    fields.version = std::move(version);
    return ProjectHistoryEntry(fields);
}

// Parts are filled only for a rewritten edit, and they assume that both texts begin with "Дождь ".
// section(u' ', 1) is what follows the first space, so "Дождь стих" and "Дождь кончился" give one
// shared part, "стих" removed and "кончился" added. With another first word the parts would no
// longer match the texts.
ManuscriptEdit edit(const QString &blockId, ManuscriptEditKind kind, const QString &before,
                    const QString &after, int added = 0, int removed = 0)
{
    ManuscriptEdit::Fields fields;
    fields.documentId = QStringLiteral("c1");
    fields.blockId = blockId;
    fields.kind = kind;
    fields.beforeText = before;
    fields.afterText = after;
    fields.wordsAdded = added;
    fields.wordsRemoved = removed;
    if (kind == ManuscriptEditKind::rewritten) {
        fields.parts = {LiteraryDiffPart(QStringLiteral("Дождь "), LiteraryDiffKind::unchanged),
                        LiteraryDiffPart(before.section(u' ', 1), LiteraryDiffKind::removed),
                        LiteraryDiffPart(after.section(u' ', 1), LiteraryDiffKind::added)};
    }
    return ManuscriptEdit(fields);
}

// Without edits of its own the group holds one added paragraph of two words, which the word totals
// expected below rely on.
ManuscriptEditGroup group(const QString &blockId, QList<ManuscriptEdit> edits = {})
{
    if (edits.isEmpty())
        edits = {edit(blockId, ManuscriptEditKind::added, {}, QStringLiteral("Новый абзац."), 2)};
    return ManuscriptEditGroup(QStringLiteral("c1"), edits, {}, {});
}

// Block ids are made from the chapter and an index, so setOf("c1", 3, …) has groups on c1-b0,
// c1-b1 and c1-b2. `changed` and `blocks` are passed on as given and need not agree with the
// number of groups, which lets a test choose the share freely.
ManuscriptEditSet setOf(const QString &chapterId, int groups, int changed, int blocks)
{
    QList<ManuscriptEditGroup> list;
    for (int i = 0; i < groups; ++i)
        list.append(group(chapterId + QStringLiteral("-b") + QString::number(i)));
    return ManuscriptEditSet(chapterId, QStringLiteral("Глава ") + chapterId, list, changed, blocks);
}

// Dismisses the open sheet that holds `key` (one closed before may still be on its way out).
bool dismissSheetWith(QWidget *window, const QString &key)
{
    // Goes on to the next match when closeMorvaneSheet reports false, so a leftover of an earlier
    // sheet does not end the search.
    for (QWidget *inside : window->findChildren<QWidget *>(key)) {
        if (closeMorvaneSheet(inside))
            return true;
    }
    return false;
}

// Picks labels by object name alone and keeps the order findChildren gives them in.
QStringList visibleTexts(QWidget *root, const QString &key)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>(key))
        texts.append(label->text());
    return texts;
}

} // namespace

// Each test builds a panel or opens a sheet over a fresh window, finds the parts by object name,
// presses them and checks the callback or the future that follows. Sheets answer asynchronously,
// so a result is read only after settle() has waited for it. A closed sheet may remain among the
// window's children for a while, and the lookups here have to allow for that.
class TestHistoryViews : public QObject
{
    Q_OBJECT

private:
    // Parent of the panels and sheets in the tests. A panel made on the stack is destroyed at the
    // end of its test, before cleanup() runs, and so leaves the window's children before the
    // window goes.
    std::unique_ptr<QWidget> m_window;

    // Skips hidden sheets, because one that was just closed can still be found by name next to the
    // new one. Null when no sheet is open.
    QWidget *openSheet() const
    {
        for (QWidget *found : m_window->findChildren<QWidget *>("version-changes-dialog")) {
            if (!found->isHidden())
                return found;
        }
        return nullptr;
    }

    // Opens the sheet over m_window with the same page number, 4, for each chapter asked about.
    // The returned controller tells whether the sheet is closed and holds the future with the
    // choice; callers that only look at the sheet drop it.
    VersionChangesSheetController showSheet(const QList<ManuscriptEditSet> &sets,
                                            bool restorable = true)
    {
        VersionChangesSheetInputs inputs;
        inputs.title = QStringLiteral("Изменения · Черновик");
        inputs.subtitle = QStringLiteral("Сегодня, 10:00 · по сравнению с предыдущей версией");
        inputs.sets = sets;
        inputs.pageOf = [](const QString &) { return std::optional(4); };
        inputs.restorable = restorable;
        return showVersionChangesSheet(m_window.get(), {360, 8, 8}, inputs);
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        m_window->show();
        // Showing is asynchronous; waiting here gives the tests a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Also takes down sheets that a test has left open, such as those of the wholesale rows.
    void cleanup() { m_window.reset(); }

    // Today and yesterday are calendar days of the author's time zone: the day after the clock
    // moved forward is 23 hours long, and the evening two days before is not "yesterday".
    void historyMoments_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        const QDateTime noon(QDate(2026, 6, 10), QTime(12, 0), kBerlin);
        QTest::newRow("today") << noon << QDateTime(QDate(2026, 6, 10), QTime(0, 5), kBerlin)
                               << "Сегодня, 00:05";
        QTest::newRow("yesterday late") << noon << QDateTime(QDate(2026, 6, 9), QTime(23, 50), kBerlin)
                                        << "Вчера, 23:50";
        // The moment lies in the previous year, and the text still shows no year.
        QTest::newRow("earlier, no year")
            << noon << QDateTime(QDate(2025, 3, 5), QTime(9, 7), kBerlin) << "5 марта, 09:07";
        // 29 March 2026: clocks go from 02:00 to 03:00 in Berlin.
        const QDateTime afterChange(QDate(2026, 3, 30), QTime(0, 30), kBerlin);
        QTest::newRow("yesterday was 23 hours long")
            << afterChange << QDateTime(QDate(2026, 3, 29), QTime(0, 10), kBerlin)
            << "Вчера, 00:10";
        // From 23:30 on the 28th to 00:30 on the 30th exactly 24 hours pass, as one clock hour is
        // missing. Taking 24 hours off "now" would land on the 28th and call it yesterday; only
        // calendar days give the right answer.
        QTest::newRow("two days before is not yesterday")
            << afterChange << QDateTime(QDate(2026, 3, 28), QTime(23, 30), kBerlin)
            << "28 марта, 23:30";
        // 25 October 2026: clocks go back, the day is 25 hours long.
        const QDateTime longDay(QDate(2026, 10, 25), QTime(23, 30), kBerlin);
        // Exactly 24 hours lie between these two clock times on one date, so an age of 24 hours
        // does not by itself mean yesterday.
        QTest::newRow("the whole long day is today")
            << longDay << QDateTime(QDate(2026, 10, 25), QTime(0, 30), kBerlin)
            << "Сегодня, 00:30";
        QTest::newRow("the evening before the long day")
            << longDay << QDateTime(QDate(2026, 10, 24), QTime(22, 45), kBerlin)
            << "Вчера, 22:45";
        // 22:30 UTC on the 9th is 00:30 on the 10th in Berlin, which has a two-hour offset in
        // June, so both the day and the hour change.
        QTest::newRow("shown in the author's zone, not UTC")
            << noon << QDateTime(QDate(2026, 6, 9), QTime(22, 30), QTimeZone::utc())
            << "Сегодня, 00:30";
    }
    void historyMoments()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        // The moment loses its own zone on the way into UtcTime, so `now` is the argument that
        // brings the author's zone.
        QCOMPARE(formatHistoryMoment(UtcTime::fromDateTime(moment), now), text);
    }

    // Tiles show the version's name before the snapshot's title, and a chip only for a count
    // above zero, the removed one with a real minus sign.
    void tilesAndTheirChips()
    {
        int opened = 0;
        std::optional<ProjectHistoryEntry> chosen;
        VersionsPanelInputs inputs;
        inputs.entries = {entry("e1", "Автосохранение", 21, 12, QStringLiteral("Черновик")),
                          entry("e2", "Фиксация", 0, 0)};
        inputs.nowSubtitle = QStringLiteral("Сохранено · без изменений");
        inputs.now = QDateTime(QDate(2026, 6, 10), QTime(12, 0), kBerlin);
        // The callback gets the entry of the tile pressed, or nullopt for the row that stands for
        // the current text.
        inputs.open = [&](const std::optional<ProjectHistoryEntry> &e) {
            ++opened;
            chosen = e;
        };
        VersionsPanel panel(inputs, m_window.get());
        panel.resize(380, 700);
        panel.show();

        QWidget *first = panel.findChild<QWidget *>("versions-tile-e1");
        QVERIFY(first);
        // The numbers are chosen for the Russian plural: 21 takes the singular "слово", 12 takes
        // "слов".
        QCOMPARE(first->findChild<QLabel *>("versions-chip-added")->text(), QStringLiteral("+21"));
        QCOMPARE(first->findChild<QLabel *>("versions-chip-added")->toolTip(),
                 QStringLiteral("Добавлено 21 слово"));
        QCOMPARE(first->findChild<QLabel *>("versions-chip-removed")->text(),
                 QStringLiteral("\u221212"));
        QCOMPARE(first->findChild<QLabel *>("versions-chip-removed")->toolTip(),
                 QStringLiteral("Удалено 12 слов"));
        auto *button = first->findChild<QAbstractButton *>("versions-open-e1");
        QCOMPARE(button->accessibleName(),
                 QStringLiteral("Черновик. 5 марта, 09:07. Посмотреть изменения"));

        QWidget *second = panel.findChild<QWidget *>("versions-tile-e2");
        QVERIFY(second);
        QVERIFY(!second->findChild<QLabel *>("versions-chip-added"));
        QVERIFY(!second->findChild<QLabel *>("versions-chip-removed"));

        // A title too long for one line gets the tile's second line, not a clipped one.
        inputs.entries.append(entry("e3", QStringLiteral("Сцена на вокзале переписана заново, с новым "
                                                         "финалом и письмом в кармане")));
        panel.setInputs(inputs);
        // Lets pending layout work run, so the heights measured below are the final ones.
        QApplication::processEvents();
        const auto titleHeight = [&](const QString &id) {
            QWidget *tile = panel.findChild<QWidget *>("versions-tile-" + id);
            return tile->findChild<QWidget *>("version-title")->height();
        };
        // The title of e3 must be two lines high, with one pixel left for rounding: if a single
        // line is 20 pixels, 39 is enough.
        QVERIFY(titleHeight("e3") >= 2 * titleHeight("e2") - 1);
        QVERIFY(panel.findChild<QWidget *>("versions-tile-e3")->height()
                > panel.findChild<QWidget *>("versions-tile-e2")->height());
        // Looked up again because setInputs may have replaced the tiles, and the pointer from
        // before it must not be used.
        second = panel.findChild<QWidget *>("versions-tile-e2");

        second->findChild<QAbstractButton *>("versions-open-e2")->click();
        QCOMPARE(chosen, std::optional(inputs.entries.at(1)));
        // This second press has to raise the count to two and also clear the entry chosen by the
        // first.
        panel.findChild<QAbstractButton *>("versions-open-now")->click();
        QCOMPARE(opened, 2);
        QCOMPARE(chosen, std::nullopt);
    }

    // The panel's states: an empty history invites a first version; an error wins over entries
    // loaded before; the first load shows a spinner, a reload keeps the list.
    void panelStates()
    {
        int retried = 0;
        int saved = 0;
        VersionsPanelInputs inputs;
        inputs.saveVersion = [&] { ++saved; };
        inputs.retry = [&] { ++retried; };
        VersionsPanel panel(inputs, m_window.get());
        panel.resize(380, 700);
        panel.show();
        // The row for the current text is there even when there are no earlier versions.
        QVERIFY(panel.findChild<QWidget *>("versions-now"));
        QCOMPARE(visibleTexts(&panel, "versions-empty-caption"),
                 QStringList{"ПРЕДЫДУЩИХ ВЕРСИЙ ПОКА НЕТ"});
        QVERIFY(panel.findChild<QLabel *>("versions-empty-text"));
        auto *save = panel.findChild<QPushButton *>("versions-save");
        QCOMPARE(save->text(), QStringLiteral("Запомнить версию"));
        QCOMPARE(save->height(), 34);
        save->click();
        QCOMPARE(saved, 1);

        inputs.entries = {entry("e1", "Снимок")};
        // The entry and the error are set together on purpose: the tile must give way to the error
        // with its retry button.
        inputs.error = QStringLiteral("Историю не удалось прочитать");
        panel.setInputs(inputs);
        QVERIFY(panel.findChild<QWidget *>("versions-panel-error"));
        QVERIFY(!panel.findChild<QWidget *>("versions-tile-e1"));
        panel.findChild<QPushButton *>("versions-panel-retry")->click();
        QCOMPARE(retried, 1);

        inputs.error.reset();
        inputs.entries.clear();
        // Loading without entries is the first load. Below, the flag stays set and only an entry
        // is added, which is the reload case: the spinner goes and the tile shows.
        inputs.loading = true;
        panel.setInputs(inputs);
        QVERIFY(panel.findChild<QWidget *>("versions-panel-loading"));
        inputs.entries = {entry("e1", "Снимок")};
        panel.setInputs(inputs);
        QVERIFY(!panel.findChild<QWidget *>("versions-panel-loading"));
        QVERIFY(panel.findChild<QWidget *>("versions-tile-e1"));
    }

    // An author saves a version in the middle of writing and types on: the click on the
    // panel's button must not take the keyboard from the text, so that closing the sheet gives
    // it back there and not to the button (where the next words were lost, and a space opened
    // the sheet again).
    void savingAVersionLeavesTheKeyboardWithTheText()
    {
        // QApplication::focusWidget() reports a widget only in the active window, so the
        // comparisons below need this one active.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto *manuscript = new QLineEdit(m_window.get());
        manuscript->show();
        manuscript->setFocus();
        // Filled by the callback when the button is pressed, and therefore declared ahead of the
        // lambda that captures it by reference.
        QFuture<std::optional<SavedVersion>> saved;
        VersionsPanelInputs inputs;
        inputs.saveVersion = [&] { saved = showSaveVersionDialog(m_window.get()); };
        auto *panel = new VersionsPanel(inputs, m_window.get());
        panel->setGeometry(800, 0, 380, 700);
        panel->show();
        QTRY_COMPARE(QApplication::focusWidget(), manuscript);
        auto *button = panel->findChild<QPushButton *>("versions-save");
        // A real mouse press and release, since click() would bypass the way a mouse press moves
        // the keyboard focus, which is the point of this test.
        QTest::mouseClick(button, Qt::LeftButton);
        auto *sheet = m_window->findChild<QWidget *>("save-version-dialog");
        QVERIFY(sheet);
        sheet->findChild<QLineEdit *>("version-name")->setText(QStringLiteral("Середина"));
        sheet->findChild<QPushButton *>("confirm-save-version")->click();
        QVERIFY(settle(saved));
        // Focus may come back only after the sheet is gone, so the check retries for a while.
        QTRY_COMPARE(QApplication::focusWidget(), manuscript);
    }

    // A long history builds only the tiles near the visible part, and the ones further down
    // once the list is scrolled there.
    void longHistoryBuildsTilesLazily()
    {
        VersionsPanelInputs inputs;
        for (int i = 0; i < 5000; ++i)
            inputs.entries.append(entry(QStringLiteral("e%1").arg(i), QStringLiteral("Снимок %1").arg(i)));
        VersionsPanel panel(inputs, m_window.get());
        panel.resize(380, 700);
        panel.show();
        // Counts by the prefix of the object name, as each tile's full name ends in its entry's
        // id.
        const auto tiles = [&] {
            int n = 0;
            for (QWidget *child : panel.findChildren<QWidget *>()) {
                if (child->objectName().startsWith(u"versions-tile-"))
                    ++n;
            }
            return n;
        };
        // The bounds are loose because the exact number depends on tile heights: more than 5 shows
        // that the 700-pixel panel is filled, fewer than 40 that the 5000 entries are not all
        // built.
        QVERIFY(tiles() > 5);
        QVERIFY(tiles() < 40);
        QVERIFY(!panel.findChild<QWidget *>("versions-tile-e4999"));
        auto *list = panel.findChild<QAbstractScrollArea *>("versions-panel-list");
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // No events are processed after the scroll, so the tiles at the end must be built as the
        // scroll bar moves.
        QVERIFY(panel.findChild<QWidget *>("versions-tile-e4999"));
        // Tiles left behind are dropped as well; otherwise the number of widgets would grow with
        // each scroll.
        QVERIFY(!panel.findChild<QWidget *>("versions-tile-e0"));
        QVERIFY(tiles() < 40);
    }

    // Eight blocks or more with more than 40 % of them changed read better whole.
    void wholesaleOrPerGroup_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("wholesale");
        // The rows sit on both limits: 5 of 10 is 50 %, 4 of 10 is exactly 40 % and not above it,
        // 7 blocks are too few even when all have changed, and 4 of 8 is the smallest chapter at
        // 50 %.
        QTest::newRow("10 blocks, 5 changed") << 5 << 10 << true;
        QTest::newRow("10 blocks, 4 changed") << 4 << 10 << false;
        QTest::newRow("7 blocks, all changed") << 7 << 7 << false;
        QTest::newRow("8 blocks, 4 changed") << 4 << 8 << true;
    }
    void wholesaleOrPerGroup()
    {
        QFETCH(int, changed);
        QFETCH(int, blocks);
        QFETCH(bool, wholesale);
        showSheet({setOf("c1", 3, changed, blocks)});
        QWidget *sheet = openSheet();
        QVERIFY(sheet);
        // The two forms exclude each other: either the one wholesale card or the cards of the
        // groups, of which the first and the last are checked.
        QCOMPARE(bool(sheet->findChild<QWidget *>("versions-wholesale-c1")), wholesale);
        QCOMPARE(bool(sheet->findChild<QWidget *>("versions-edit-c1-b0")), !wholesale);
        QCOMPARE(bool(sheet->findChild<QWidget *>("versions-edit-c1-b2")), !wholesale);
        if (wholesale) {
            // The percentage comes from the same wording function, so this checks the sentence and
            // where the number goes, not how it is rounded.
            QCOMPARE(sheet->findChild<QLabel *>("versions-wholesale-text")->text(),
                     QStringLiteral("Изменено %1% абзацев. Разбирать их по одному дольше, чем "
                                    "прочитать заново.")
                         .arg(history_wording::changedPercent(changed, blocks)));
        }
    }

    // The whole text goes back only from a version: the first chapter's, however many the
    // version changed.
    void restoreTakesTheFirstChapter_data()
    {
        QTest::addColumn<int>("sets");
        QTest::addColumn<bool>("restorable");
        QTest::addColumn<bool>("enabled");
        // The button needs both a version to go back to and at least one chapter; each disabled
        // row lacks one of the two.
        QTest::newRow("no chapter") << 0 << true << false;
        QTest::newRow("one chapter") << 1 << true << true;
        QTest::newRow("two chapters") << 2 << true << true;
        QTest::newRow("the current text") << 1 << false << false;
    }
    void restoreTakesTheFirstChapter()
    {
        QFETCH(int, sets);
        QFETCH(bool, restorable);
        QFETCH(bool, enabled);
        QList<ManuscriptEditSet> list;
        for (int i = 0; i < sets; ++i)
            list.append(setOf(QStringLiteral("c%1").arg(i + 1), 1, 1, 3));
        VersionChangesSheetController controller = showSheet(list, restorable);
        auto *restore = openSheet()->findChild<QPushButton *>("restore-document-from-version");
        QCOMPARE(restore->isEnabled(), enabled);
        // click() does nothing on a disabled button, so one call serves all rows, and the sheet
        // must be closed exactly when the button was enabled.
        restore->click();
        QCOMPARE(controller.isClosed(), enabled);
        // The sheet is still open in these rows; closing it by its own button ends the future with
        // no choice.
        if (!enabled) {
            openSheet()->findChild<QPushButton *>("close-version-changes")->click();
            QVERIFY(settle(controller.result()));
            QCOMPARE(controller.result().result(), std::nullopt);
            return;
        }
        QVERIFY(settle(controller.result()));
        // Kept in a local variable because std::get_if returns a pointer into it.
        const std::optional<VersionChangesResult> result = controller.result().result();
        const auto *restored = std::get_if<RestoreDocumentResult>(&*result);
        QVERIFY(restored);
        // With two chapters the set of c1 comes back and c2 plays no part.
        QCOMPARE(restored->set, list.constFirst());
    }

    // The sheet takes the keyboard when it opens, and Escape closes it without a choice.
    void escapeClosesTheChangesSheet()
    {
        VersionChangesSheetController controller = showSheet({ setOf("c1", 1, 1, 3) }, true);
        QWidget *sheet = openSheet();
        // The window's own keyboard widget: the window need not be active here.
        QTRY_VERIFY(sheet->isAncestorOf(sheet->window()->focusWidget()));
        // The key goes to whichever widget inside the sheet holds the focus, so Escape has to
        // reach the sheet from there.
        QTest::keyClick(sheet->window()->focusWidget(), Qt::Key_Escape);
        QVERIFY(controller.isClosed());
        QVERIFY(settle(controller.result()));
        QCOMPARE(controller.result().result(), std::nullopt);
    }

    // The sheet's summary and each card's actions close it with the card's group.
    void changesSheetSummaryAndCardActions()
    {
        // Two groups in c1 and one in c2, each adding two words, make the "3", the "2 текстах" and
        // the "6 слов" below. With 2 and 1 changed blocks out of 20 both chapters stay far below
        // the wholesale limit and show separate cards.
        const ManuscriptEditSet first = setOf("c1", 2, 2, 20);
        const ManuscriptEditSet second = setOf("c2", 1, 1, 20);
        VersionChangesSheetController reveal = showSheet({first, second});
        QWidget *sheet = openSheet();
        QCOMPARE(sheet->findChild<QWidget *>("morvane-modeless-sheet-surface")->parentWidget(), sheet);
        const QStringList summary = [&] {
            QStringList texts;
            for (QLabel *label : sheet->findChild<QWidget *>("version-changes-summary")
                                     ->findChildren<QLabel *>())
                texts.append(label->text());
            return texts;
        }();
        // Exactly two labels are expected: nothing was removed, so there is no line about removed
        // words.
        QCOMPARE(summary, (QStringList{"3 изменённых фрагмента в 2 текстах",
                                       "Добавлено 6 слов"}));
        sheet->findChild<QPushButton *>("versions-reveal-c2-b0")->click();
        QVERIFY(settle(reveal.result()));
        const std::optional<VersionChangesResult> revealed = reveal.result().result();
        const auto *shown = std::get_if<RevealChangeResult>(&*revealed);
        QVERIFY(shown);
        QCOMPARE(shown->chapterId, QStringLiteral("c2"));
        // The result carries the group itself and its chapter, so the caller can find the place
        // without looking at the sheet again.
        QCOMPARE(shown->group, second.groups().constFirst());

        // The sheet before this one was closed by its card's button. From the new one the second
        // card is pressed, so a result that took the first group would fail.
        VersionChangesSheetController revert = showSheet({first});
        openSheet()->findChild<QPushButton *>("versions-revert-c1-b1")->click();
        QVERIFY(settle(revert.result()));
        const std::optional<VersionChangesResult> chosen = revert.result().result();
        const auto *reverted = std::get_if<RevertChangeResult>(&*chosen);
        QVERIFY(reverted);
        QCOMPARE(reverted->group, first.groups().at(1));

        // A set can name a chapter and still hold no groups; the sheet then shows the empty notice
        // and leaves the summary out.
        showSheet({ManuscriptEditSet("c1", "Глава", {}, 0, 5)});
        QVERIFY(openSheet()->findChild<QLabel *>("version-changes-empty"));
        QVERIFY(!openSheet()->findChild<QWidget *>("version-changes-summary"));
    }

    // A rewritten group of two blocks: its context, then "Было" and "Стало" for each block; the
    // book's text is shown as text, never read as markup.
    void groupCard()
    {
        const ManuscriptEditGroup rewritten(
            QStringLiteral("c1"),
            {edit("b1", ManuscriptEditKind::rewritten, "Дождь <b>шёл</b>", "Дождь лил", 1, 1),
             edit("b2", ManuscriptEditKind::rewritten, "Дождь стих", "Дождь кончился", 1, 1)},
            {ManuscriptEditContext(QStringLiteral("Было темно."), false, false)},
            {ManuscriptEditContext(QStringLiteral("Утро"), false, true)});
        // The title is only white space, so the address must fall back to "Без названия" before
        // the page number. The two empty arguments leave the card without callbacks.
        EditGroupCard card(rewritten, QStringLiteral("  "), 12, {}, {});
        // The card is named after the block of its first edit.
        QCOMPARE(card.objectName(), QStringLiteral("versions-edit-b1"));
        QCOMPARE(card.findChild<QLabel *>("versions-edit-caption")->text(),
                 QStringLiteral("ИЗМЕНЁН ТЕКСТ"));
        QCOMPARE(card.findChild<QLabel *>("versions-edit-address")->text(),
                 QStringLiteral("Без названия · стр. 12"));
        // The delta adds up the whole group: each of the two edits has one word added and one
        // removed.
        QCOMPARE(card.findChild<QLabel *>("versions-edit-delta")->text(),
                 QStringLiteral("+2  \u22122"));
        // findChildren goes through the children in the order they were added, so this list shows
        // how the card was put together. The last part of the name is enough: "versions-line-old"
        // becomes "old".
        QStringList order;
        for (QObject *child : card.findChildren<QWidget *>()) {
            const QString key = child->objectName();
            if (key == u"versions-context" || key == u"versions-line-old"
                || key == u"versions-line-new")
                order.append(key.section(u'-', -1));
        }
        QCOMPARE(order, (QStringList{"context", "old", "new", "old", "new", "context"}));
        const QString oldSide = card.findChild<QWidget *>("versions-line-old")
                                    ->findChild<MorvaneWrappedText *>("versions-line-text")
                                    ->html();
        // The tags in the old text must reach the HTML in escaped form; a raw <b> would make the
        // word bold and hide what the author typed.
        QVERIFY(oldSide.contains(QStringLiteral("&lt;b&gt;")));
        QVERIFY(!oldSide.contains(QStringLiteral("<b>")));

        // A side with no words is left out, and with none on either side the text is empty. In the
        // same way an address without a page is the title alone.
        QCOMPARE(EditGroupCard::wordDelta(3, 0), QStringLiteral("+3"));
        QCOMPARE(EditGroupCard::wordDelta(0, 0), QString());
        QCOMPARE(EditGroupCard::address(QStringLiteral("Глава 1"), std::nullopt),
                 QStringLiteral("Глава 1"));
    }

    // A paragraph holding a word longer than a line (a link, a run of letters): "Было", "Стало"
    // and the context break it where the line ends and stay inside the sheet, every word of them
    // shown, the removed one past the long word too.
    void aWordLongerThanALineStaysInsideTheSheet()
    {
        // 179 characters without a space, far wider than the sheet of 420 pixels, so wrapping at
        // spaces alone cannot make it fit.
        const QString word = QStringLiteral("https://example.ru/") + QString(160, QChar(u'ы'));
        ManuscriptEdit::Fields fields;
        fields.documentId = QStringLiteral("c1");
        fields.blockId = QStringLiteral("b1");
        fields.kind = ManuscriptEditKind::rewritten;
        fields.beforeText = QStringLiteral("Он сказал ") + word + QStringLiteral(" и ушёл прочь");
        fields.afterText = QStringLiteral("Он прошептал ") + word + QStringLiteral(" и ушёл");
        fields.wordsAdded = 1;
        fields.wordsRemoved = 2;
        // Unchanged and removed parts together give beforeText, unchanged and added ones give
        // afterText. "прочь" comes after the long word, so the old side is complete only if the
        // text past the break is shown too.
        fields.parts = { LiteraryDiffPart(QStringLiteral("Он "), LiteraryDiffKind::unchanged),
            LiteraryDiffPart(QStringLiteral("сказал "), LiteraryDiffKind::removed),
            LiteraryDiffPart(QStringLiteral("прошептал "), LiteraryDiffKind::added),
            LiteraryDiffPart(word + QStringLiteral(" и ушёл"), LiteraryDiffKind::unchanged),
            LiteraryDiffPart(QStringLiteral(" прочь"), LiteraryDiffKind::removed) };
        const ManuscriptEditGroup rewritten(QStringLiteral("c1"), { ManuscriptEdit(fields) },
            { ManuscriptEditContext(QStringLiteral("Сначала ") + word, false, false) },
            { ManuscriptEditContext(word + QStringLiteral(" потом"), false, true) });

        constexpr int kSheet = 420;
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        column->setContentsMargins(0, 0, 0, 0);
        auto *card = new EditGroupCard(rewritten, QStringLiteral("Глава"), 3, {}, {});
        column->addWidget(card);
        // Checked before the resize, because the layout would not let the window become narrower
        // than its minimum, and the width of 420 asked for below would not hold.
        QVERIFY(sheet.minimumSizeHint().width() <= kSheet);
        sheet.resize(kSheet, 1600);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.width(), kSheet);

        QList<QWidget *> texts
            = card->findChildren<QWidget *>(QStringLiteral("versions-line-text"));
        texts += card->findChildren<QWidget *>(QStringLiteral("versions-context"));
        // The old line, the new line and one context on each side; a different number would mean
        // that some text escapes the checks below.
        QCOMPARE(texts.size(), 4);
        const int line = QFontMetrics(texts.constFirst()->font()).height();
        for (QWidget *text : std::as_const(texts)) {
            QVERIFY2(text->minimumSizeHint().width() <= kSheet,
                qPrintable(QString::number(text->minimumSizeHint().width())));
            QVERIFY2(text->sizeHint().width() <= kSheet,
                qPrintable(QString::number(text->sizeHint().width())));
            // The position is mapped through the nested widgets into the sheet's own coordinates,
            // so the margins of the card count as well.
            const QRect onSheet(text->mapTo(&sheet, QPoint()), text->size());
            QVERIFY2(sheet.rect().contains(onSheet),
                qPrintable(QStringLiteral("%1 %2").arg(
                    text->objectName(), QString::number(onSheet.right()))));
            // Broken over lines, each of them shown.
            QVERIFY(text->height() >= text->heightForWidth(text->width()));
            QVERIFY(text->heightForWidth(text->width()) > 2 * line);
        }
        const auto *oldSide = card->findChild<QWidget *>("versions-line-old")
                                  ->findChild<MorvaneWrappedText *>("versions-line-text");
        QVERIFY(oldSide);
        QVERIFY(oldSide->plainText().endsWith(QStringLiteral("и ушёл прочь")));
    }

    // The notice counts the edits inside the group, two here, and not the group as one. Confirming
    // ends the future with true, dismissing the sheet with false.
    void revertConfirmation()
    {
        const ManuscriptEditGroup removedTwo(
            QStringLiteral("c1"),
            {edit("b1", ManuscriptEditKind::removed, "А", {}), edit("b2", ManuscriptEditKind::removed, "Б", {})},
            {}, {});
        QFuture<bool> answer = showRevertChangeConfirmation(m_window.get(), removedTwo);
        auto *sheet = m_window->findChild<QWidget *>("revert-change-confirmation");
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>("revert-change-confirmation-notice-text")->text(),
                 QStringLiteral("2 удалённых фрагмента снова появятся в тексте."));
        sheet->findChild<QPushButton *>("confirm-revert-change")->click();
        QVERIFY(settle(answer));
        QVERIFY(answer.result());

        // Dismissed through its confirm button's name, which is found only in a sheet of this
        // kind.
        QFuture<bool> dismissed = showRevertChangeConfirmation(m_window.get(), group("b1"));
        QVERIFY(dismissSheetWith(m_window.get(), "confirm-revert-change"));
        QVERIFY(settle(dismissed));
        QVERIFY(!dismissed.result());
    }

    // A card of two removed paragraphs: the sheet counts two fragments, and its revert asks
    // about the same two.
    void oneCountForOneRevert()
    {
        const ManuscriptEditGroup removedTwo(QStringLiteral("c1"),
            {edit("b1", ManuscriptEditKind::removed, "А", {}),
                edit("b2", ManuscriptEditKind::removed, "Б", {})},
            {}, {});
        // One group with two edits and two changed blocks out of 20: the share of 10 % keeps the
        // separate card, and the summary must say two although there is one card.
        VersionChangesSheetController controller = showSheet(
            {ManuscriptEditSet(QStringLiteral("c1"), QStringLiteral("Глава"), {removedTwo}, 2, 20)});
        QWidget *sheet = openSheet();
        QCOMPARE(sheet->findChild<QWidget *>("version-changes-summary")
                     ->findChildren<QLabel *>()
                     .constFirst()
                     ->text(),
            QStringLiteral("2 изменённых фрагмента в 1 тексте"));
        // Both blocks share one card, and its buttons are named after the first of them, b1.
        sheet->findChild<QPushButton *>("versions-revert-b1")->click();
        QVERIFY(settle(controller.result()));
        const std::optional<VersionChangesResult> chosen = controller.result().result();
        const auto *reverted = std::get_if<RevertChangeResult>(&*chosen);
        QVERIFY(reverted);
        // The group passed on is the one the sheet gave back, so the second count is made from the
        // same data as the first.
        QFuture<bool> answer = showRevertChangeConfirmation(m_window.get(), reverted->group);
        auto *confirmation = m_window->findChild<QWidget *>("revert-change-confirmation");
        QCOMPARE(confirmation->findChild<QLabel *>("revert-change-confirmation-notice-text")->text(),
            QStringLiteral("2 удалённых фрагмента снова появятся в тексте."));
        QVERIFY(dismissSheetWith(m_window.get(), "confirm-revert-change"));
        QVERIFY(settle(answer));
    }

    // The chapter's title reaches the text as it is, markup and all; the share is of the words
    // the chapter now and the version do not share, whatever the share of blocks.
    void restoreConfirmation()
    {
        // One changed block out of one would be 100 %, while the two added words measured against
        // the 8 given here are the 25 % expected in the notice.
        const ManuscriptEditSet apart("c1", QStringLiteral("Глава"), { group("b1") }, 1, 1, 8);
        QCOMPARE(apart.wordsAdded(), 2);
        QFuture<bool> answer = showRestoreDocumentConfirmation(
            m_window.get(), QStringLiteral("<i>Глава</i>"), apart);
        auto *sheet = m_window->findChild<QWidget *>("restore-document-confirmation");
        QVERIFY(sheet);
        const QString description = sheet->findChild<QLabel *>("morvane-sheet-description")->text();
        // The title stands inside a rich text description, so its angle brackets must arrive
        // escaped.
        QVERIFY(description.contains(QStringLiteral("«&lt;i&gt;Глава&lt;/i&gt;»")));
        QCOMPARE(sheet->findChild<QLabel *>("restore-document-confirmation-notice-text")->text(),
            QStringLiteral("Изменено 25% текста. После восстановления можно будет вернуться "
                           "к нынешнему варианту через историю."));
        sheet->findChild<QPushButton *>("confirm-restore-document")->click();
        QVERIFY(settle(answer));
        QVERIFY(answer.result());

        // A chapter that could not be measured names no share.
        QTRY_VERIFY(!m_window->findChild<QWidget *>("restore-document-confirmation"));
        QFuture<bool> unmeasured = showRestoreDocumentConfirmation(
            m_window.get(), QStringLiteral("Глава"), std::nullopt);
        QCOMPARE(m_window->findChild<QLabel *>("restore-document-confirmation-notice-text")->text(),
            QStringLiteral("После восстановления можно будет вернуться к нынешнему варианту "
                           "через историю."));
        // The future is still open at this point; dismissing the sheet settles it before the test
        // ends.
        QVERIFY(dismissSheetWith(m_window.get(), "confirm-restore-document"));
        QVERIFY(settle(unmeasured));
    }

    // "Сохранить" waits for a name that is more than white space; both texts come back trimmed.
    void saveVersionSheet()
    {
        QFuture<std::optional<SavedVersion>> saved = showSaveVersionDialog(m_window.get());
        auto *sheet = m_window->findChild<QWidget *>("save-version-dialog");
        QVERIFY(sheet);
        auto *name = sheet->findChild<QLineEdit *>("version-name");
        auto *save = sheet->findChild<QPushButton *>("confirm-save-version");
        // The name field starts out empty, so saving is not possible yet.
        QVERIFY(!save->isEnabled());
        // The middle character is a no-break space, which must count as white space like the
        // ordinary ones around it.
        name->setText(QStringLiteral("  \u00A0 "));
        QVERIFY(!save->isEnabled());
        name->setText(QStringLiteral("  Черновик для редактора "));
        QVERIFY(save->isEnabled());
        sheet->findChild<QLineEdit *>("version-comment")->setText(QStringLiteral(" до вычитки "));
        save->click();
        QVERIFY(settle(saved));
        // Only the outer spaces go; those between the words of the name stay.
        QCOMPARE(saved.result(), std::optional(SavedVersion{"Черновик для редактора", "до вычитки"}));

        // Closing the sheet without saving still finishes the future, with no version in it, so a
        // caller that waits is not left hanging.
        QFuture<std::optional<SavedVersion>> cancelled = showSaveVersionDialog(m_window.get());
        QVERIFY(dismissSheetWith(m_window.get(), "version-name"));
        QVERIFY(settle(cancelled));
        QCOMPARE(cancelled.result(), std::nullopt);
    }
};

// The test class is declared in a .cpp file, so the generated moc code has to be included below,
// after the class, for its slots to be found.
MORVANE_TEST(TestHistoryViews)

#include "tst_history_views.moc"
