// The ring that shows where the keyboard is: it comes with Tab and Shift+Tab, never with a click,
// and text fields keep their own border instead.
#include "support/test_registry.h"

#include "core/ui/keyboard_focus_ring.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace morvane;

namespace {

// The ring is looked up by object name among the control's direct children, so a ring on a widget
// nested deeper does not count as this control's own.
QWidget *ringOn(const QWidget *control)
{
    const QList<QWidget *> rings = control->findChildren<QWidget *>(
        QStringLiteral("keyboard-focus-ring"), Qt::FindDirectChildrenOnly);
    // Null stands for no ring, for a hidden one, and also for more than one.
    return rings.size() == 1 && rings.first()->isVisible() ? rings.first() : nullptr;
}

} // namespace

class TestKeyboardFocusRing : public QObject
{
    Q_OBJECT

private slots:
    // Installed once on the application, before the first test, and not on each window a test
    // makes.
    void initTestCase() { installKeyboardFocusRing(*qApp); }

    void followsTheKeyboardNotThePointer()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *create = new QPushButton(QStringLiteral("Создать"));
        auto *field = new QLineEdit;
        auto *open = new QPushButton(QStringLiteral("Открыть"));
        layout->addWidget(create);
        layout->addWidget(field);
        layout->addWidget(open);
        window.show();
        // A widget has the keyboard focus only while its window is active, so the hasFocus()
        // checks below depend on this.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus given by the program, neither by Tab nor by a click, brings no ring.
        create->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(create->hasFocus());
        QVERIFY(!ringOn(create));

        QTest::keyClick(create, Qt::Key_Tab);
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(!ringOn(field));

        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(open->hasFocus());
        QWidget *ring = ringOn(open);
        QVERIFY(ring);
        // As a child of the button, the ring has its geometry in the button's coordinates:
        // covering the button means matching rect(), not geometry().
        QCOMPARE(ring->geometry(), open->rect());
        // The focus stays put while the button grows by 40 px. The ring has to follow within the
        // resize itself, as the comparison does not wait.
        open->resize(open->width() + 40, open->height());
        QCOMPARE(ring->geometry(), open->rect());

        // Backtab is Shift+Tab. The way back passes through the field, so the ring must leave one
        // button before it comes to the other.
        QTest::keyClick(open, Qt::Key_Backtab);
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(!ringOn(open));
        QTest::keyClick(field, Qt::Key_Backtab);
        QTRY_VERIFY(create->hasFocus());
        QVERIFY(ringOn(create));

        // A click moves the focus without a ring, and takes the old one away.
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(open->hasFocus());
        QVERIFY(!ringOn(create));
        QVERIFY(!ringOn(open));
    }
};

MORVANE_TEST(TestKeyboardFocusRing)
#include "tst_keyboard_focus_ring.moc"
