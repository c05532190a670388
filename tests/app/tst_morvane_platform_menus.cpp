// The window's menu bar: its menus and shortcuts, items that follow the command registry, and the
// editing items that act on the focused text field.
#include "support/test_registry.h"

#include "app/app_commands.h"
#include "counting_command.h"
#include "app/morvane_platform_menus.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The label as the author reads it, without the mark of its mnemonic.
QString shown(const QAction &action)
{
    // Works on a copy of the text, so the action keeps its mnemonic: "&Файл" is compared as "Файл"
    // while the menu itself is unchanged.
    return QString(action.text()).remove(u'&');
}

// Lists what a reader would see in a bar or menu, in order. Hidden actions are dropped before the
// separator check, so a hidden separator leaves no dash behind.
QStringList titles(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *action : actions) {
        if (!action->isVisible())
            continue;
        result << (action->isSeparator() ? QStringLiteral("—") : shown(*action));
    }
    return result;
}

// Looks only at the direct items of the named top-level menu. The formats inside the export
// submenu are not found this way; they are reached by object name instead. The result is null when
// nothing matches, so check it or be sure of the label before using it.
QAction *itemLabelled(QMenuBar &bar, const QString &menu, const QString &label)
{
    for (QAction *top : bar.actions()) {
        if (shown(*top) != menu)
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (shown(*action) == label)
                return action;
        }
    }
    return nullptr;
}

} // namespace

// Each test function, and each data row, gets a new window and a new registry through init and
// cleanup, so bindings made in one test don't leak into the next. The two owner objects live as
// long as the test object and are bound again to each new registry.
class TestMorvanePlatformMenus : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<AppCommands> m_commands;
    QObject m_root;
    QObject m_launcher;
    // Shared count for commands that only need to exist. Tests that check how often a command ran
    // count in a local variable of their own.
    int m_calls = 0;

    // Finds an action by object name anywhere below the window, submenus included, and gives null
    // for an unknown key. Names stay the same when a label is reworded.
    QAction *action(const QString &key) const { return m_window->findChild<QAction *>(key); }

private slots:
    void init()
    {
        m_commands = std::make_unique<AppCommands>();
        m_window = std::make_unique<QMainWindow>();
        // The window owns the field. The tests that cast the central widget back to QLineEdit rely
        // on this line, while the manuscript tests put an editor in its place.
        m_window->setCentralWidget(new QLineEdit);
        // The menus are built before any command is bound, so the items can only become enabled by
        // following later changes in the registry.
        buildMorvanePlatformMenus(*m_window->menuBar(), *m_commands);
        m_calls = 0;
        // What the root state and the launcher bind.
        m_commands->bindAgentSettings(&m_root, counting(&m_calls));
        m_commands->bindAbout(&m_root, counting(&m_calls));
        // The launcher passes two commands and leaves out the project ones. That is why creating
        // and opening a project are enabled after init, while saving, closing, importing,
        // exporting and printing are not.
        m_commands->bind(&m_launcher, counting(&m_calls), counting(&m_calls));
    }

    void cleanup()
    {
        // The menus follow the registry they were built with, so the window goes first, while that
        // registry still exists. Leaving this to the member destructors would reverse the order,
        // as members are destroyed last to first.
        m_window.reset();
        m_commands.reset();
    }

    void menusAndItemsInOrder()
    {
        QMenuBar &bar = *m_window->menuBar();
        QCOMPARE(titles(bar.actions()),
            (QStringList { "Морвейн", "Файл", "Правка", "Настройки", "Окно", "Помощь" }));
        const auto items
            = [&bar](int index) { return titles(bar.actions().at(index)->menu()->actions()); };
        // Only the quit item shows here, because nothing has bound the update check and its group
        // stays hidden until then.
        QCOMPARE(items(0), QStringList { "Выйти" });
        QCOMPARE(items(1),
            (QStringList { "Новый проект", "Открыть проект", "—", "Закрыть проект", "Сохранить",
                "Импорт Word", "Экспорт", "Печать" }));
        QCOMPARE(items(2),
            (QStringList { "Отменить", "Повторить", "—", "Вырезать", "Копировать", "Вставить", "—",
                "Выделить всё" }));
        QCOMPARE(items(3), (QStringList { "Настройки проекта", "Настройки агента" }));
        QCOMPARE(items(4), (QStringList { "Свернуть", "Развернуть", "—", "Во весь экран" }));
        QCOMPARE(items(5), QStringList { "О программе" });
        // In the file menu the submenu appears just as the single title "Экспорт", so its own
        // contents need a separate check.
        QCOMPARE(titles(m_window->findChild<QMenu *>("menu-export")->actions()),
            (QStringList { "Word", "PDF" }));
    }

    // Every menu and item has a letter of its own among its neighbours for Alt.
    void mnemonicsDoNotCollide()
    {
        // Letters must differ only within one row: the bar is one row and each menu another, so a
        // menu and an item inside it may share a letter. The recursive search brings in the export
        // submenu too.
        QList<QList<QAction *>> rows { m_window->menuBar()->actions() };
        for (QMenu *menu : m_window->menuBar()->findChildren<QMenu *>())
            rows.append(menu->actions());
        for (const QList<QAction *> &row : rows) {
            QSet<QString> letters;
            for (const QAction *action : row) {
                if (action->isSeparator())
                    continue;
                // Gives Alt plus the marked letter, so "&Файл" yields Alt+Ф, and an empty sequence
                // when no letter is marked. Hidden items are checked as well, which covers the
                // update item before it is ever shown.
                const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
                QVERIFY2(!mnemonic.isEmpty(), qPrintable(action->text()));
                QVERIFY2(!letters.contains(mnemonic.toString()), qPrintable(action->text()));
                letters.insert(mnemonic.toString());
            }
        }
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("new") << "Файл"
                             << "Новый проект"
                             << "Ctrl+N";
        QTest::newRow("open") << "Файл"
                              << "Открыть проект"
                              << "Ctrl+O";
        QTest::newRow("close") << "Файл"
                               << "Закрыть проект"
                               << "Ctrl+W";
        QTest::newRow("save") << "Файл"
                              << "Сохранить"
                              << "Ctrl+S";
        // An empty string means that the item must have no shortcut at all.
        QTest::newRow("import") << "Файл"
                                << "Импорт Word"
                                << "";
        QTest::newRow("print") << "Файл"
                               << "Печать"
                               << "Ctrl+P";
        QTest::newRow("undo") << "Правка"
                              << "Отменить"
                              << "Ctrl+Z";
        // The keys are written out instead of taken from Qt's standard keys, whose redo binding
        // differs between platforms.
        QTest::newRow("redo") << "Правка"
                              << "Повторить"
                              << "Ctrl+Shift+Z";
        QTest::newRow("cut") << "Правка"
                             << "Вырезать"
                             << "Ctrl+X";
        QTest::newRow("copy") << "Правка"
                              << "Копировать"
                              << "Ctrl+C";
        QTest::newRow("paste") << "Правка"
                               << "Вставить"
                               << "Ctrl+V";
        QTest::newRow("select all") << "Правка"
                                    << "Выделить всё"
                                    << "Ctrl+A";
        QTest::newRow("project settings") << "Настройки"
                                          << "Настройки проекта"
                                          << "Ctrl+,";
        QTest::newRow("agent settings") << "Настройки"
                                        << "Настройки агента"
                                        << "";
        QTest::newRow("quit") << "Морвейн"
                              << "Выйти"
                              << "Ctrl+Q";
        QTest::newRow("about") << "Помощь"
                               << "О программе"
                               << "";
    }

    void shortcuts()
    {
        QFETCH(QString, menu);
        QFETCH(QString, label);
        QFETCH(QString, shortcut);
        QAction *item = itemLabelled(*m_window->menuBar(), menu, label);
        // Stops the row here if the label is not found, since the next line dereferences the item.
        QVERIFY(item);
        // The portable form is neither translated nor turned into platform symbols, so the strings
        // in the table match under any locale.
        QCOMPARE(item->shortcut().toString(QKeySequence::PortableText), shortcut);
    }

    // The expected state right after init, with only the root state and the launcher bound. Both
    // agent settings and the about item come from the root, the other enabled pair from the
    // launcher.
    void launcherEnablesOnlyItsCommands_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("new") << "menu-create-project" << true;
        QTest::newRow("open") << "menu-open-project" << true;
        QTest::newRow("close") << "menu-close-project" << false;
        QTest::newRow("save") << "menu-save-project" << false;
        QTest::newRow("import") << "menu-import-word" << false;
        QTest::newRow("export word") << "menu-export-word" << false;
        QTest::newRow("export pdf") << "menu-export-pdf" << false;
        QTest::newRow("print") << "menu-print-book" << false;
        QTest::newRow("project settings") << "menu-open-project-settings" << false;
        QTest::newRow("agent settings") << "menu-open-agent-settings" << true;
        QTest::newRow("about") << "menu-open-about" << true;
    }

    void launcherEnablesOnlyItsCommands()
    {
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        QVERIFY(action(key));
        QCOMPARE(action(key)->isEnabled(), enabled);
    }

    void itemsFollowTheRegistry()
    {
        QObject workspace;
        int saves = 0;
        // Commands left out of the braces stay empty. Saving and PDF export are given, so their
        // items turn on, while closing a project is not given and its item stays off.
        m_commands->bind(&workspace, counting(&m_calls), counting(&m_calls),
            { .saveProject = counting(&saves), .exportPdf = counting(&m_calls) });
        QVERIFY(action("menu-save-project")->isEnabled());
        QVERIFY(!action("menu-close-project")->isEnabled());
        // One bound format is enough to enable the submenu: PDF is bound here and Word is not.
        QVERIFY(m_window->findChild<QMenu *>("menu-export")->menuAction()->isEnabled());
        action("menu-save-project")->trigger();
        QCOMPARE(saves, 1);

        m_commands->unbind(&workspace);
        QVERIFY(!action("menu-save-project")->isEnabled());
        // Unbinding the workspace does not bring back the launcher's commands, though the launcher
        // never unbound itself. The later bind replaced them, so creating a project is now off as
        // well.
        QVERIFY(!action("menu-create-project")->isEnabled());
        QVERIFY(!m_window->findChild<QMenu *>("menu-export")->menuAction()->isEnabled());
    }

    void updateGroupOnlyWhileBound()
    {
        QMenu *application = m_window->findChild<QMenu *>("menu-application");
        QCOMPARE(titles(application->actions()), QStringList { "Выйти" });
        int checks = 0;
        m_commands->bindCheckForUpdates(&m_root, counting(&checks));
        // Binding the check reveals both the item and the separator after it. Unbinding with the
        // same owner hides the two together, so no stray dash is left at the top of the menu.
        QCOMPARE(titles(application->actions()),
            (QStringList { "Проверить обновления…", "—", "Выйти" }));
        action("menu-check-for-updates")->trigger();
        QCOMPARE(checks, 1);
        m_commands->unbindCheckForUpdates(&m_root);
        QCOMPARE(titles(application->actions()), QStringList { "Выйти" });
    }

    void shortcutOfADisabledItemDoesNothing()
    {
        QObject workspace;
        int saves = 0;
        m_window->show();
        // Qt delivers window shortcuts only in the active window, so the key presses below mean
        // something only once activation has been confirmed.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves, 0);
        m_commands->bind(&workspace, counting(&m_calls), counting(&m_calls),
            { .saveProject = counting(&saves) });
        // The same key press now reaches the command, without the menus having been rebuilt.
        QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saves, 1);
    }

    void editingItemsActOnTheFocusedField()
    {
        auto *field = static_cast<QLineEdit *>(m_window->centralWidget());
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Inserted rather than set, because QLineEdit clears its undo history on setText and the
        // steps below rely on that history.
        field->insert(QStringLiteral("слово"));
        const auto choose = [this](const QString &label) {
            itemLabelled(*m_window->menuBar(), QStringLiteral("Правка"), label)->trigger();
        };
        // Each step from here needs the one before: the selection feeds the cut, the cut fills the
        // clipboard, the paste reads it, and undo takes back just the paste, leaving the field
        // empty until redo.
        choose(QStringLiteral("Выделить всё"));
        QCOMPARE(field->selectedText(), QStringLiteral("слово"));
        choose(QStringLiteral("Вырезать"));
        QCOMPARE(field->text(), QString());
        choose(QStringLiteral("Вставить"));
        QCOMPARE(field->text(), QStringLiteral("слово"));
        choose(QStringLiteral("Отменить"));
        QCOMPARE(field->text(), QString());
        choose(QStringLiteral("Повторить"));
        QCOMPARE(field->text(), QStringLiteral("слово"));
    }

    // The manuscript is no text field: the menu's items and their shortcuts, which the window
    // takes before the focused widget sees the key, must still reach it.
    void editingItemsAndShortcutsReachTheManuscript()
    {
        MorvaneEditorController controller(MorvaneDocument(QStringLiteral("ch"),
            QStringLiteral("Сад"),
            { MorvaneBlock::plain(QStringLiteral("a"), MorvaneBlockType::paragraph,
                QStringLiteral("Утром в саду")) }));
        VirtualizedDocumentEditorSettings settings;
        settings.geometry = PageGeometry(600, 900, 50, 60, 50, 60, 28);
        auto *editor = new VirtualizedDocumentEditor(&controller, settings);
        m_window->setCentralWidget(editor);
        m_window->resize(800, 700);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        const auto text = [&controller] { return controller.blockAt(0).text(); };
        // "Утром в саду" has 12 characters, so the caret stands at the end and the typed text is
        // appended.
        controller.updateSelection(MorvaneEditorSelection::caret(QStringLiteral("a"), 12));
        // One event carries all five characters of " было" and is sent straight to the editor,
        // past shortcut handling. The undo below is expected to remove them in a single step.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral(" было"));
        QCoreApplication::sendEvent(editor, &typed);
        QCOMPARE(text(), QStringLiteral("Утром в саду было"));

        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("Утром в саду"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text(), QStringLiteral("Утром в саду было"));

        const auto choose = [this](const QString &label) {
            itemLabelled(*m_window->menuBar(), QStringLiteral("Правка"), label)->trigger();
        };
        choose(QStringLiteral("Отменить"));
        QCOMPARE(text(), QStringLiteral("Утром в саду"));
        choose(QStringLiteral("Повторить"));
        QCOMPARE(text(), QStringLiteral("Утром в саду было"));
        choose(QStringLiteral("Выделить всё"));
        // The selected text may be absent, so it is checked before being dereferenced.
        QVERIFY(controller.selectedText());
        QCOMPARE(*controller.selectedText(), QStringLiteral("Утром в саду было"));
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Утром в саду было"));
        choose(QStringLiteral("Вырезать"));
        // Cutting everything empties the paragraph but does not remove it: block 0 is still there
        // to be read, and to be pasted into.
        QCOMPARE(text(), QString());
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("Утром в саду было"));

        // Nowhere to paste: nothing happens, nothing breaks.
        controller.updateSelection(std::nullopt);
        // The clipboard still holds the sentence, so it is the missing selection alone that must
        // keep the text from changing.
        choose(QStringLiteral("Вставить"));
        QCOMPARE(text(), QStringLiteral("Утром в саду было"));
    }

    // With the keyboard in the text: Alt and a letter of a menu opens that menu, Alt with any
    // other letter types nothing, F10 opens the first menu, and the Ctrl shortcuts still edit.
    void theKeyboardReachesTheMenusFromTheText()
    {
        MorvaneEditorController controller(
            MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Сад"),
                { MorvaneBlock::plain(QStringLiteral("a"), MorvaneBlockType::paragraph,
                    QStringLiteral("Утром в саду")) }));
        VirtualizedDocumentEditorSettings settings;
        settings.geometry = PageGeometry(600, 900, 50, 60, 50, 60, 28);
        auto *editor = new VirtualizedDocumentEditor(&controller, settings);
        m_window->setCentralWidget(editor);
        m_window->resize(800, 700);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // The caret is at the end of the text, so a letter that slipped through with Alt held
        // would show up in the comparisons below.
        controller.updateSelection(MorvaneEditorSelection::caret(QStringLiteral("a"), 12));
        const auto text = [&controller] { return controller.blockAt(0).text(); };
        QMenuBar &bar = *m_window->menuBar();
        const auto press
            = [](QWidget *target, int key, const QString &typed, Qt::KeyboardModifiers modifiers) {
                  // Sends the key code and the typed text separately, which a Cyrillic key needs:
                  // the code is that of the capital letter, the text is the small one.
                  QTest::simulateEvent(target, true, key, modifiers, typed, false);
                  QTest::simulateEvent(target, false, key, modifiers, typed, false);
              };
        const auto closeMenus = [&bar] {
            // A loop, because more than one popup may be open. Clearing the active action
            // afterwards lets the next check start with no menu chosen.
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            bar.setActiveAction(nullptr);
        };

        // The menu titles are Cyrillic, so these Latin letters match none of them. The events
        // still carry text, which the editor must ignore while Alt is held, with or without Shift.
        press(editor, Qt::Key_E, QStringLiteral("e"), Qt::AltModifier);
        press(editor, Qt::Key_X, QStringLiteral("x"), Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(text(), QStringLiteral("Утром в саду"));
        QVERIFY(!bar.activeAction());

        press(editor, 0x424, QStringLiteral("ф"), Qt::AltModifier);
        QVERIFY(bar.activeAction());
        QCOMPARE(shown(*bar.activeAction()), QStringLiteral("Файл"));
        QCOMPARE(text(), QStringLiteral("Утром в саду"));
        closeMenus();

        press(editor, Qt::Key_F10, QString(), Qt::NoModifier);
        QVERIFY(bar.activeAction());
        QCOMPARE(shown(*bar.activeAction()), QStringLiteral("Морвейн"));
        closeMenus();

        // The menu bar may have held the keyboard, so focus is returned before editing goes on.
        editor->setFocus();
        press(editor, Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Днём"));
        QCoreApplication::sendEvent(editor, &typed);
        QCOMPARE(text(), QStringLiteral("Днём"));
        // Typing over the selection replaced the whole sentence, and one undo must restore it:
        // removal and insertion count as a single step.
        press(editor, Qt::Key_Z, QString(), Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("Утром в саду"));
    }

    void editingItemsWithoutAFocusedFieldDoNothing()
    {
        auto *field = static_cast<QLineEdit *>(m_window->centralWidget());
        field->setText(QStringLiteral("текст"));
        field->clearFocus();
        // The precondition of the test: the window was never shown, and no widget in the
        // application has focus, so the editing item has no target.
        QVERIFY(!QApplication::focusWidget());
        itemLabelled(*m_window->menuBar(), QStringLiteral("Правка"), QStringLiteral("Вырезать"))
            ->trigger();
        QCOMPARE(field->text(), QStringLiteral("текст"));
    }

    void rebuildingReplacesTheMenus()
    {
        // Init has already built the menus once, so this is the second build on the same bar.
        // Keeping the old ones would give 12 menus instead of 6.
        buildMorvanePlatformMenus(*m_window->menuBar(), *m_commands);
        QCOMPARE(m_window->menuBar()->actions().size(), 6);
        // No event loop runs between the rebuild and this search, so the old action must already
        // be out of the window's object tree when the call returns. Otherwise a lookup by name
        // could find the stale one.
        QCOMPARE(m_window->findChildren<QAction *>("menu-save-project").size(), 1);
    }
};

// Registers the class with the shared test runner. The moc output is included after it because a
// class with Q_OBJECT is defined in this source file rather than in a header.
MORVANE_TEST(TestMorvanePlatformMenus)
#include "tst_morvane_platform_menus.moc"
