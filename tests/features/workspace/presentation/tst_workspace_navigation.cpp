#include "features/workspace/presentation/navigation_deletion_sheets.h"
#include "features/workspace/presentation/navigation_rows.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace morvane;

namespace {

QList<NavigationChapter> book(int chapters)
{
    QList<NavigationChapter> result;
    const QStringList titles { QStringLiteral("Начало"), QStringLiteral("Дорога"),
        QStringLiteral("Сад"), QStringLiteral("Конец") };
    for (int i = 0; i < chapters; ++i)
        result.append({ QStringLiteral("c%1").arg(i + 1), titles.value(i) });
    return result;
}

// The navigation in a window, every action writing down what it was asked.
struct Panel
{
    explicit Panel(int chapters = 4, int pages = 3, bool everyAction = true)
    {
        inputs.words = 1500;
        inputs.openChapterId = QStringLiteral("c1");
        inputs.chapters = book(chapters);
        for (int i = 0; i < chapters; ++i)
            inputs.pageCounts.insert(QStringLiteral("c%1").arg(i + 1), 2);
        inputs.openChapterPageCount = pages;
        inputs.pageTitles = { QStringLiteral("Утро"), QString() };
        inputs.selectedPage = 1;
        const auto note = [this](const QString &line) { log.append(line); };
        actions.selectChapter = [note](const QString &id) { note(QStringLiteral("select ") + id); };
        actions.renameChapter = [note](const QString &id, const QString &title) {
            note(QStringLiteral("rename %1 %2").arg(id, title));
        };
        actions.selectPage = [note](int page) { note(QStringLiteral("page %1").arg(page)); };
        if (everyAction) {
            actions.createChapter = [note] { note(QStringLiteral("create chapter")); };
            actions.deleteChapter = [note](const QString &id) { note(QStringLiteral("delete ") + id); };
            actions.moveChapter = [note](const QString &id, int target) {
                note(QStringLiteral("move %1 %2").arg(id).arg(target));
            };
            actions.chapterHistory = [note](const QString &id) { note(QStringLiteral("history ") + id); };
            actions.createPage = [note] { note(QStringLiteral("create page")); };
            actions.deletePage = [note](int index) { note(QStringLiteral("delete page %1").arg(index)); };
            actions.movePage = [note](int from, int to) {
                note(QStringLiteral("move page %1 %2").arg(from).arg(to));
            };
            actions.movePageToChapter = [note](int index, const QString &id) {
                note(QStringLiteral("page %1 to %2").arg(index).arg(id));
            };
            actions.pageHistory = [note](int page) { note(QStringLiteral("page history %1").arg(page)); };
            actions.saveVersionAtPage = [note](int page) { note(QStringLiteral("milestone %1").arg(page)); };
        }
        window.resize(900, 700);
        navigation = new WorkspaceNavigation(inputs, actions, &window);
        navigation->setGeometry(0, 0, 276, 700);
        window.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window);
    }

    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window.findChild<T *>(key);
    }
    // The keys of the menu that is open now.
    QStringList menuKeys() const
    {
        QStringList keys;
        QWidget *menu = find(QStringLiteral("morvane-context-menu"));
        if (!menu)
            return keys;
        for (QWidget *row : menu->findChildren<QWidget *>()) {
            if (!row->objectName().isEmpty() && row->objectName() != QStringLiteral("morvane-context-menu-title"))
                keys.append(row->objectName());
        }
        return keys;
    }
    void closeMenus() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }

    bool drop(QWidget *target, const QString &mime, const QByteArray &data)
    {
        QMimeData payload;
        payload.setData(mime, data);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::MoveAction, &payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropped);
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }

    WorkspaceNavigationInputs inputs;
    WorkspaceNavigationActions actions;
    QStringList log;
    QWidget window;
    WorkspaceNavigation *navigation = nullptr;
};

} // namespace

class TestWorkspaceNavigation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Sheets and menus close with their window.
        QCoreApplication::processEvents();
    }

    void metricsAndRows()
    {
        Panel panel;
        QCOMPARE(panel.find<QLabel>(QStringLiteral("chapter-title-text-c2"))->property("fullText").toString(),
            QStringLiteral("Дорога"));
        QStringList metrics;
        for (QLabel *label : panel.find(QStringLiteral("manuscript-metrics"))->findChildren<QLabel *>())
            metrics.append(label->text());
        // The open chapter counts 3 pages, the others 2 each.
        QCOMPARE(metrics, (QStringList { QStringLiteral("1.5 тыс. слов"), QStringLiteral("4 главы"),
                              QStringLiteral("9 страниц") }));
        QVERIFY(panel.find(QStringLiteral("chapter-group-c1")));
        QVERIFY(!panel.find(QStringLiteral("chapter-group-c2")));
        QVERIFY(panel.find(QStringLiteral("page-tile-3")));
        QVERIFY(!panel.find(QStringLiteral("page-tile-4")));
        // Pages without a title are named by their book page.
        QCOMPARE(panel.find<QLabel>(QStringLiteral("page-title-1"))->property("fullText").toString(),
            QStringLiteral("Утро"));
        QCOMPARE(panel.find<QLabel>(QStringLiteral("page-title-2"))->property("fullText").toString(),
            QStringLiteral("Страница 2"));
        QVERIFY(panel.find(QStringLiteral("create-page")));

        QTest::mouseClick(panel.find(QStringLiteral("chapter-tile-c3")), Qt::LeftButton);
        QTest::mouseClick(panel.find(QStringLiteral("page-tile-2")), Qt::LeftButton);
        QCOMPARE(panel.log, (QStringList { QStringLiteral("select c3"), QStringLiteral("page 2") }));

        // Fewer pages drop the rows beyond the new count.
        panel.inputs.openChapterPageCount = 2;
        panel.navigation->setInputs(panel.inputs);
        QCoreApplication::processEvents();
        QVERIFY(!panel.find(QStringLiteral("page-tile-3")));
    }

    void chapterMenuOffersWhatTheBookAllows()
    {
        {
            Panel panel;
            QTest::mouseClick(panel.find(QStringLiteral("chapter-menu-c1")), Qt::LeftButton);
            QCOMPARE(panel.menuKeys(),
                (QStringList { QStringLiteral("rename-chapter-c1"), QStringLiteral("history-chapter-c1"),
                    QStringLiteral("move-down-chapter-c1"), QStringLiteral("delete-chapter-c1") }));
            QTest::mouseClick(panel.find(QStringLiteral("move-down-chapter-c1")), Qt::LeftButton);
            QCOMPARE(panel.log, QStringList { QStringLiteral("move c1 1") });
        }
        {
            // One chapter and no move action: neither deleting nor moving is offered.
            Panel panel(1, 3, false);
            QVERIFY(!panel.find(QStringLiteral("drag-chapter-c1")));
            QTest::mouseClick(panel.find(QStringLiteral("chapter-menu-c1")), Qt::LeftButton);
            QCOMPARE(panel.menuKeys(), QStringList { QStringLiteral("rename-chapter-c1") });
        }
    }

    void renaming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("new title, trimmed") << QStringLiteral("  Дорога домой ") << int(Qt::Key_Return)
                                            << QStringList { QStringLiteral("rename c2 Дорога домой") }
                                            << QStringLiteral("  Дорога домой ");
        QTest::newRow("blanks") << QStringLiteral("  ") << int(Qt::Key_Return) << QStringList {}
                                << QStringLiteral("  ");
        QTest::newRow("same title") << QStringLiteral("Дорога") << int(Qt::Key_Return)
                                    << QStringList {} << QStringLiteral("Дорога");
        QTest::newRow("escape") << QStringLiteral("Другое") << int(Qt::Key_Escape) << QStringList {}
                                << QStringLiteral("Дорога");
    }
    void renaming()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QStringList, calls);
        QFETCH(QString, fieldAfter);
        Panel panel;
        auto *tile = panel.find<ChapterTile>(QStringLiteral("chapter-tile-c2"));
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_F2);
        QVERIFY(tile->renaming());
        auto *field = panel.find<QLineEdit>(QStringLiteral("rename-chapter-field-c2"));
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->selectedText(), QStringLiteral("Дорога"));
        field->setText(typed);
        QTest::keyClick(field, Qt::Key(key));
        QVERIFY(!tile->renaming());
        QCOMPARE(panel.log, calls);
        QCOMPARE(field->text(), fieldAfter);
        // The keyboard stays with the chapter, not with whatever followed the field.
        QVERIFY(tile->hasFocus());
    }

    void chapterDropsReorder()
    {
        Panel panel;
        QWidget *list = panel.find(QStringLiteral("chapter-list"));
        QWidget *second = panel.find(QStringLiteral("chapter-entry-c2"));
        // Dropping the first chapter on the lower half of the second puts it in second place.
        QMimeData payload;
        payload.setData(WorkspaceNavigation::chapterMime(), QByteArrayLiteral("c1"));
        const QPoint below = second->geometry().center() + QPoint(0, second->height() / 4);
        QDragEnterEvent enter(below, Qt::MoveAction, &payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(below), Qt::MoveAction, &payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &dropped);
        QTRY_COMPARE(panel.log, QStringList { QStringLiteral("move c1 1") });
    }

    void pageDrops()
    {
        Panel panel;
        const QByteArray second = WorkspaceNavigation::encodePage({ QStringLiteral("c1"), 1 });
        const QString mime = WorkspaceNavigation::pageMime();
        // Onto another chapter's row: moved there. Onto its own chapter's row: refused.
        QVERIFY(panel.drop(panel.find(QStringLiteral("page-drop-chapter-c3")), mime, second));
        QVERIFY(!panel.drop(panel.find(QStringLiteral("page-drop-chapter-c1")), mime, second));
        // Onto another page's place: moved; onto its own place: nothing.
        QVERIFY(panel.drop(panel.find(QStringLiteral("page-drop-position-3")), mime, second));
        QVERIFY(!panel.drop(panel.find(QStringLiteral("page-drop-position-2")), mime, second));
        QTRY_COMPARE(panel.log,
            (QStringList { QStringLiteral("page 1 to c3"), QStringLiteral("move page 1 2") }));
    }

    void singlePageOffersNoPageMovesOrDeletion()
    {
        Panel panel(4, 1);
        QVERIFY(!panel.find(QStringLiteral("drag-page-1")));
        QTest::mouseClick(panel.find(QStringLiteral("page-menu-1")), Qt::LeftButton);
        QCOMPARE(panel.menuKeys(),
            (QStringList { QStringLiteral("history-page-1"), QStringLiteral("milestone-page-1") }));
        panel.closeMenus();
        const QByteArray page = WorkspaceNavigation::encodePage({ QStringLiteral("c1"), 0 });
        QVERIFY(!panel.drop(panel.find(QStringLiteral("page-drop-chapter-c2")),
            WorkspaceNavigation::pageMime(), page));
    }

    void pageMenuOfAMiddlePage()
    {
        Panel panel;
        QTest::mouseClick(panel.find(QStringLiteral("page-tile-2")), Qt::LeftButton, {}, QPoint(4, 4));
        panel.log.clear();
        auto *row = panel.find(QStringLiteral("page-tile-2"))->parentWidget()->parentWidget()->parentWidget();
        static_cast<NavigationPageRow *>(row)->openMenu(std::nullopt);
        QCOMPARE(panel.menuKeys(),
            (QStringList { QStringLiteral("history-page-2"), QStringLiteral("milestone-page-2"),
                QStringLiteral("move-up-page-2"), QStringLiteral("move-down-page-2"),
                QStringLiteral("delete-page-2") }));
        QTest::mouseClick(panel.find(QStringLiteral("move-up-page-2")), Qt::LeftButton);
        QCOMPARE(panel.log, QStringList { QStringLiteral("move page 1 0") });
    }

    void deletingAChapterAsksFirst()
    {
        Panel panel;
        panel.inputs.pageCounts.insert(QStringLiteral("c3"), 1);
        panel.navigation->setInputs(panel.inputs);
        QTest::mouseClick(panel.find(QStringLiteral("chapter-menu-c1")), Qt::LeftButton);
        panel.navigation->askToDeleteChapter(panel.navigation->outline().entries[2]);
        QPushButton *confirm = nullptr;
        QTRY_VERIFY((confirm = panel.find<QPushButton>(QStringLiteral("confirm-delete-chapter"))));
        QCOMPARE(panel.find<QLabel>(QStringLiteral("deletion-warning-text"))->text().contains(
                     QStringLiteral("Страница и весь текст главы будут удалены.")),
            true);
        QVERIFY(panel.log.isEmpty());
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(panel.log, QStringList { QStringLiteral("delete c3") });
    }

    void theSelectedPageIsRevealed()
    {
        Panel panel(4, 40);
        panel.navigation->setGeometry(0, 0, 276, 360);
        QCoreApplication::processEvents();
        QWidget *viewport = panel.navigation->chapterScroll()->viewport();
        const auto shown = [&](int page) {
            QWidget *row = panel.find(QStringLiteral("page-row-%1").arg(page));
            const QRect inViewport(row->mapTo(viewport, QPoint(0, 0)), row->size());
            return viewport->rect().contains(inViewport);
        };
        QVERIFY(!shown(30));
        panel.navigation->setVisiblePage(30);
        QTRY_VERIFY(shown(30));
        // Let the reveal's scroll come to rest.
        QTest::qWait(WorkspaceNavigation::kRevealMs + 50);
        QCOMPARE(panel.navigation->selectedPage(), 30);
        // Moving up to a page already in view does not scroll.
        const int offset = panel.navigation->chapterScroll()->verticalScrollBar()->value();
        panel.navigation->setVisiblePage(29);
        QTest::qWait(WorkspaceNavigation::kRevealMs + 50);
        QCOMPARE(panel.navigation->chapterScroll()->verticalScrollBar()->value(), offset);
        QVERIFY(!panel.log.contains(QStringLiteral("page 29")));
    }

    // A chapter of thousands of pages: the list makes rows only around the view (making all
    // of them froze the window for minutes), yet every page can be reached, each row names its
    // own page wherever it was reused, and Tab walks the pages in order.
    void aLongChapterHasRowsAroundTheView()
    {
        Panel panel(4, 5000);
        panel.navigation->setGeometry(0, 0, 276, 500);
        QCoreApplication::processEvents();
        const auto rowCount = [&] { return panel.window.findChildren<NavigationPageRow *>().size(); };
        QVERIFY2(rowCount() < 300, qPrintable(QString::number(rowCount())));
        QWidget *viewport = panel.navigation->chapterScroll()->viewport();
        const auto shown = [&](int page) {
            QWidget *row = panel.find(QStringLiteral("page-row-%1").arg(page));
            return row && row->isVisible()
                && viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
        };
        QVERIFY(shown(1));

        panel.navigation->setVisiblePage(4000);
        QTRY_VERIFY(shown(4000));
        QTest::qWait(WorkspaceNavigation::kRevealMs + 50);
        QVERIFY(rowCount() < 300);
        QCOMPARE(panel.find<QLabel>(QStringLiteral("page-title-4000"))->property("fullText").toString(),
            QStringLiteral("Страница 4000"));
        QVERIFY(panel.find(QStringLiteral("page-menu-4000")));
        // The page's own menu, from the row reused for it.
        auto *row = static_cast<NavigationPageRow *>(
            panel.find(QStringLiteral("page-tile-4000"))->parentWidget()->parentWidget()->parentWidget());
        QCOMPARE(row->page().index, 3999);
        row->openMenu(std::nullopt);
        QVERIFY(panel.menuKeys().contains(QStringLiteral("delete-page-4000")));
        panel.closeMenus();
        QTest::mouseClick(panel.find(QStringLiteral("page-tile-4001")), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(panel.log.last(), QStringLiteral("page 4001"));

        QWidget *tile = panel.find(QStringLiteral("page-tile-3998"));
        tile->setFocus(Qt::TabFocusReason);
        QWidget *next = tile->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QVERIFY(next);
        QCOMPARE(next->objectName(), QStringLiteral("page-menu-3998"));
        next = next->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), QStringLiteral("page-tile-3999"));

        // Scrolled far away, the row with the keyboard keeps it and the list stays put.
        QScrollBar *bar = panel.navigation->chapterScroll()->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        QCOMPARE(QApplication::focusWidget(), tile);
        QVERIFY(shown(2));
        auto *focusedTitle = panel.find<QLabel>(QStringLiteral("page-title-3998"));
        QVERIFY(focusedTitle && tile->isAncestorOf(focusedTitle));
        panel.navigation->setVisiblePage(2);
        QTRY_VERIFY(shown(2));
        // Fewer pages: the list ends at the new last page.
        panel.inputs.openChapterPageCount = 3;
        panel.navigation->setInputs(panel.inputs);
        QCoreApplication::processEvents();
        QVERIFY(panel.find(QStringLiteral("page-tile-3")));
        QVERIFY(!panel.find(QStringLiteral("page-tile-4")));
        QCOMPARE(rowCount(), 3);
    }

    void deletionWarnings_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unknown") << -1 << QStringLiteral("Все страницы и весь текст главы будут удалены.");
        QTest::newRow("one") << 1 << QStringLiteral("Страница и весь текст главы будут удалены.");
        QTest::newRow("several") << 4 << QStringLiteral("Все страницы главы (4) и весь текст будут удалены.");
    }
    void deletionWarnings()
    {
        QFETCH(int, pages);
        QFETCH(QString, warning);
        QCOMPARE(chapterDeletionWarning(pages < 0 ? std::nullopt : std::optional<int>(pages)), warning);
    }
};

MORVANE_TEST(TestWorkspaceNavigation)
#include "tst_workspace_navigation.moc"
