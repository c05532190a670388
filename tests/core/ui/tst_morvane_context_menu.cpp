// Context menus and anchored cards over a window: where they open, how they close, and what a
// disabled or destructive row does.
#include "support/test_registry.h"

#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// A row whose action writes its label to the log, so a test can tell which row ran. The key
// becomes the row's object name, by which the tests find it. The log is held by pointer and must
// outlive the menu.
MorvaneMenuAction item(const QString &label, const QString &key, QStringList *log)
{
    return MorvaneMenuAction(label, QStringLiteral("history"), [log, label] {
        log->append(label);
    }).withKey(key);
}

} // namespace

class TestMorvaneContextMenu : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test. A test may destroy it early to see what happens to an open card;
    // cleanup() then resets an empty pointer, which does nothing.
    std::unique_ptr<QWidget> m_window;

    // Finds the card while it exists at all, even when it is already closing. Tests use it to show
    // that nothing was opened or that the card is finally gone; openCard() answers whether a card
    // is still in use.
    QWidget *card() const
    {
        return m_window->findChild<QWidget *>(QStringLiteral("morvane-context-menu"));
    }

    // The card that is open and not on its way out.
    QWidget *openCard() const
    {
        // The card's parent is the overlay layer, and the layer knows whether it is closing.
        // Without a card, or under another kind of parent, the result is null.
        QWidget *found = card();
        auto *layer = found ? qobject_cast<MorvaneOverlayLayer *>(found->parentWidget()) : nullptr;
        return layer && !layer->isClosing() ? found : nullptr;
    }

private slots:
    // The positions in the tests are worked out for this 1000 x 700 size. The window must be on
    // screen before points are mapped to global coordinates and the pointer is moved over rows.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void opensLeftOfThePointerNearTheRightEdge()
    {
        QStringList log;
        showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(950, 100)),
            { { item(QStringLiteral("Вырезать"), QStringLiteral("cut"), &log) } });
        QVERIFY(openCard());
        const QRect geometry = openCard()->geometry();
        // The width depends on the label and the font, so the expected left edge is taken from the
        // card's real width: its right edge lies on the pointer, at 950.
        QCOMPARE(geometry.topLeft(), QPoint(950 - geometry.width(), 100));
        QVERIFY(geometry.width() >= kMenuCardMinWidth);
    }

    void staysClearOfTheTopEdge()
    {
        QStringList log;
        showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(300, 3)),
            { { item(QStringLiteral("Вырезать"), QStringLiteral("cut"), &log) } });
        QVERIFY(openCard());
        // Only the height is corrected, from 3 to the 8 px margin; 300 leaves enough room on the
        // right and is kept.
        QCOMPARE(openCard()->geometry().topLeft(), QPoint(300, 8));
    }

    void menuAtAWidgetOpensFourPixelsBelowIt()
    {
        auto *button = new QPushButton(QStringLiteral("Меню"), m_window.get());
        button->setGeometry(120, 200, 90, 30);
        button->show();
        QStringList log;
        showMorvaneMenuAt(
            button, { { item(QStringLiteral("Версии"), QStringLiteral("v"), &log) } });
        QVERIFY(openCard());
        // The button starts at 120 and ends at 200 + 30 = 230; four pixels below that is 234.
        QCOMPARE(openCard()->geometry().topLeft(), QPoint(120, 234));
    }

    void menuAtAHiddenWidgetOpensNothing()
    {
        auto *button = new QPushButton(QStringLiteral("Меню"), m_window.get());
        button->hide();
        QStringList log;
        const QFuture<void> closed
            = showMorvaneMenuAt(button, { { item(QStringLiteral("Версии"), QString(), &log) } });
        // A menu that does not open gives back a future that is already finished, so a caller
        // waiting for the menu to close is not held up.
        QVERIFY(closed.isFinished());
        QVERIFY(!card());
    }

    void menuWithOnlyEmptyGroupsIsNotShown()
    {
        // Two groups without a single row count as no menu at all, although the list of groups
        // itself is not empty.
        const QFuture<void> closed = showMorvaneContextMenu(
            m_window.get(), m_window->mapToGlobal(QPoint(10, 10)), { {}, {} });
        QVERIFY(closed.isFinished());
        QVERIFY(!card());
        QVERIFY(showMorvaneContextMenu(nullptr, QPoint(10, 10), {}).isFinished());
    }

    void emptyGroupsAddNoRules()
    {
        QStringList log;
        // An empty group stands on each side of the only row: a rule drawn for either one would
        // make the card taller.
        showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(10, 10)),
            { {}, { item(QStringLiteral("А"), QStringLiteral("a"), &log) }, {} });
        QVERIFY(openCard());
        // Padding 5 above and below one 30 px row and nothing else.
        QCOMPARE(openCard()->height(), 2 * 5 + kMenuRowHeight);
    }

    void choosingARowClosesTheMenuBeforeItsAction()
    {
        QStringList log;
        QFuture<void> closed;
        bool closedBeforeAction = false;
        const MorvaneMenuAction chosen(QStringLiteral("Копировать"), QString(), [&] {
            // The future is captured by reference and assigned only once the menu is shown. The
            // action runs later, at the click, and so sees the menu's own future and not the empty
            // one it was declared with.
            closedBeforeAction = closed.isFinished();
            log.append(QStringLiteral("copy"));
        });
        closed = showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
            { { chosen.withKey(QStringLiteral("copy")) },
                { item(QStringLiteral("Удалить"), QStringLiteral("delete"), &log) } });
        QWidget *row = m_window->findChild<QWidget *>(QStringLiteral("copy"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        // Compared without waiting: the action has run by the time the click returns.
        QCOMPARE(log, QStringList { QStringLiteral("copy") });
        QVERIFY(closedBeforeAction);
        // The card may still exist here while it closes, so the check is that none is open, not
        // that none is left.
        QVERIFY(!openCard());
    }

    void disabledRowIgnoresThePointer()
    {
        QStringList log;
        const QFuture<void> closed
            = showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
                { { item(QStringLiteral("Вставить"), QStringLiteral("paste"), &log)
                        .withEnabled(false) } });
        QWidget *row = m_window->findChild<QWidget *>(QStringLiteral("paste"));
        QVERIFY(row);
        QTest::mouseMove(row, QPoint(40, 15));
        // The hover must have arrived before the picture is taken. Otherwise the row would show
        // plain paper merely because the pointer was not there yet.
        QTRY_VERIFY(row->underMouse());
        // The whole card is grabbed, since the paper behind the row belongs to the card. The point
        // below is therefore taken from the row's geometry within the card.
        const QImage image = openCard()->grab().toImage();
        // No hover fill: the row shows the card's paper where an enabled row would be filled.
        const QPoint inRow = row->geometry().topRight() + QPoint(-3, row->height() / 2);
        // name() gives the colour as #rrggbb, so the comparison leaves the alpha out.
        QCOMPARE(image.pixelColor(inRow).name(), theme::kPaper.name());
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(log.isEmpty());
        // A click on a disabled row is neither a choice nor a press outside: the action does not
        // run and the menu stays open.
        QVERIFY(!closed.isFinished());
        QVERIFY(openCard());
    }

    void enabledRowUnderThePointerIsFilled_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("ordinary") << false << theme::kHoverFill;
        QTest::newRow("destructive") << true << theme::kDangerHoverFill;
    }

    void enabledRowUnderThePointerIsFilled()
    {
        QFETCH(bool, destructive);
        QFETCH(QColor, fill);
        QStringList log;
        showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
            { { item(QStringLiteral("Удалить"), QStringLiteral("row"), &log)
                    .withDestructive(destructive) } });
        QWidget *row = m_window->findChild<QWidget *>(QStringLiteral("row"));
        QTest::mouseMove(row, QPoint(40, 15));
        QTRY_VERIFY(row->underMouse());
        // The row alone is grabbed here, so the point is in the row's own coordinates: 3 px from
        // its right edge, at half its height.
        const QImage image = row->grab().toImage();
        QCOMPARE(image.pixelColor(row->width() - 3, row->height() / 2).name(), fill.name());
    }

    void pressOutsideClosesTheCard_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }

    void pressOutsideClosesTheCard()
    {
        QFETCH(Qt::MouseButton, button);
        QStringList log;
        const QFuture<void> closed
            = showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
                { { item(QStringLiteral("А"), QStringLiteral("a"), &log) } });
        QVERIFY(openCard());
        // Taken before the click, because openCard() gives null as soon as the layer begins to
        // close.
        QWidget *layer = openCard()->parentWidget();
        // The card opens at (100, 100) and its one row makes it 40 px high, so (700, 500) is well
        // below it and the press lands on the layer.
        QTest::mouseClick(layer, button, {}, QPoint(700, 500));
        // The future finishes with the press itself, while the card may take a few more turns of
        // the event loop to go. Hence one check at once and one that waits.
        QVERIFY(closed.isFinished());
        QTRY_VERIFY(!card());
        QVERIFY(log.isEmpty());
    }

    void pressOnTheCardOutsideARowKeepsItOpen()
    {
        QStringList log;
        showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
            { { item(QStringLiteral("А"), QStringLiteral("a"), &log) } },
            QStringLiteral("Заголовок"));
        QWidget *title
            = m_window->findChild<QWidget *>(QStringLiteral("morvane-context-menu-title"));
        QVERIFY(title);
        // The title lies inside the card but is no row: a press there must not pass through to the
        // layer, which would close the menu.
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(openCard());
    }

    void keyboardSkipsDisabledRowsAndChooses()
    {
        QStringList log;
        showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
            { { item(QStringLiteral("Первый"), QStringLiteral("1"), &log),
                  item(QStringLiteral("Второй"), QStringLiteral("2"), &log).withEnabled(false) },
                { item(QStringLiteral("Третий"), QStringLiteral("3"), &log) } });
        auto *menu = qobject_cast<MorvaneContextMenuCard *>(openCard());
        QVERIFY(menu);
        // The open menu has the keyboard.
        QCOMPARE(QApplication::focusWidget(), menu);
        // Rows are numbered across groups, disabled ones included: 0, 1 (disabled) and 2. No row
        // is current at first, so the first Down goes to 0 and the second skips 1 and goes to 2.
        // Up then returns to 0, and another Up wraps round to 2.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->currentRow(), 2);
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(menu->currentRow(), 0);
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(menu->currentRow(), 2);
        QTest::keyClick(menu, Qt::Key_Return);
        // Return runs the current row, which is row 2, and no other: the log holds its label
        // alone.
        QCOMPARE(log, QStringList { QStringLiteral("Третий") });
    }

    void escapeClosesTheCard()
    {
        QStringList log;
        const QFuture<void> closed
            = showMorvaneContextMenu(m_window.get(), m_window->mapToGlobal(QPoint(100, 100)),
                { { item(QStringLiteral("А"), QStringLiteral("a"), &log) } });
        // The key is sent to whichever widget has the focus, so this also depends on the menu
        // having taken the keyboard when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(closed.isFinished());
    }

    void widthFollowsTheWidestRowWithinBounds_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        QTest::newRow("short label, narrowest card") << QStringLiteral("Да") << kMenuCardMinWidth;
        QTest::newRow("long label, widest card")
            << QStringLiteral("Очень длинное название пункта меню, которое не помещается")
            << kMenuCardMaxWidth;
    }

    void widthFollowsTheWidestRowWithinBounds()
    {
        QFETCH(QString, label);
        QFETCH(int, width);
        // The card is built on its own and never shown: its size hint alone must already keep to
        // both bounds.
        MorvaneContextMenuCard menu(
            { { MorvaneMenuAction(label, QString(), [] {}) } }, QString(), {});
        QCOMPARE(menu.sizeHint().width(), width);
    }

    void anchoredCardGivesBackItsValue()
    {
        QLabel *content = nullptr;
        const QFuture<QVariant> closed
            = showMorvaneAnchoredCard(m_window.get(), m_window->mapToGlobal(QPoint(40, 40)), [&] {
                  content = new QLabel(QStringLiteral("Подсказка"));
                  return content;
              });
        // The builder has run before the call returns, so the content can be used at once.
        QVERIFY(content);
        QVERIFY(!closed.isFinished());
        // The content is enough to name the card: closing goes from the widget to the card that
        // holds it, and the value given here becomes the future's result.
        QVERIFY(closeMorvaneCard(content, QStringLiteral("выбрано")));
        QVERIFY(closed.isFinished());
        QCOMPARE(closed.result().toString(), QStringLiteral("выбрано"));
        // The card was closed just above, so a second call finds nothing to close and says so.
        QVERIFY(!closeMorvaneCard(content));
    }

    void cardWithoutAContextOpensOverTheRootWindow()
    {
        const auto build = [] { return new QLabel(QStringLiteral("Карточка")); };
        // With neither a context nor a root window there is nowhere to open, and the future comes
        // back finished. This needs the root window to be still unset at this point.
        QVERIFY(showMorvaneAnchoredCard(nullptr, QPoint(10, 10), build).isFinished());
        setMorvaneRootWindow(m_window.get());
        const QFuture<QVariant> closed
            = showMorvaneAnchoredCard(nullptr, m_window->mapToGlobal(QPoint(10, 10)), build);
        QVERIFY(!closed.isFinished());
        QVERIFY(m_window->findChild<MorvaneCardLayer *>());
        // Destroying the window under an open card must also end the wait for it, or the caller's
        // follow-up would never come. The root window is forgotten at the same time, leaving no
        // dangling pointer.
        m_window.reset();
        QVERIFY(!morvaneRootWindow());
        QVERIFY(closed.isFinished());
    }

    void positionedMenuFollowsItsParent()
    {
        QWidget layer;
        layer.resize(600, 400);
        layer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layer));
        QStringList log;
        // Declared after the layer and the log, the menu is destroyed before both of them.
        MorvanePositionedContextMenu menu(layer, QPoint(590, 100),
            { { item(QStringLiteral("А"), QStringLiteral("a"), &log) } }, [] {});
        // In a layer 600 px wide the furthest right edge is 592, so a menu starting at 590 does
        // not fit and opens to the left of the point.
        QCOMPARE(menu.geometry().topLeft(), QPoint(590 - menu.width(), 100));
        layer.resize(1200, 400);
        // With the limit now at 1192 the menu fits beside the point again. The place is worked out
        // anew from the original point, not from where the menu last stood, and within the resize
        // itself.
        QCOMPARE(menu.geometry().topLeft(), QPoint(590, 100));
    }
};

MORVANE_TEST(TestMorvaneContextMenu)
#include "tst_morvane_context_menu.moc"
