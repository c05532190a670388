// The title bar in the window frame: what it shows on the launcher and in a book, the history
// menu of the save button, and the window actions of its empty middle.
#include "support/test_registry.h"

#include "app/morvane_window_frame.h"
#include "app/morvane_window_title_bar.h"
#include "app/morvane_window_title_controller.h"
#include "app/save_history_button.h"
#include "app/window_manager_actions.h"
#include "core/ui/morvane_overlay_layer.h"
#include "core/ui/morvane_sheet.h"

#include <QLabel>
#include <QTest>

using namespace morvane;

namespace {

// Counts what the title bar asks of the window manager and carries none of it out, so the window
// stays where it is.
class RecordingWindowActions : public WindowManagerActions
{
public:
    void startDragging(QWidget &) override { ++drags; }
    void toggleMaximized(QWidget &) override { ++toggles; }

    int drags = 0;
    int toggles = 0;
};

} // namespace

class TestMorvaneWindowTitleBar : public QObject
{
    Q_OBJECT

private:
    // The frame is built on references to the controller and the actions, so it is declared last
    // and destroyed first. cleanup() keeps the same order.
    std::unique_ptr<MorvaneWindowTitleController> m_controller;
    std::unique_ptr<RecordingWindowActions> m_actions;
    std::unique_ptr<MorvaneWindowFrame> m_frame;

    // Searches the whole tree under the frame by object name and type, hidden widgets included,
    // and gives null when none matches. A found widget therefore says nothing about being visible.
    template <typename T = QWidget> T *find(const QString &key) const
    {
        return m_frame->findChild<T *>(key);
    }

    SaveHistoryButton *saveButton() const
    {
        return find<SaveHistoryButton>(QStringLiteral("save-history-menu"));
    }

    // A closing menu can stay in the tree for a while, so finding one by name is not enough: the
    // first menu whose overlay layer is not closing is returned, or null.
    QWidget *openMenu() const
    {
        for (auto *menu :
            m_frame->findChildren<QWidget *>(QStringLiteral("morvane-context-menu"))) {
            auto *layer = qobject_cast<MorvaneOverlayLayer *>(menu->parentWidget());
            if (layer && !layer->isClosing())
                return menu;
        }
        return nullptr;
    }

    // The save lies 200 s back, 3 min 20 s, which the button shows as 3 minutes. The distance from
    // a whole minute keeps a slow run from changing the label.
    void showBook()
    {
        m_controller->showProject(QStringLiteral("Тихий сад"), QStringLiteral("Глава 1"), {});
        m_controller->updateSaveIndicator(
            MorvaneSaveIndicator::saved, QDateTime::currentDateTimeUtc().addSecs(-200));
    }

private slots:
    // Qt Test calls this before every test function and every data row, so no title, binding or
    // count is carried from one to the next.
    void init()
    {
        m_controller = std::make_unique<MorvaneWindowTitleController>();
        m_actions = std::make_unique<RecordingWindowActions>();
        m_frame = std::make_unique<MorvaneWindowFrame>(*m_controller, *m_actions);
        m_frame->setChild(new QWidget);
        m_frame->resize(1000, 640);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    void cleanup()
    {
        m_frame.reset();
        m_actions.reset();
        m_controller.reset();
    }

    void launcherShowsOnlyTheTitle()
    {
        for (const QString &key : { QStringLiteral("morvane-window-title-bar"),
                 QStringLiteral("window-drag-region"), QStringLiteral("window-document-context"),
                 QStringLiteral("window-project-cluster"), QStringLiteral("save-history-menu") })
            QVERIFY2(find(key), qPrintable(key));
        QCOMPARE(find(QStringLiteral("morvane-window-title-bar"))->height(), kWindowTitleBarHeight);
        QCOMPARE(
            find<QLabel>(QStringLiteral("window-title-text"))->text(), QStringLiteral("Проекты"));
        QCOMPARE(find(QStringLiteral("window-document-context"))->accessibleName(),
            QStringLiteral("Проекты"));
        // The cluster was found above, so on the launcher it exists and is hidden rather than
        // missing.
        QVERIFY(!find(QStringLiteral("window-project-cluster"))->isVisible());
        // No window buttons are drawn into the bar here, so no room is kept for them: the drag
        // region starts at the bar's own margin.
        QVERIFY(find(QStringLiteral("window-drag-region"))->x() <= 14);
    }

    void clusterNeedsBothChapterAndSaveState_data()
    {
        QTest::addColumn<bool>("chapter");
        QTest::addColumn<bool>("indicator");
        QTest::newRow("both") << true << true;
        QTest::newRow("chapter only") << true << false;
        QTest::newRow("save state only") << false << true;
    }

    void clusterNeedsBothChapterAndSaveState()
    {
        QFETCH(bool, chapter);
        QFETCH(bool, indicator);
        m_controller->showProject(QStringLiteral("Книга"),
            chapter ? std::optional(QStringLiteral("Глава")) : std::nullopt, {});
        if (indicator)
            m_controller->updateSaveIndicator(MorvaneSaveIndicator::pending);
        // The expected value is worked out from the row: a chapter with a save state shows the
        // cluster, while either of them alone leaves it hidden. The book's title is shown in all
        // three rows.
        QCOMPARE(find(QStringLiteral("window-project-cluster"))->isVisible(), chapter && indicator);
        QCOMPARE(
            find<QLabel>(QStringLiteral("window-title-text"))->text(), QStringLiteral("Книга"));

        m_controller->showLauncher();
        QVERIFY(!find(QStringLiteral("window-project-cluster"))->isVisible());
    }

    void saveButtonFollowsTheSaveState()
    {
        showBook();
        QCOMPARE(saveButton()->label(), QStringLiteral("Сохранено 3 минуты назад"));
        QCOMPARE(saveButton()->accessibleName(),
            QStringLiteral("Сохранено 3 минуты назад. Открыть историю"));
        m_controller->updateSaveIndicator(MorvaneSaveIndicator::saving);
        QCOMPARE(saveButton()->label(), QStringLiteral("Сохранение"));
        m_controller->updateSaveIndicator(
            MorvaneSaveIndicator::saved, QDateTime::currentDateTimeUtc());
        QCOMPARE(saveButton()->label(), QStringLiteral("Сохранено только что"));
        // Every state's label fits the button whole, and the title stays in the window's middle.
        QCOMPARE(saveButton()->width(), kSaveHistoryButtonWidth);
        for (MorvaneSaveIndicator indicator :
            { MorvaneSaveIndicator::pending, MorvaneSaveIndicator::failed }) {
            m_controller->updateSaveIndicator(indicator);
            QVERIFY2(!saveButton()->elidesLabel(), qPrintable(saveButton()->label()));
        }
        // 112 minutes is past the hour, 1 h 52 min, which tries the fit with a longer span than
        // the 3 minutes above.
        m_controller->updateSaveIndicator(
            MorvaneSaveIndicator::saved, QDateTime::currentDateTimeUtc().addSecs(-112 * 60));
        QVERIFY(!saveButton()->elidesLabel());
        QWidget *title = find(QStringLiteral("window-document-context"));
        // The title's centre is taken in frame coordinates and compared with half the frame's
        // width: for a frame 1000 px wide it must lie between 498 and 502. The check waits, since
        // the layout may settle after the label has changed.
        QTRY_VERIFY(
            qAbs(title->mapTo(m_frame.get(), title->rect().center()).x() - m_frame->width() / 2)
            <= 2);
    }

    void historyMenuRunsTheBoundActions()
    {
        showBook();
        QObject workspace;
        QStringList calls;
        m_controller->bindHistoryActions(
            &workspace, [&] { calls << QStringLiteral("history"); },
            [&] { calls << QStringLiteral("milestone"); });

        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QVERIFY(saveButton()->isMenuOpen());
        QVERIFY(openMenu());
        QCOMPARE(saveButton()->accessibleName(),
            QStringLiteral("Сохранено 3 минуты назад. Закрыть меню истории"));
        // Only the prefix is fixed, as the save time comes from the clock.
        const QString title = find<QLabel>(QStringLiteral("morvane-context-menu-title"))->text();
        QVERIFY2(title.startsWith(QStringLiteral("Последнее изменение: ")), qPrintable(title));
        // Right-aligned under the button.
        const QRect button(saveButton()->mapTo(m_frame.get(), QPoint()), saveButton()->size());
        const QRect menu(openMenu()->mapTo(m_frame.get(), QPoint()), openMenu()->size());
        QCOMPARE(menu.right(), button.right());
        // QRect::bottom() is the last row inside the button, so adding 4 leaves at least 3 free
        // rows: a button ending at row 37 needs its menu to start at row 41 or further down.
        QVERIFY(menu.top() >= button.bottom() + 4);

        QTest::mouseClick(find(QStringLiteral("mark-milestone")), Qt::LeftButton);
        QCOMPARE(calls, QStringList { QStringLiteral("milestone") });
        // The menu has to be closed before the next click, because a click on the button while it
        // is open closes it instead of opening it.
        QTRY_VERIFY(!saveButton()->isMenuOpen());

        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTest::mouseClick(find(QStringLiteral("history-current-scene")), Qt::LeftButton);
        QCOMPARE(calls, (QStringList { QStringLiteral("milestone"), QStringLiteral("history") }));
    }

    void secondTapClosesTheMenu()
    {
        showBook();
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QVERIFY(openMenu());
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        // The layer counts as closing at once, so openMenu() already gives null; isMenuOpen() may
        // follow later, when the menu has gone.
        QVERIFY(!openMenu());
        QTRY_VERIFY(!saveButton()->isMenuOpen());
        // Once closed, the next tap opens it again.
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QVERIFY(openMenu());
        QVERIFY(saveButton()->isMenuOpen());
    }

    void closingTheMenuLeavesASheetBeneathAlone()
    {
        showBook();
        const QFuture<QVariant> sheet
            = showMorvaneSheet(m_frame.get(), [] { return new QLabel("…"); });
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!saveButton()->isMenuOpen());
        // The future of a sheet that is still open is unfinished, so this catches a closing that
        // takes the sheet along with the menu or instead of it.
        QVERIFY(!sheet.isFinished());
    }

    void dragRegionMovesAndMaximisesTheWindow()
    {
        QWidget *region = find(QStringLiteral("window-drag-region"));
        QTest::mouseDClick(region, Qt::LeftButton, {}, QPoint(30, 20));
        QCOMPARE(m_actions->toggles, 1);

        QTest::mousePress(region, Qt::LeftButton, {}, QPoint(30, 20));
        // One pixel is not yet a drag: the pointer goes from 30 to 31 and nothing is asked. The
        // move to 60 starts the drag, which is asked for once.
        QTest::mouseMove(region, QPoint(31, 20));
        QCOMPARE(m_actions->drags, 0);
        QTest::mouseMove(region, QPoint(60, 25));
        QTest::mouseRelease(region, Qt::LeftButton, {}, QPoint(60, 25));
        QCOMPARE(m_actions->drags, 1);
    }

    void sheetsHangBelowTheTitleBar()
    {
        // The sheet is asked for from the title bar itself, yet it has to hang in the content
        // area, its top level with the bar's lower edge. The check on its position waits, as the
        // sheet may reach its place late.
        showMorvaneSheet(find(QStringLiteral("morvane-window-title-bar")),
            [] { return new QLabel(QStringLiteral("Форма")); });
        auto *surface = find(QStringLiteral("morvane-sheet-surface"));
        QVERIFY(surface);
        QTRY_COMPARE(surface->mapTo(m_frame.get(), QPoint()).y(), kWindowTitleBarHeight);
        QVERIFY(m_frame->contentArea()->isAncestorOf(surface));
    }
};

MORVANE_TEST(TestMorvaneWindowTitleBar)
#include "tst_morvane_window_title_bar.moc"
