/*
 * Opens the card that explains a block's change over a shown window, and builds the
 * before-and-after fragment on its own without one. A card test makes a mark, passes it with the
 * button's words and the callbacks, and then looks the card's parts up by object name, so a part
 * that must be left out is checked as a failed lookup. The callbacks write to a log, which proves
 * that a button ran the right one and ran it once.
 */
#include "features/workspace/presentation/block_change_card.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// A shown host for the card. The lookups start from its widget, so they find the card only while
// it belongs to that widget's object tree.
struct Window
{
    Window()
    {
        widget.resize(900, 700);
        widget.show();
        // The answer is kept only to satisfy a nodiscard result; a window that is never exposed
        // shows up in the checks that follow.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&widget);
    }
    // Gives null when no descendant has both this name and the type T, which is how the tests
    // prove that a part is absent.
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return widget.findChild<T *>(key);
    }
    QWidget widget;
};

MorvaneBlock paragraph(const QString &text)
{
    return MorvaneBlock::plain(QStringLiteral("b"), MorvaneBlockType::paragraph, text);
}

} // namespace

class TestBlockChangeCard : public QObject
{
    Q_OBJECT

private slots:
    // Only the restore callback is given, so the card offers that button and no revert. The mark
    // carries no earlier text for the block itself, hence no fragment and no note either.
    void deletedMarkShowsTheRemovedTextsAndRestores()
    {
        Window window;
        QStringList log;
        const BlockChangeMark mark(std::nullopt, WorkingChangeKind::deleted, std::nullopt,
            { { QStringLiteral("r2"), QString() } }, { { QStringLiteral("r1"), QStringLiteral("Был абзац.") } });
        QFuture<QVariant> closed = showBlockChangeCard(&window.widget, window.widget.mapToGlobal(QPoint(300, 200)),
            { mark, paragraph(QStringLiteral("Текст")), QStringLiteral("Вернуть абзац"), {},
                [&] { log << QStringLiteral("restore"); } });
        QWidget *card = window.find(QStringLiteral("block-change-card"));
        QVERIFY(card);
        QCOMPARE(card->width(), 380);
        QCOMPARE(window.find<QLabel>(QStringLiteral("block-change-title"))->text(),
            QStringLiteral("Здесь удалён текст"));
        // The second list of the mark comes before the first: "r1" gives its words, then a blank
        // line, then "r2", whose empty text is shown as a placeholder instead of vanishing.
        QCOMPARE(window.find(QStringLiteral("block-change-removed"))->property("plainText").toString(),
            QStringLiteral("Был абзац.\n\n«пустой абзац»"));
        QVERIFY(!window.find(QStringLiteral("block-change-fragment")));
        QVERIFY(!window.find(QStringLiteral("block-change-note")));
        QVERIFY(!window.find(QStringLiteral("block-change-revert")));
        QTest::mouseClick(window.find(QStringLiteral("block-change-restore-removed")), Qt::LeftButton);
        QCOMPARE(log, QStringList { QStringLiteral("restore") });
        // The future ends when the card has closed, which may take further turns of the event loop
        // after the click.
        QTRY_VERIFY(closed.isFinished());
    }

    // An empty note or label in a row means that the card has no such part. An empty "before"
    // means that the earlier state is unknown, as in the second row, where a note takes the place
    // of the fragment.
    void middleSectionByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("label");
        QTest::newRow("added") << int(WorkingChangeKind::added) << QString()
                               << QStringLiteral("Новый текст")
                               << QStringLiteral("Этого абзаца не было в прошлой фиксации.") << QString();
        QTest::newRow("modified, before unknown")
            << int(WorkingChangeKind::modified) << QString()
            << QStringLiteral("Изменено с прошлой фиксации")
            << QStringLiteral("Прошлое состояние станет доступно после ближайшего автосохранения.")
            << QString();
        QTest::newRow("modified, before known")
            << int(WorkingChangeKind::modified) << QStringLiteral("Тихий сад")
            << QStringLiteral("Изменено с прошлой фиксации") << QString() << QStringLiteral("ДОБАВЛЕНО");
    }
    void middleSectionByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, before);
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(QString, label);
        Window window;
        QStringList log;
        // A string column cannot hold a missing value, so an empty string is turned into nullopt
        // here; "Тихий сад" goes through as a known earlier text.
        const BlockChangeMark mark(std::nullopt, WorkingChangeKind(kind),
            before.isEmpty() ? std::nullopt : std::optional<QString>(before));
        // Here the revert callback is set and the restore one is empty, the reverse of the card
        // for a deleted text.
        showBlockChangeCard(&window.widget, window.widget.mapToGlobal(QPoint(300, 200)),
            { mark, paragraph(QStringLiteral("Тихий осенний сад")), QStringLiteral("Вернуть как было"),
                [&] { log << QStringLiteral("revert"); }, {} });
        QCOMPARE(window.find<QLabel>(QStringLiteral("block-change-title"))->text(), title);
        auto *noteLabel = window.find<QLabel>(QStringLiteral("block-change-note"));
        // A missing note passes only where the row expects none; for the added text the label is
        // there and has to contain the row's sentence.
        QCOMPARE(noteLabel ? noteLabel->text().contains(note) : note.isEmpty(), true);
        auto *fragmentLabel = window.find<QLabel>(QStringLiteral("block-change-label"));
        // A missing label is read as an empty string, so one comparison covers both the rows with
        // a fragment and those without.
        QCOMPARE(fragmentLabel ? fragmentLabel->text() : QString(), label);
        QVERIFY(!window.find(QStringLiteral("block-change-removed")));
        QVERIFY(!window.find(QStringLiteral("block-change-restore-removed")));
        auto *revert = window.find<QPushButton>(QStringLiteral("block-change-revert"));
        QCOMPARE(revert->text(), QStringLiteral("Вернуть как было"));
        QTest::mouseClick(revert, Qt::LeftButton);
        QCOMPARE(log, QStringList { QStringLiteral("revert") });
    }

    // The words are the same before and after and only the marks differ, so the fragment has to
    // compare the formatting of the runs and not just their text.
    void fragmentOfABoldWord()
    {
        // The three runs join into "Тихий сад ждал", exactly the earlier text; the bold mark on
        // the middle one is the whole change.
        const MorvaneBlock current(QStringLiteral("b"), MorvaneBlockType::paragraph,
            { MorvaneTextRun(QStringLiteral("Тихий ")),
                MorvaneTextRun(QStringLiteral("сад"), { QStringLiteral("bold") }),
                MorvaneTextRun(QStringLiteral(" ждал")) });
        BlockChangeFragment fragment(QStringLiteral("Тихий сад ждал"), current,
            QStringLiteral(R"({"content":[{"text":"Тихий сад ждал"}]})"));
        QCOMPARE(fragment.findChild<QLabel *>(QStringLiteral("block-change-label"))->text(),
            QStringLiteral("ИЗМЕНЕНО ОФОРМЛЕНИЕ"));
        QLabel *box = fragment.findChild<QLabel *>(QStringLiteral("block-change-before"));
        // Only the word whose marks changed is singled out, although the earlier content held the
        // sentence as one run.
        QCOMPARE(box->property("changed").toString(), QStringLiteral("сад"));
        QVERIFY(box->text().contains(QStringLiteral("#f3b9b9")));
    }
};

MORVANE_TEST(TestBlockChangeCard)
#include "tst_block_change_card.moc"
