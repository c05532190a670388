// File dialogs as the author meets them: where they start, a name too long for the disk refused
// with a reason, and Qt's own texts in Russian.
#include "core/ui/morvane_file_dialog.h"
#include "core/ui/qt_russian_translation.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace morvane;

namespace {

// Reads labels and push buttons at any depth below the widget, hidden ones included, because
// findChildren does not look at visibility. A dialog can therefore be checked without being shown.
QStringList visibleTexts(const QWidget &widget)
{
    QStringList texts;
    for (auto *label : widget.findChildren<QLabel *>())
        texts.append(label->text());
    for (auto *button : widget.findChildren<QPushButton *>())
        texts.append(button->text());
    return texts;
}

// Creates or empties the file, fills it with `size` bytes and sets its modification time, so that
// the size and date columns have known values to show. The chain stops at the first step that
// fails and the caller gets false.
bool writeFile(const QString &path, qsizetype size, const QDateTime &modified)
{
    QFile file(path);
    // Flushed first: the bytes written on closing would move the time again.
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size
        && file.flush() && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Every row of the dialog's list as the author reads it: name, size, type, date.
QList<QStringList> rowsOf(const QTreeView &view)
{
    QList<QStringList> rows;
    const QAbstractItemModel *model = view.model();
    // Rows and columns are counted below the view's root index: the model covers the file system,
    // while the view shows one folder of it.
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(view.rootIndex()); ++column)
            cells.append(model->index(row, column, view.rootIndex()).data().toString());
        rows.append(cells);
    }
    return rows;
}

} // namespace

class TestMorvaneFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void startsInTheLastProjectFolderElseHome()
    {
        // Wherever the program was started from, a dialog never opens there.
        const QString started = QDir::currentPath();
        QTemporaryDir books;
        // Moves the working folder away from home. Were the two the same, a dialog that opened in
        // the working folder would pass the next check.
        QVERIFY(QDir::setCurrent(books.path()));

        // Has to come before a project folder is remembered below; after that, home is no longer
        // the expected start.
        QFileDialog fresh;
        prepareMorvaneFileDialog(fresh);
        QCOMPARE(fresh.directory().absolutePath(), QDir::homePath());

        QTemporaryDir projects;
        // Takes the path of a project file and keeps the folder around it. "Роман.mrv" itself is
        // not created, so the folder alone has to exist.
        setMorvaneLastProjectFolder(projects.filePath(QStringLiteral("Роман.mrv")));
        QFileDialog next;
        prepareMorvaneFileDialog(next);
        QCOMPARE(next.directory().absolutePath(), projects.path());

        // A folder given by the caller wins; one that is gone falls back.
        QFileDialog given;
        // `projects` is still the remembered folder here, so `books` can win only because the
        // caller gave it.
        prepareMorvaneFileDialog(given, books.path());
        QCOMPARE(given.directory().absolutePath(), books.path());
        const QString gone = projects.path();
        // The remembered path now leads to a folder that no longer exists, and the start folder
        // must fall back to home instead of pointing there.
        projects.remove();
        QCOMPARE(morvaneDialogStartFolder(), QDir::homePath());
        // The working folder belongs to the whole process. It is put back before `books` is
        // destroyed and its folder deleted, so that later tests do not run in a missing folder.
        QVERIFY(QDir::setCurrent(started));
        Q_UNUSED(gone);
    }

    void aNameTooLongForTheDiskIsRefusedWithAReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << QStringLiteral("Роман") << true;
        // 125 Cyrillic letters are 250 bytes; with ".mrv" the name no longer fits in 255.
        QTest::newRow("Cyrillic over 255 bytes with the suffix")
            << QString(126, QChar(u'ж')) << false;
        // 125 letters of two bytes each are 250, and ".mrv" adds 4: 254 fits in 255. One letter
        // more, as in the row above, gives 252 + 4 = 256, one byte over.
        QTest::newRow("Cyrillic that fits with the suffix") << QString(125, QChar(u'ж')) << true;
    }

    void aNameTooLongForTheDiskIsRefusedWithAReason()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QTemporaryDir folder;
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The names are selected without an ending, so the suffix has to be counted in: 126
        // letters alone are 252 bytes and would fit.
        dialog.setDefaultSuffix(QStringLiteral("mrv"));
        prepareMorvaneFileDialog(dialog, folder.path());
        // A child of a hidden window is not visible either, so the check on the reason below needs
        // the dialog shown.
        dialog.show();
        dialog.selectFile(name);
        // The box has a Save button because of AcceptSave; in open mode, button() would return
        // null for it.
        auto *accept = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        // The label is there for a short name too, merely hidden, so it is looked up in every row
        // of the data.
        auto *reason = dialog.findChild<QLabel *>(QStringLiteral("file-dialog-name-too-long"));
        QVERIFY(reason);
        // Only the button is waited for. The label is compared once right after, so it must have
        // changed by the time the button does.
        QTRY_COMPARE(accept->isEnabled(), fits);
        QCOMPARE(reason->isVisible(), !fits);
        if (!fits)
            QCOMPARE(reason->text(),
                QStringLiteral("Имя файла слишком длинное для диска — сократите его."));
    }

    void qtsOwnTextsAreRussian()
    {
        // Comes before the dialog is built, so that the texts it takes on construction are already
        // translated.
        QVERIFY(installQtRussianTranslation(*qApp));
        QFileDialog dialog;
        prepareMorvaneFileDialog(dialog);
        const QStringList texts = visibleTexts(dialog);
        for (const QString &english : { QStringLiteral("Look in:"), QStringLiteral("File name:"),
                 QStringLiteral("Files of type:"), QStringLiteral("Cancel") })
            QVERIFY2(!texts.contains(english), qPrintable(texts.join(u'|')));
        // The loop above would also pass on an empty list; finding a Russian text shows that there
        // was something to read.
        QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join(u'|')));
        // Qt's catalogue keeps "OK" in Latin letters; ours gives it in Russian.
        QDialogButtonBox box(QDialogButtonBox::Ok);
        // The Cyrillic and Latin spellings look alike on screen but are different characters, so
        // the Latin one fails here.
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("ОК"));

        QLineEdit field(QStringLiteral("Текст"));
        // createStandardContextMenu hands the menu over to the caller, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        for (QAction *action : menu->actions())
            items.append(action->text());
        // Searched for inside the joined text, because an action's text can carry a shortcut after
        // the words.
        QVERIFY2(items.join(u'|').contains(QStringLiteral("Выделить всё")),
            qPrintable(items.join(u'|')));
        QVERIFY2(
            !items.join(u'|').contains(QStringLiteral("Select All")), qPrintable(items.join(u'|')));
    }

    // Run with the system locale unset (LANG=C): the type, size and date columns, the headers,
    // buttons and tool tips are Russian all the same.
    void theOpenDialogIsRussianWhateverTheSystemLocale()
    {
        // Under a Russian system locale, sizes and dates could come out right without any work of
        // the program's own, so the test refuses to go on.
        QVERIFY2(QLocale::system().language() == QLocale::C,
            "this test runs with LANG=C and LC_ALL=C, as CTest starts it");
        QVERIFY(installQtRussianTranslation(*qApp));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Черновики")));
        // Day, month, hour and minute all have one digit, which shows the padding: the expected
        // "5.03.2025 9:07" pads the month and the minute but not the day or the hour.
        const QDateTime march(QDate(2025, 3, 5), QTime(9, 7));
        // The sizes are picked for their wording: 3 and 21 take different Russian plural forms,
        // 1536 / 1024 = 1.5 needs a decimal comma, and 5 * 1024 * 1024 must give a whole number
        // with no fraction.
        QVERIFY(writeFile(folder.filePath(QStringLiteral("a.mrv")), 3, march));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("b.mrv")), 1536, march));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("c.mrv")), 21, march));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("d.mrv")), 5 * 1024 * 1024, march));

        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        prepareMorvaneFileDialog(dialog, folder.path());
        dialog.show();
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        // Four files and one folder. The folder is read in the background, so the rows arrive some
        // time after show().
        QTRY_COMPARE(rowsOf(*view).size(), 5);
        // The model fills its columns in the background; wait until the folder has its type.
        const auto byName = [view] {
            // Keyed by name, so the sort order of the view does not matter. With the name cut off,
            // index 0 is the size, 1 the type and 2 the date.
            QMap<QString, QStringList> rows;
            for (const QStringList &row : rowsOf(*view))
                rows.insert(row.first(), row.mid(1));
            return rows;
        };
        // value() gives an empty string while the row or the cell is still missing, so polling is
        // possible from the start; at() would assert.
        QTRY_COMPARE(byName().value(QStringLiteral("Черновики")).value(1), QStringLiteral("Папка"));
        const QMap<QString, QStringList> rows = byName();
        QCOMPARE(rows.value(QStringLiteral("Черновики")).first(), QString());
        QCOMPARE(rows.value(QStringLiteral("a.mrv")).first(), QStringLiteral("3 байта"));
        QCOMPARE(rows.value(QStringLiteral("b.mrv")).first(), QStringLiteral("1,5 КБ"));
        QCOMPARE(rows.value(QStringLiteral("c.mrv")).first(), QStringLiteral("21 байт"));
        QCOMPARE(rows.value(QStringLiteral("d.mrv")).first(), QStringLiteral("5 МБ"));
        for (const char *name : { "a.mrv", "b.mrv", "c.mrv", "d.mrv" }) {
            QCOMPARE(rows.value(QString::fromUtf8(name)).at(1), QStringLiteral("Проект Морвейна"));
            QCOMPARE(rows.value(QString::fromUtf8(name)).at(2), QStringLiteral("5.03.2025 9:07"));
        }
        // The type column shows its words whole, with the margins a cell keeps around them.
        const int words = view->fontMetrics().horizontalAdvance(QStringLiteral("Проект Морвейна"));
        // Column 2 is the type here, since the view counts the name as column 0, unlike the
        // shortened rows above.
        QTRY_VERIFY2(
            view->columnWidth(2) >= words + 6, qPrintable(QString::number(view->columnWidth(2))));

        // No Latin word anywhere the author reads, file names aside.
        QStringList texts;
        // Iterating over a QMap gives its values, and the names are its keys, so "a.mrv" and the
        // like stay out of the search for Latin words.
        for (const QStringList &row : rows)
            texts.append(row);
        for (int column = 0; column < view->model()->columnCount(); ++column)
            texts.append(view->model()->headerData(column, Qt::Horizontal).toString());
        texts.append(visibleTexts(dialog));
        for (auto *button : dialog.findChildren<QToolButton *>())
            texts.append(button->toolTip());
        for (auto *action : dialog.findChildren<QAction *>())
            texts.append(action->text());
        // These four texts prove that the list was really filled; the search below would pass on
        // an empty one.
        QVERIFY(texts.contains(QStringLiteral("Дата изменения")));
        QVERIFY(texts.contains(QStringLiteral("Столбец: Размер")));
        QVERIFY(texts.contains(QStringLiteral("&Открыть")));
        QVERIFY(texts.contains(QStringLiteral("Отмена")));
        // A single Latin letter is let through; two in a row count as a word.
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
        for (const QString &text : texts)
            QVERIFY2(!text.contains(latinWord), qPrintable(texts.join(u'|')));
    }
};

MORVANE_TEST(TestMorvaneFileDialog)
#include "tst_morvane_file_dialog.moc"
