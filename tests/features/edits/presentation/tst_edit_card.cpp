// The card of a pending correction and its diff lines: what each kind of proposal shows, and what
// the author's choice (or none) gives back.
#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_elided_label.h"
#include "features/edits/presentation/edit_card.h"
#include "features/edits/presentation/edit_diff_view.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Fixes the id, chapter and time, so cases differ only in kind, texts and reason. The default
// reason is not blank, so a card built with it has a reason line to show.
BookEdit proposal(BookEditKind kind, const QString &snippet, const QString &replacement,
                  const QString &reason = QStringLiteral("Так точнее."))
{
    return BookEdit("edit-1", "c1", kind, snippet, replacement, reason,
                    UtcTime::fromMicroseconds(1765633000000000));
}

// The diff's lines from top to bottom: key and text, the old (struck) text marked with "~".
QStringList linesOf(QWidget *view)
{
    // findChildren walks the widget tree in child order, not by position on screen, so the
    // expected lists depend on the diff creating its labels from top to bottom.
    QStringList lines;
    for (auto *label : view->findChildren<MorvaneElidedLabel *>()) {
        // The third dash-separated part of the object name is the key: "edit-diff-old-text" gives
        // "old", so a struck line reads "~old:Дождь шёл". Renaming a label changes what the rows
        // below must expect.
        QString line = label->objectName().section(u'-', 2, 2) + QLatin1Char(':') + label->text();
        if (label->objectName() == u"edit-diff-old-text")
            line.prepend(QLatin1Char('~'));
        lines.append(line);
    }
    return lines;
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so no card outlives
// the case that opened it.
class TestEditCard : public QObject
{
    Q_OBJECT

private:
    // Parent for the cards opened by showEditCard; resetting it deletes whatever child widgets are
    // left.
    std::unique_ptr<QWidget> m_window;

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_window->show();
        // Anchors are mapped to global coordinates and buttons are picked by isVisible, which is
        // true only while the parent window is shown too.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void diffLines_data()
    {
        // The enum travels as an int, which needs no metatype declaration, and is cast back when
        // the card is built.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("insert after the quoted passage")
            << int(BookEditKind::insert) << "Корректировка · Добавление"
            << QStringList{"context:Дождь шёл", "new:всю ночь"};
        QTest::newRow("replace: old struck, then new")
            << int(BookEditKind::replace) << "Корректировка · Замена"
            << QStringList{"~old:Дождь шёл", "new:всю ночь"};
        QTest::newRow("delete: only the old text")
            << int(BookEditKind::delete_) << "Корректировка · Удаление"
            << QStringList{"~old:Дождь шёл"};
        QTest::newRow("append: new chapter text")
            << int(BookEditKind::append) << "Корректировка · Новый текст"
            << QStringList{"context:Новый текст главы", "new:всю ночь"};
    }
    void diffLines()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        // All rows use the same two texts. So the delete row proves that a replacement is left
        // out, and the append row that a fixed caption stands where the quote would be.
        const BookEdit edit = proposal(BookEditKind(kind), "Дождь шёл", "всю ночь");
        EditCard card(edit);
        QCOMPARE(card.width(), EditCard::kWidth);
        QCOMPARE(card.findChild<QLabel *>("edit-card-title")->text(), title);
        QCOMPARE(linesOf(card.findChild<QWidget *>("edit-diff")), lines);
    }

    // Long texts are cut after six lines; the reason line is left out when there is none.
    void longTextsAndReason()
    {
        QString longText;
        for (int i = 0; i < 80; ++i)
            longText += QStringLiteral("Очень длинное предложение о дожде. ");
        // 80 repeats of 35 characters give 2800 on each side, far more than six lines can hold.
        EditCard withReason(proposal(BookEditKind::replace, longText, longText));
        withReason.show();
        // Whether the text is cut may be known only once the shown card has been laid out, so the
        // check is retried.
        QTRY_VERIFY(withReason.findChild<MorvaneElidedLabel *>("edit-diff-new-text")->isElided());
        QCOMPARE(withReason.findChild<QLabel *>("edit-card-reason")->text(), QStringLiteral("Так точнее."));
        // A reason of two spaces counts as none. The label must not exist at all; a hidden one
        // would still be found.
        EditCard without(proposal(BookEditKind::replace, "а", "б", "  "));
        QVERIFY(!without.findChild<QLabel *>("edit-card-reason"));
    }

    void outcomes()
    {
        const QPoint anchor = m_window->mapToGlobal(QPoint(200, 200));
        const BookEdit edit = proposal(BookEditKind::replace, "Дождь шёл", "Дождь лил");
        // The accept button is looked up with no wait in between, so showEditCard must have built
        // the card by the time it returns.
        QFuture<std::optional<EditCardOutcome>> accepted = showEditCard(m_window.get(), edit, anchor);
        m_window->findChild<QPushButton *>("edit-card-accept")->click();
        // result() blocks on an unfinished future, so the wait has to succeed before the value is
        // read.
        QVERIFY(settle(accepted));
        QCOMPARE(accepted.result(), std::optional(EditCardOutcome::accepted));

        QFuture<std::optional<EditCardOutcome>> rejected = showEditCard(m_window.get(), edit, anchor);
        QTRY_VERIFY(m_window->findChild<QPushButton *>("edit-card-reject"));
        // The accepted card may still be among the window's children, so all matches are visited
        // and only a visible button is clicked.
        for (auto *button : m_window->findChildren<QPushButton *>("edit-card-reject")) {
            if (button->isVisible())
                button->click();
        }
        QVERIFY(settle(rejected));
        QCOMPARE(rejected.result(), std::optional(EditCardOutcome::rejected));

        QFuture<std::optional<EditCardOutcome>> dismissed = showEditCard(m_window.get(), edit, anchor);
        // The card must still be waiting here; a future that finished by itself with no value
        // would otherwise pass the last comparison.
        QTRY_VERIFY(!dismissed.isFinished());
        for (auto *card : m_window->findChildren<QWidget *>("edit-card")) {
            if (card->isVisible())
                closeMorvaneCard(card);
        }
        QVERIFY(settle(dismissed));
        // Closing without a choice still finishes the future, with an empty optional as its
        // result.
        QCOMPARE(dismissed.result(), std::nullopt);
    }
};

MORVANE_TEST(TestEditCard)

#include "tst_edit_card.moc"
