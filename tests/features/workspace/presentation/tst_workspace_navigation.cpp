#include "core/ui/morvane_theme.h"
#include "features/workspace/presentation/navigation_deletion_sheets.h"
#include "features/workspace/presentation/navigation_list_model.h"
#include "features/workspace/presentation/navigation_list_view.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "support/test_registry.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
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
        inputs.pageTitles = { { 0, QStringLiteral("Утро") } };
        inputs.selectedPage = 1;
        const auto note = [this](const QString &line) { log.append(line); };
        actions.selectChapter = [note](const QString &id) { note(QStringLiteral("select ") + id); };
        actions.renameChapter = [note](const QString &id, const QString &title) {
            note(QStringLiteral("rename %1 %2").arg(id, title));
        };
        actions.selectPage = [note](int page) { note(QStringLiteral("page %1").arg(page)); };
        if (everyAction) {
            actions.createChapter = [note] { note(QStringLiteral("create chapter")); };
            actions.deleteChapter
                = [note](const QString &id) { note(QStringLiteral("delete ") + id); };
            actions.moveChapter = [note](const QString &id, int target) {
                note(QStringLiteral("move %1 %2").arg(id).arg(target));
            };
            actions.chapterHistory
                = [note](const QString &id) { note(QStringLiteral("history ") + id); };
            actions.createPage = [note] { note(QStringLiteral("create page")); };
            actions.deletePage
                = [note](int index) { note(QStringLiteral("delete page %1").arg(index)); };
            actions.movePage = [note](int from, int to) {
                note(QStringLiteral("move page %1 %2").arg(from).arg(to));
            };
            actions.movePageToChapter = [note](int index, const QString &id) {
                note(QStringLiteral("page %1 to %2").arg(index).arg(id));
            };
            actions.pageHistory
                = [note](int page) { note(QStringLiteral("page history %1").arg(page)); };
            actions.saveVersionAtPage
                = [note](int page) { note(QStringLiteral("milestone %1").arg(page)); };
        }
        window.resize(900, 700);
        navigation = new WorkspaceNavigation(inputs, actions, &window);
        navigation->setGeometry(0, 0, 276, 700);
        window.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window);
    }

    template <typename T = QWidget> T *find(const QString &key) const
    {
        return window.findChild<T *>(key);
    }
    NavigationListView *list() const { return navigation->chapterList(); }
    QWidget *viewport() const { return list()->viewport(); }
    // Where a row's part is in the list's viewport; empty when the list has no such part now.
    QRect rect(const QString &key) const { return list()->elementRect(key); }
    bool has(const QString &key) const { return rect(key).isValid(); }
    QString text(const QString &key) const { return list()->indexOfKey(key).data().toString(); }
    bool shown(const QString &key) const
    {
        return has(key) && viewport()->rect().contains(rect(key));
    }
    void click(const QString &key, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTest::mouseClick(viewport(), button, {}, rect(key).center());
    }
    // The keys of the menu that is open now.
    QStringList menuKeys() const
    {
        QStringList keys;
        QWidget *menu = nullptr;
        for (QWidget *card :
            window.findChildren<QWidget *>(QStringLiteral("morvane-context-menu"))) {
            if (card->isVisible())
                menu = card;
        }
        if (!menu)
            return keys;
        for (QWidget *row : menu->findChildren<QWidget *>()) {
            if (!row->objectName().isEmpty()
                && row->objectName() != QStringLiteral("morvane-context-menu-title"))
                keys.append(row->objectName());
        }
        return keys;
    }
    void closeMenus() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }

    // A drag of `data` entering the list and dropped at `at`; whether the list took it.
    bool dropAt(QPoint at, const QString &mime, const QByteArray &data)
    {
        QMimeData payload;
        payload.setData(mime, data);
        QDragEnterEvent enter(at, Qt::MoveAction, &payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &payload, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &dropped);
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }
    bool drop(const QString &key, const QString &mime, const QByteArray &data)
    {
        return dropAt(rect(key).center(), mime, data);
    }

    WorkspaceNavigationInputs inputs;
    WorkspaceNavigationActions actions;
    QStringList log;
    QWidget window;
    WorkspaceNavigation *navigation = nullptr;
};

// How far right the ink of a row's title reaches, in the list's viewport.
int inkRightOf(const Panel &panel, const QString &key)
{
    const QRect title = panel.rect(key);
    const QImage image = panel.viewport()->grab(title).toImage();
    const QRgb background = image.pixel(image.width() - 1, 0);
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                right = std::max(right, x);
        }
    }
    return right;
}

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
        QCOMPARE(panel.text(QStringLiteral("chapter-title-text-c2")), QStringLiteral("Дорога"));
        QStringList metrics;
        for (QLabel *label :
            panel.find(QStringLiteral("manuscript-metrics"))->findChildren<QLabel *>())
            metrics.append(label->text());
        // The open chapter counts 3 pages, the others 2 each.
        QCOMPARE(metrics,
            (QStringList { QStringLiteral("1.5 тыс. слов"), QStringLiteral("4 главы"),
                QStringLiteral("9 страниц") }));
        QVERIFY(panel.has(QStringLiteral("chapter-group-c1")));
        QVERIFY(!panel.has(QStringLiteral("chapter-group-c2")));
        QVERIFY(panel.has(QStringLiteral("page-tile-3")));
        QVERIFY(!panel.has(QStringLiteral("page-tile-4")));
        // The group holds the open chapter's tile and its pages, and the next chapter follows it.
        QVERIFY(panel.rect(QStringLiteral("chapter-group-c1"))
                    .contains(panel.rect(QStringLiteral("page-tile-3"))));
        QVERIFY(panel.rect(QStringLiteral("chapter-tile-c2")).top()
            > panel.rect(QStringLiteral("create-page")).bottom());
        // Pages without a title are named by their book page.
        QCOMPARE(panel.text(QStringLiteral("page-title-1")), QStringLiteral("Утро"));
        QCOMPARE(panel.text(QStringLiteral("page-title-2")), QStringLiteral("Страница 2"));
        QVERIFY(panel.has(QStringLiteral("create-page")));
        // What a screen reader says of a chapter and a page.
        QCOMPARE(panel.list()
                     ->indexOfKey(QStringLiteral("chapter-tile-c2"))
                     .data(Qt::AccessibleTextRole)
                     .toString(),
            QStringLiteral("Глава 2: Дорога"));
        QCOMPARE(panel.list()
                     ->indexOfKey(QStringLiteral("page-tile-2"))
                     .data(Qt::AccessibleTextRole)
                     .toString(),
            QStringLiteral("Страница 2"));
        // ...and which of them it reads as selected: the open chapter and the selected page.
        const auto selected = [&] {
            QStringList keys;
            for (const QModelIndex &index : panel.list()->selectionModel()->selectedIndexes())
                keys.append(index.data(NavigationListModel::KeyRole).toString());
            keys.sort();
            return keys;
        };
        QCOMPARE(selected(),
            (QStringList { QStringLiteral("chapter-tile-c1"), QStringLiteral("page-tile-1") }));
        panel.navigation->setVisiblePage(3);
        QCOMPARE(selected(),
            (QStringList { QStringLiteral("chapter-tile-c1"), QStringLiteral("page-tile-3") }));

        panel.click(QStringLiteral("chapter-tile-c3"));
        panel.click(QStringLiteral("page-tile-2"));
        panel.click(QStringLiteral("create-page"));
        QCOMPARE(panel.log,
            (QStringList { QStringLiteral("select c3"), QStringLiteral("page 2"),
                QStringLiteral("create page") }));

        // Fewer pages drop the rows beyond the new count.
        panel.inputs.openChapterPageCount = 2;
        panel.navigation->setInputs(panel.inputs);
        QVERIFY(!panel.has(QStringLiteral("page-tile-3")));
        QVERIFY(panel.has(QStringLiteral("page-tile-2")));
    }

    // A title is the author's text, never markup: "<b>" is painted as its characters.
    void titlesArePaintedAsPlainText()
    {
        Panel panel;
        panel.inputs.chapters
            = QList<NavigationChapter> { { QStringLiteral("c1"), QStringLiteral("Начало") },
                  { QStringLiteral("c2"), QStringLiteral("Сад") },
                  { QStringLiteral("c3"), QStringLiteral("<b>Сад</b>") } };
        panel.navigation->setInputs(panel.inputs);
        QCoreApplication::processEvents();
        const int plain = inkRightOf(panel, QStringLiteral("chapter-title-text-c2"));
        const int marked = inkRightOf(panel, QStringLiteral("chapter-title-text-c3"));
        QVERIFY(plain > 0);
        const QFontMetrics metrics(theme::interfaceFont(12.5, QFont::Medium));
        QVERIFY2(marked - plain >= metrics.horizontalAdvance(QStringLiteral("<b></b>")) / 2,
            qPrintable(QStringLiteral("%1 against %2").arg(marked).arg(plain)));
    }

    void chapterMenuOffersWhatTheBookAllows()
    {
        {
            Panel panel;
            panel.click(QStringLiteral("chapter-menu-c1"));
            QCOMPARE(panel.menuKeys(),
                (QStringList { QStringLiteral("rename-chapter-c1"),
                    QStringLiteral("history-chapter-c1"), QStringLiteral("move-down-chapter-c1"),
                    QStringLiteral("delete-chapter-c1") }));
            QTest::mouseClick(panel.find(QStringLiteral("move-down-chapter-c1")), Qt::LeftButton);
            QCOMPARE(panel.log, QStringList { QStringLiteral("move c1 1") });
            // A secondary click opens the same menu at the pointer, for a chapter that is not open.
            panel.click(QStringLiteral("chapter-tile-c4"), Qt::RightButton);
            QCOMPARE(panel.menuKeys(),
                (QStringList { QStringLiteral("rename-chapter-c4"),
                    QStringLiteral("history-chapter-c4"), QStringLiteral("move-up-chapter-c4"),
                    QStringLiteral("delete-chapter-c4") }));
            panel.closeMenus();
        }
        {
            // One chapter and no move action: neither deleting nor moving is offered.
            Panel panel(1, 3, false);
            QVERIFY(!panel.has(QStringLiteral("drag-chapter-c1")));
            panel.click(QStringLiteral("chapter-menu-c1"));
            QCOMPARE(panel.menuKeys(), QStringList { QStringLiteral("rename-chapter-c1") });
        }
    }

    void renaming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("new title, trimmed")
            << QStringLiteral("  Дорога домой ") << int(Qt::Key_Return)
            << QStringList { QStringLiteral("rename c2 Дорога домой") };
        QTest::newRow("blanks") << QStringLiteral("  ") << int(Qt::Key_Return) << QStringList {};
        QTest::newRow("same title")
            << QStringLiteral("Дорога") << int(Qt::Key_Return) << QStringList {};
        QTest::newRow("escape") << QStringLiteral("Другое") << int(Qt::Key_Escape)
                                << QStringList {};
        QTest::newRow("tab") << QStringLiteral("Путь") << int(Qt::Key_Tab)
                             << QStringList { QStringLiteral("rename c2 Путь") };
    }
    void renaming()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QStringList, calls);
        Panel panel;
        NavigationListView *list = panel.list();
        const QModelIndex chapter = list->indexOfKey(QStringLiteral("chapter-tile-c2"));
        list->setCurrentIndex(chapter);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_F2);
        QCOMPARE(list->renamingChapter(), std::optional<QString>(QStringLiteral("c2")));
        auto *field = panel.find<QLineEdit>(QStringLiteral("rename-chapter-field-c2"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->selectedText(), QStringLiteral("Дорога"));
        field->setText(typed);
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(list->renamingChapter(), std::nullopt);
        QCOMPARE(panel.log, calls);
        // The row keeps the chapter's title until the book renames it.
        QCOMPARE(panel.text(QStringLiteral("chapter-title-text-c2")), QStringLiteral("Дорога"));
        // The keyboard stays with the chapter, not with whatever followed the field.
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex(), chapter);
    }

    // Inputs arrive after every layout of the text: they neither end a rename nor replace what
    // the author typed, and a rename the author leaves (a click elsewhere) is committed.
    void renamingSurvivesNewInputs()
    {
        Panel panel;
        QLineEdit other(&panel.window);
        other.setGeometry(400, 10, 200, 30);
        other.show();
        panel.click(QStringLiteral("chapter-menu-c1"));
        QTest::mouseClick(panel.find(QStringLiteral("rename-chapter-c1")), Qt::LeftButton);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = panel.find<QLineEdit>(QStringLiteral("rename-chapter-field-c1"))));
        QTRY_VERIFY(field->hasFocus());
        field->setText(QStringLiteral("Пролог"));
        panel.inputs.openChapterPageCount = 4;
        (*panel.inputs.chapters)[0].title = QStringLiteral("Начало книги");
        panel.inputs.selectedPage = 2;
        panel.navigation->setInputs(panel.inputs);
        QCoreApplication::processEvents();
        QCOMPARE(panel.list()->renamingChapter(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(field->text(), QStringLiteral("Пролог"));
        QVERIFY(field->hasFocus());
        other.setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(panel.log, QStringList { QStringLiteral("rename c1 Пролог") });
        QCOMPARE(panel.list()->renamingChapter(), std::nullopt);
    }

    // Opening another chapter moves pages from under one chapter to under another: the chapter
    // rows in between stay themselves, so the chapter just clicked keeps the keyboard (F2 renames
    // it, not another) and a rename elsewhere goes on.
    void chapterRowsStayThemselvesWhenAnotherChapterOpens()
    {
        Panel panel;
        NavigationListView *list = panel.list();
        panel.click(QStringLiteral("chapter-tile-c3"));
        QCOMPARE(panel.log, QStringList { QStringLiteral("select c3") });
        panel.inputs.openChapterId = QStringLiteral("c3");
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("chapter-tile-c3")));
        QTest::keyClick(list, Qt::Key_F2);
        QCOMPARE(list->renamingChapter(), std::optional<QString>(QStringLiteral("c3")));
        auto *field = panel.find<QLineEdit>(QStringLiteral("rename-chapter-field-c3"));
        QVERIFY(field);
        field->setText(QStringLiteral("Сад камней"));
        panel.inputs.openChapterId = QStringLiteral("c2");
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(list->renamingChapter(), std::optional<QString>(QStringLiteral("c3")));
        QCOMPARE(field->text(), QStringLiteral("Сад камней"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(panel.log.last(), QStringLiteral("rename c3 Сад камней"));
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("chapter-tile-c3")));
    }

    void chapterDropsReorder_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("first below the second")
            << QStringLiteral("c1") << QStringLiteral("c2") << true
            << QStringList { QStringLiteral("move c1 1") };
        QTest::newRow("last above the first")
            << QStringLiteral("c4") << QStringLiteral("c1") << false
            << QStringList { QStringLiteral("move c4 0") };
        QTest::newRow("second below the last")
            << QStringLiteral("c2") << QStringLiteral("c4") << true
            << QStringList { QStringLiteral("move c2 3") };
        QTest::newRow("onto its own place")
            << QStringLiteral("c3") << QStringLiteral("c3") << true << QStringList {};
        // The open chapter's entry is its whole group: its lower half lies among its pages.
        QTest::newRow("below the open group")
            << QStringLiteral("c3") << QStringLiteral("c1") << true
            << QStringList { QStringLiteral("move c3 1") };
    }
    void chapterDropsReorder()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, lowerHalf);
        QFETCH(QStringList, calls);
        Panel panel;
        const QRect entry = panel.rect(QStringLiteral("chapter-entry-") + onto);
        const QPoint at = entry.center() + QPoint(0, (lowerHalf ? 1 : -1) * entry.height() / 4);
        QVERIFY(panel.dropAt(at, WorkspaceNavigation::chapterMime(), dragged.toUtf8()));
        QTRY_COMPARE(panel.log, calls);
        // And nothing later.
        QCoreApplication::processEvents();
        QCOMPARE(panel.log, calls);
    }

    void pageDrops()
    {
        Panel panel;
        const QByteArray second = WorkspaceNavigation::encodePage({ QStringLiteral("c1"), 1 });
        const QString mime = WorkspaceNavigation::pageMime();
        // Onto another chapter's row: moved there. Onto its own chapter's row: refused.
        QVERIFY(panel.drop(QStringLiteral("page-drop-chapter-c3"), mime, second));
        QVERIFY(!panel.drop(QStringLiteral("chapter-tile-c1"), mime, second));
        // Onto another page's place: moved; onto its own place: nothing.
        QVERIFY(panel.drop(QStringLiteral("page-drop-position-3"), mime, second));
        QVERIFY(!panel.drop(QStringLiteral("page-drop-position-2"), mime, second));
        QTRY_COMPARE(panel.log,
            (QStringList { QStringLiteral("page 1 to c3"), QStringLiteral("move page 1 2") }));
        // A chapter dragged over a page is not a page.
        QVERIFY(!panel.drop(QStringLiteral("create-page"), mime, second));
    }

    void singlePageOffersNoPageMovesOrDeletion()
    {
        Panel panel(4, 1);
        QVERIFY(!panel.has(QStringLiteral("drag-page-1")));
        panel.click(QStringLiteral("page-menu-1"));
        QCOMPARE(panel.menuKeys(),
            (QStringList { QStringLiteral("history-page-1"), QStringLiteral("milestone-page-1") }));
        panel.closeMenus();
        const QByteArray page = WorkspaceNavigation::encodePage({ QStringLiteral("c1"), 0 });
        QVERIFY(!panel.drop(
            QStringLiteral("page-drop-chapter-c2"), WorkspaceNavigation::pageMime(), page));
    }

    void pageMenuOfAMiddlePage()
    {
        Panel panel;
        // A page that is not selected shows its actions while the keyboard or the pointer is on it.
        QVERIFY(!panel.has(QStringLiteral("page-menu-2")));
        panel.click(QStringLiteral("page-tile-2"));
        panel.log.clear();
        panel.click(QStringLiteral("page-menu-2"));
        QCOMPARE(panel.menuKeys(),
            (QStringList { QStringLiteral("history-page-2"), QStringLiteral("milestone-page-2"),
                QStringLiteral("move-up-page-2"), QStringLiteral("move-down-page-2"),
                QStringLiteral("delete-page-2") }));
        QTest::mouseClick(panel.find(QStringLiteral("move-up-page-2")), Qt::LeftButton);
        QCOMPARE(panel.log, QStringList { QStringLiteral("move page 1 0") });
    }

    // The list is one stop for Tab: the arrows walk chapters and pages in order, Enter and Space
    // act on the row, the menu key opens its menu, and the keyboard arrives at the selected page.
    void theKeyboardWalksTheRows()
    {
        Panel panel;
        NavigationListView *list = panel.list();
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("page-tile-1")));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("page-tile-2")));
        QVERIFY(panel.has(QStringLiteral("page-menu-2")));
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("create-page")));
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Enter);
        QCOMPARE(panel.log,
            (QStringList { QStringLiteral("page 2"), QStringLiteral("page 3"),
                QStringLiteral("create page"), QStringLiteral("select c2") }));
        QTest::keyClick(list, Qt::Key_Menu);
        QVERIFY(panel.menuKeys().contains(QStringLiteral("rename-chapter-c2")));
        panel.closeMenus();
        QTRY_VERIFY(panel.menuKeys().isEmpty());
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(panel.menuKeys().contains(QStringLiteral("rename-chapter-c2")));
        panel.closeMenus();
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("create-page")));
    }

    // The painted menu buttons and drag handles are named for a screen reader through each
    // row, and only where the book offers them.
    void rowButtonsHaveAccessibleNames_data()
    {
        QTest::addColumn<bool>("everyAction");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QString>("page");
        QTest::newRow("every action") << true << "Действия с главой; Перетащить главу"
                                      << "Действия со страницей; Перетащить страницу 2";
        QTest::newRow("only renaming") << false << "Действия с главой" << QString();
    }
    void rowButtonsHaveAccessibleNames()
    {
        QFETCH(bool, everyAction);
        QFETCH(QString, chapter);
        QFETCH(QString, page);
        Panel panel(4, 3, everyAction);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.list());
        QVERIFY(list);
        QHash<QString, QString> described;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *row = list->child(i);
            described.insert(row->text(QAccessible::Name), row->text(QAccessible::Description));
        }
        QCOMPARE(described.value(QStringLiteral("Глава 2: Дорога")), chapter);
        QCOMPARE(described.value(QStringLiteral("Страница 2")), page);
        // The tooltip of a shown handle says the same.
        if (everyAction) {
            const QModelIndex index = panel.list()->indexOfKey(QStringLiteral("chapter-tile-c1"));
            QCOMPARE(index.data(NavigationListModel::HandleNameRole).toString(),
                QStringLiteral("Перетащить главу"));
        }
    }

    void deletingAChapterAsksFirst()
    {
        Panel panel;
        panel.inputs.pageCounts.insert(QStringLiteral("c3"), 1);
        panel.navigation->setInputs(panel.inputs);
        panel.click(QStringLiteral("chapter-tile-c3"), Qt::RightButton);
        QTest::mouseClick(panel.find(QStringLiteral("delete-chapter-c3")), Qt::LeftButton);
        QPushButton *confirm = nullptr;
        QTRY_VERIFY((confirm = panel.find<QPushButton>(QStringLiteral("confirm-delete-chapter"))));
        QCOMPARE(panel.find<QLabel>(QStringLiteral("deletion-warning-text"))
                     ->text()
                     .contains(QStringLiteral("Страница и весь текст главы будут удалены.")),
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
        QVERIFY(!panel.shown(QStringLiteral("page-row-30")));
        panel.navigation->setVisiblePage(30);
        QTRY_VERIFY(panel.shown(QStringLiteral("page-row-30")));
        QTRY_VERIFY(!panel.navigation->isRevealing());
        QCOMPARE(panel.navigation->selectedPage(), 30);
        // Moving up to a page already in view does not scroll.
        const int offset = panel.list()->verticalScrollBar()->value();
        panel.navigation->setVisiblePage(29);
        QCoreApplication::processEvents();
        QVERIFY(!panel.navigation->isRevealing());
        QCOMPARE(panel.list()->verticalScrollBar()->value(), offset);
        QVERIFY(!panel.log.contains(QStringLiteral("page 29")));
    }

    // A book of a thousand chapters whose open chapter has thousands of pages: no row is a widget,
    // yet every page can be reached, shown, clicked and walked from the keyboard.
    void aLongBookHasNoWidgetPerRow()
    {
        const auto widgets = [](int chapters, int pages) {
            Panel panel(chapters, pages);
            return panel.window.findChildren<QWidget *>().size();
        };
        QCOMPARE(widgets(1200, 5000), widgets(2, 1));

        Panel panel(1200, 5000);
        panel.navigation->setGeometry(0, 0, 276, 500);
        QCoreApplication::processEvents();
        QVERIFY(panel.shown(QStringLiteral("page-row-1")));
        QVERIFY(panel.has(QStringLiteral("chapter-tile-c1200")));

        panel.navigation->setVisiblePage(4000);
        QTRY_VERIFY(panel.shown(QStringLiteral("page-row-4000")));
        QTRY_VERIFY(!panel.navigation->isRevealing());
        QCOMPARE(panel.text(QStringLiteral("page-title-4000")), QStringLiteral("Страница 4000"));
        panel.click(QStringLiteral("page-menu-4000"));
        QVERIFY(panel.menuKeys().contains(QStringLiteral("delete-page-4000")));
        panel.closeMenus();
        panel.click(QStringLiteral("page-tile-4001"));
        QCOMPARE(panel.log.last(), QStringLiteral("page 4001"));

        NavigationListView *list = panel.list();
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("page-tile-4001")));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(panel.log.last(), QStringLiteral("page 4002"));

        // Scrolled far away, the keyboard's row keeps the keyboard and the list stays put.
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex(), list->indexOfKey(QStringLiteral("page-tile-4002")));
        panel.navigation->setVisiblePage(2);
        QTRY_VERIFY(panel.shown(QStringLiteral("page-row-2")));
        // Fewer pages: the list ends at the new last page, and the chapters follow it.
        panel.inputs.openChapterPageCount = 3;
        panel.navigation->setInputs(panel.inputs);
        QVERIFY(panel.has(QStringLiteral("page-tile-3")));
        QVERIFY(!panel.has(QStringLiteral("page-tile-4")));
        QCOMPARE(list->model()->rowCount(), 1200 + 3 + 1);
        QVERIFY(panel.rect(QStringLiteral("chapter-tile-c2")).top()
            > panel.rect(QStringLiteral("page-tile-3")).bottom());
    }

    // The screen hands the inputs again after every Enter in the open chapter: in a chapter of
    // thousands of pages the rows are made again only when something they show changed, while
    // the word count follows at once.
    void newInputsMakeTheRowsAgainOnlyWhenTheyChanged()
    {
        Panel panel(60, 5000);
        const auto metrics = [&] {
            return panel.find(QStringLiteral("manuscript-metrics"))->findChildren<QLabel *>().first()->text();
        };
        const int made = panel.navigation->rowsMade();
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(panel.navigation->rowsMade(), made);
        panel.inputs.words = 2500;
        panel.inputs.selectedPage = 3;
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(panel.navigation->rowsMade(), made);
        QCOMPARE(metrics(), QStringLiteral("2.5 тыс. слов"));
        QCOMPARE(panel.navigation->selectedPage(), 3);

        panel.inputs.pageTitles[1] = QStringLiteral("Полдень");
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(panel.navigation->rowsMade(), made + 1);
        QCOMPARE(panel.text(QStringLiteral("page-title-2")), QStringLiteral("Полдень"));
        panel.inputs.openChapterPageCount = 5001;
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(panel.navigation->rowsMade(), made + 2);
        QVERIFY(panel.has(QStringLiteral("page-tile-5001")));
    }

    // Another chapter opens: its pages stand under it, the old one's are gone.
    void openingAnotherChapterMovesThePages()
    {
        Panel panel;
        panel.inputs.openChapterId = QStringLiteral("c3");
        panel.inputs.openChapterPageCount = 2;
        panel.navigation->setInputs(panel.inputs);
        QVERIFY(panel.has(QStringLiteral("chapter-group-c3")));
        QVERIFY(!panel.has(QStringLiteral("chapter-group-c1")));
        const QRect tile = panel.rect(QStringLiteral("chapter-tile-c3"));
        const QRect page = panel.rect(QStringLiteral("page-tile-1"));
        QVERIFY(page.top() > tile.bottom());
        QVERIFY(panel.rect(QStringLiteral("chapter-tile-c4")).top()
            > panel.rect(QStringLiteral("create-page")).bottom());
        // c1 and c2 each have 2 pages: the third chapter starts at book page 5.
        QCOMPARE(panel.text(QStringLiteral("page-title-2")), QStringLiteral("Страница 6"));
        QCOMPARE(panel.list()->model()->rowCount(), 4 + 2 + 1);
    }

    // A chapter counted by estimate (the book shown before all of it was measured) shows no
    // count, and the book pages after it are marked as guesses until it is counted: the rows
    // of the open chapter below it, what a screen reader says of them, and the total.
    void pagesAfterAnEstimatedChapterAreMarkedAsGuesses()
    {
        Panel panel;
        panel.inputs.openChapterId = QStringLiteral("c3");
        panel.inputs.openChapterPageCount = 2;
        panel.inputs.estimatedCounts = { QStringLiteral("c2") };
        panel.navigation->setInputs(panel.inputs);
        const auto total = [&] {
            return panel.find(QStringLiteral("manuscript-metrics"))
                ->findChildren<QLabel *>()
                .at(2)
                ->text();
        };
        QCOMPARE(panel.text(QStringLiteral("page-title-2")), QStringLiteral("Страница ≈6"));
        QCOMPARE(panel.list()
                     ->indexOfKey(QStringLiteral("page-tile-2"))
                     .data(Qt::AccessibleTextRole)
                     .toString(),
            QStringLiteral("Страница ≈6"));
        QCOMPARE(total(), QStringLiteral("≈8 страниц"));
        QCOMPARE(panel.navigation->outline().entries.at(1).pageCount, std::nullopt);

        // Counted: the same numbers, now as fact.
        panel.inputs.estimatedCounts.clear();
        panel.navigation->setInputs(panel.inputs);
        QCOMPARE(panel.text(QStringLiteral("page-title-2")), QStringLiteral("Страница 6"));
        QCOMPARE(total(), QStringLiteral("8 страниц"));
        QCOMPARE(panel.navigation->outline().entries.at(1).pageCount, 2);
    }

    void deletionWarnings_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unknown") << -1
                                 << QStringLiteral(
                                        "Все страницы и весь текст главы будут удалены.");
        QTest::newRow("one") << 1 << QStringLiteral("Страница и весь текст главы будут удалены.");
        QTest::newRow("several") << 4
                                 << QStringLiteral(
                                        "Все страницы главы (4) и весь текст будут удалены.");
    }
    void deletionWarnings()
    {
        QFETCH(int, pages);
        QFETCH(QString, warning);
        QCOMPARE(
            chapterDeletionWarning(pages < 0 ? std::nullopt : std::optional<int>(pages)), warning);
    }
};

MORVANE_TEST(TestWorkspaceNavigation)
#include "tst_workspace_navigation.moc"
