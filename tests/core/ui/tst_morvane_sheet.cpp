// Sheets over a window: where the surface hangs, how tall it may grow, how it scrolls, and the
// value each way of closing it gives back.
#include "support/test_registry.h"

#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_sheet.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace morvane;

namespace {

// A form of `fields` text fields, each with its label.
QWidget *form(int fields)
{
    // Made without a parent; the caller passes it on to the sheet it builds.
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < fields; ++i) {
        auto *edit = new QLineEdit;
        // Names count from 1, so "field-1" is the topmost field; the tests find it by that name.
        edit->setObjectName(QStringLiteral("field-%1").arg(i + 1));
        layout->addWidget(new MorvaneSheetField(QStringLiteral("Поле %1").arg(i + 1), edit));
    }
    return body;
}

// Builds a new sheet without a parent. The tests call it from the builder they hand to
// showMorvaneSheet, which puts the sheet into the window.
QWidget *sheet(int fields, std::function<void()> onPrimary = {}, bool primaryEnabled = true)
{
    MorvaneSheetActions::Inputs inputs;
    inputs.primaryLabel = QStringLiteral("Сохранить");
    // The tests find the primary button by this key, as its object name.
    inputs.primaryKey = QStringLiteral("save-settings-button");
    inputs.onPrimary = std::move(onPrimary);
    inputs.primaryEnabled = primaryEnabled;
    return new MorvaneSheet(QStringLiteral("Настройки"), QStringLiteral("Описание"), form(fields),
        new MorvaneSheetActions(inputs));
}

} // namespace

class TestMorvaneSheet : public QObject
{
    Q_OBJECT

private:
    // Owns the window and, as its children, whatever is opened over it. One test empties it early;
    // the reset in cleanup() then does nothing.
    std::unique_ptr<QWidget> m_window;

    // Searches anew on each call, so it gives null once the sheet is gone; a pointer kept from
    // before would dangle. It needs a living window.
    QFrame *surface() const
    {
        return m_window->findChild<QFrame *>(QStringLiteral("morvane-sheet-surface"));
    }

private slots:
    // Qt Test runs init() and cleanup() around each test function and each of its data rows, so no
    // sheet, focus or window size carries over.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        // The points pressed outside the sheet further down rely on this size.
        m_window->resize(900, 500);
        // A field outside the sheet that can take the focus, for the test that tries to pull the
        // keyboard away.
        auto *underneath = new QLineEdit(m_window.get());
        underneath->setObjectName(QStringLiteral("underneath"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void hangsFromTheTopCentre()
    {
        showMorvaneSheet(m_window.get(), [] { return sheet(2); });
        QVERIFY(surface());
        // The surface may not be in place right after opening. The checks after this wait read the
        // geometry once and count on it being at rest.
        QTRY_COMPARE(surface()->geometry().top(), 0);
        QCOMPARE(surface()->width(), kSheetDefaultWidth);
        QCOMPARE(surface()->geometry().left(), (m_window->width() - kSheetDefaultWidth) / 2);
        // Strictly below the cap: two fields leave the sheet as tall as its content needs, so
        // there is nothing to scroll and the maximum is 0.
        QVERIFY(surface()->height() < m_window->height() - kSheetBottomClearance);
        QCOMPARE(surface()->findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);
    }

    void tallSheetIsCappedAndScrolls()
    {
        showMorvaneSheet(m_window.get(), [] { return sheet(30); });
        QTRY_COMPARE(surface()->geometry().top(), 0);
        // Thirty fields ask for more than the window has, so the height stops at the cap: the
        // window's 500 less the clearance.
        QCOMPARE(surface()->height(), m_window->height() - kSheetBottomClearance);
        QScrollBar *scroll = surface()->findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0);
        // The form scrolls under a thin bar of its own; the actions stay in sight at the foot.
        auto *bar = surface()->findChild<MorvaneOverlayScrollBar *>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->width(), MorvaneOverlayScrollBar::kWidth);
        // The scroll area's own bar is hidden but still holds the range and the position, which is
        // why its maximum can be checked above.
        QVERIFY(!scroll->isVisible());
        auto *primary = surface()->findChild<QPushButton *>(QStringLiteral("save-settings-button"));
        // The button's rectangle in the surface's coordinates. It would reach beyond the surface
        // if the long form pushed the actions down.
        const QRect inSurface(primary->mapTo(surface(), QPoint()), primary->size());
        QVERIFY(surface()->rect().contains(inSurface));

        // A smaller window shrinks the open surface with it.
        m_window->resize(900, 400);
        QTRY_COMPARE(surface()->height(), 400 - kSheetBottomClearance);
    }

    void narrowWindowNarrowsTheSheet()
    {
        m_window->resize(380, 500);
        // 600 is asked for in a window 380 wide; the window wins and the surface fills its whole
        // width.
        showMorvaneSheet(
            m_window.get(), [] { return sheet(1); }, 600);
        QTRY_COMPARE(surface()->geometry().top(), 0);
        QCOMPARE(surface()->width(), 380);
    }

    void closingGivesBackTheValue()
    {
        QWidget *body = nullptr;
        // The builder has to run before showMorvaneSheet returns, because `body` is read right
        // afterwards.
        const QFuture<QVariant> result = showMorvaneSheet(m_window.get(), [&] {
            body = sheet(1);
            return body;
        });
        QVERIFY(!result.isFinished());
        // Any widget inside the sheet will do as the starting point; here it is a field deep in
        // the form. True means that a sheet was found and closed.
        QVERIFY(closeMorvaneSheet(body->findChild<QLineEdit *>(), 42));
        // Comes before result(), which blocks until the future finishes. The answer is there at
        // once, while the surface may take a little longer to go, hence the wait below.
        QVERIFY(result.isFinished());
        QCOMPARE(result.result().toInt(), 42);
        QTRY_VERIFY(!surface());
    }

    void dismissalGivesBackNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("press outside") << QStringLiteral("outside");
        QTest::newRow("right press outside") << QStringLiteral("right");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("secondary button") << QStringLiteral("secondary");
    }

    void dismissalGivesBackNothing()
    {
        QFETCH(QString, how);
        const QFuture<QVariant> result = showMorvaneSheet(m_window.get(), [] { return sheet(1); });
        QTRY_COMPARE(surface()->geometry().top(), 0);
        QWidget *layer = surface()->parentWidget();
        // Both points lie in the layer's coordinates, clear of the centred surface: this one at
        // the lower left of the 900 by 500 window, the next at the upper right.
        if (how == QLatin1String("outside"))
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(20, 480));
        else if (how == QLatin1String("right"))
            QTest::mouseClick(layer, Qt::RightButton, {}, QPoint(880, 20));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(
                m_window->findChild<QLineEdit *>(QStringLiteral("field-1")), Qt::Key_Escape);
        else
            QTest::mouseClick(MorvaneOverlayLayer::enclosing<MorvaneSheetLayer>(surface())
                                  ->findChild<MorvaneSheetActions *>()
                                  ->secondaryButton(),
                Qt::LeftButton);
        QVERIFY(result.isFinished());
        // An invalid QVariant marks a dismissal, so it cannot be mistaken for a value such as 0 or
        // false.
        QVERIFY(!result.result().isValid());
    }

    void pressInsideTheSurfaceKeepsItOpen()
    {
        const QFuture<QVariant> result = showMorvaneSheet(m_window.get(), [] { return sheet(1); });
        QTRY_COMPARE(surface()->geometry().top(), 0);
        // Qt passes a press that a widget ignores on to its parent, so one on the title could
        // climb to the layer, where a press closes the sheet. It must not count as a press
        // outside.
        QWidget *title = surface()->findChild<QWidget *>(QStringLiteral("morvane-sheet-title"));
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(!result.isFinished());
    }

    void primaryButtonRunsOnlyWhenEnabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void primaryButtonRunsOnlyWhenEnabled()
    {
        QFETCH(bool, enabled);
        int presses = 0;
        showMorvaneSheet(m_window.get(), [&] {
            return sheet(
                1, [&] { ++presses; }, enabled);
        });
        QTRY_COMPARE(surface()->geometry().top(), 0);
        auto *primary = surface()->findChild<QPushButton *>(QStringLiteral("save-settings-button"));
        QVERIFY(primary);
        QTest::mouseClick(primary, Qt::LeftButton);
        // Qt does not deliver clicks to a disabled button, so the count stays 0.
        QCOMPARE(presses, enabled ? 1 : 0);
    }

    void enterInAFieldPressesThePrimaryButton_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void enterInAFieldPressesThePrimaryButton()
    {
        QFETCH(bool, enabled);
        int presses = 0;
        const QFuture<QVariant> result = showMorvaneSheet(m_window.get(), [&] {
            return sheet(
                1, [&] { ++presses; }, enabled);
        });
        QTest::keyClick(
            m_window->findChild<QLineEdit *>(QStringLiteral("field-1")), Qt::Key_Return);
        QCOMPARE(presses, enabled ? 1 : 0);
        // Running the primary action does not close the sheet by itself; that is left to the
        // callback, which here just counts. With the button disabled, Enter must not dismiss the
        // sheet either.
        QVERIFY(!result.isFinished());
    }

    void focusStaysInsideTheSheet()
    {
        showMorvaneSheet(m_window.get(), [] { return sheet(2); });
        // The first field takes the keyboard, so that the author can type at once.
        QTRY_COMPARE(QApplication::focusWidget(),
            m_window->findChild<QLineEdit *>(QStringLiteral("field-1")));
        m_window->findChild<QLineEdit *>(QStringLiteral("underneath"))->setFocus();
        // The focus may come back a moment after setFocus(), so this waits for it to be inside the
        // surface again.
        QTRY_VERIFY(surface()->isAncestorOf(QApplication::focusWidget()));
    }

    void withoutAContextNothingOpens()
    {
        bool built = false;
        // With no widget to open over, the future comes back already finished and holds the same
        // invalid value as a dismissal, so callers need no special case. The builder is not run,
        // as its sheet would have no owner.
        const QFuture<QVariant> result = showMorvaneSheet(nullptr, [&] {
            built = true;
            return sheet(1);
        });
        QVERIFY(result.isFinished());
        QVERIFY(!result.result().isValid());
        QVERIFY(!built);
    }

    void windowClosedUnderAnOpenSheetStillAnswers()
    {
        const QFuture<QVariant> result = showMorvaneSheet(m_window.get(), [] { return sheet(1); });
        // Destroys the sheet along with the window, without any of the usual ways of closing. The
        // future must finish all the same, or whoever waits for the answer would wait forever.
        m_window.reset();
        QVERIFY(result.isFinished());
        QVERIFY(!result.result().isValid());
    }
};

MORVANE_TEST(TestMorvaneSheet)
#include "tst_morvane_sheet.moc"
