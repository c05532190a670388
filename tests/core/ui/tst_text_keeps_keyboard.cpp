// A click on a control beside a text field leaves the keyboard in the field once the control has
// acted, and the control acts as if the field had let the keyboard go; anything else about focus
// stays as Qt has it.
#include "support/test_registry.h"

#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/text_keeps_keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace morvane;

namespace {

struct Window
{
    QWidget window;
    QLineEdit *field = new QLineEdit;
    QPushButton *button = new QPushButton(QStringLiteral("Новый персонаж"));
    QCheckBox *task = new QCheckBox(QStringLiteral("Купить свечи"));
    QScrollArea *list = new QScrollArea;
    QLineEdit *elsewhere = new QLineEdit;

    Window()
    {
        window.resize(480, 420);
        markAsMorvaneOverlayHost(window);
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *widget : { static_cast<QWidget *>(field), static_cast<QWidget *>(button),
                 static_cast<QWidget *>(task), static_cast<QWidget *>(list),
                 static_cast<QWidget *>(elsewhere) })
            layout->addWidget(widget);
        list->setMinimumHeight(80);
        window.show();
        window.activateWindow();
    }

    QWidget *target(const QString &name)
    {
        if (name == u"button")
            return button;
        if (name == u"task")
            return task;
        return list->viewport();
    }
};

// A press, the events that follow it while the button is held, and the release, as a hand does.
void clickSlowly(QWidget *widget)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
}

// Letters as the keyboard gives them, to whichever widget has it.
void type(const QString &text)
{
    for (const QChar c : text) {
        const Qt::Key key = c == u' ' ? Qt::Key_Space : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

} // namespace

class TestTextKeepsTheKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installTextKeepsTheKeyboard(*qApp); }

    void aClickLeavesTheKeyboardInTheText_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("check box") << QStringLiteral("task");
        QTest::newRow("background of a scrolling panel") << QStringLiteral("list");
    }

    void aClickLeavesTheKeyboardInTheText()
    {
        QFETCH(QString, control);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.field->setFocus();
        type(QStringLiteral("Луна"));
        QSignalSpy left(w.field, &QLineEdit::editingFinished);
        QSignalSpy pressed(w.button, &QPushButton::clicked);
        // What the control does sees the field without the keyboard, as a field that follows
        // outside changes only then needs it (the page measures when the units change).
        bool fieldHadTheKeyboard = true;
        const auto act = [&] { fieldHadTheKeyboard = w.field->hasFocus(); };
        connect(w.button, &QPushButton::clicked, &w.window, act);
        connect(w.task, &QCheckBox::toggled, &w.window, act);

        clickSlowly(w.target(control));

        // The field was left for the click, so a field that saves on leaving has saved.
        QCOMPARE(left.count(), 1);
        QCOMPARE(QApplication::focusWidget(), w.field);
        if (control == u"button")
            QCOMPARE(pressed.count(), 1);
        if (control == u"task")
            QVERIFY(w.task->isChecked());
        if (control != u"list")
            QVERIFY(!fieldHadTheKeyboard);
        type(QStringLiteral(" и снег"));
        QCOMPARE(w.field->text(), QStringLiteral("Луна и снег"));
        QCOMPARE(w.task->isChecked(), control == u"task");
    }

    void aSheetOpenedByTheClickGivesTheKeyboardBackToTheText()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        connect(w.button, &QPushButton::clicked, &w.window, [&] {
            showMorvaneSheet(&w.window, [] {
                return new MorvaneSheet(QStringLiteral("Новый персонаж"), QString(), new QLineEdit,
                    new QWidget);
            });
        });
        w.field->setFocus();
        clickSlowly(w.button);
        auto *sheetField = w.window.findChild<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
        QTRY_VERIFY(QApplication::focusWidget() != w.field && QApplication::focusWidget() != w.button);
        QVERIFY(sheetField);
        QVERIFY(closeMorvaneSheet(QApplication::focusWidget(), QStringLiteral("Лес")));
        QTRY_COMPARE(QApplication::focusWidget(), w.field);
    }

    void aControlThatGoesWithItsClickStillGivesTheKeyboardBack()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // A list rebuilt by the tick it shows.
        connect(w.task, &QCheckBox::toggled, w.task, &QObject::deleteLater);
        w.field->setFocus();
        clickSlowly(w.task);
        QTRY_COMPARE(QApplication::focusWidget(), w.field);
    }

    void whatTheControlDoesWithTheKeyboardStands()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // A button that opens a form gives the keyboard to the form's field.
        connect(w.button, &QPushButton::clicked, w.elsewhere, [&] { w.elsewhere->setFocus(); });
        w.field->setFocus();
        clickSlowly(w.button);
        QCOMPARE(QApplication::focusWidget(), w.elsewhere);
    }

    void aClickFromOutsideATextFieldIsQtsOwn()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.task->setFocus(Qt::TabFocusReason);
        clickSlowly(w.button);
        QCOMPARE(QApplication::focusWidget(), w.button);
        // Tab still reaches every control.
        w.field->setFocus();
        QTest::keyClick(w.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.button);
    }
};

MORVANE_TEST(TestTextKeepsTheKeyboard)
#include "tst_text_keeps_keyboard.moc"
