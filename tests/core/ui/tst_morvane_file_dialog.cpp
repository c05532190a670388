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
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

QStringList visibleTexts(const QWidget &widget)
{
    QStringList texts;
    for (auto *label : widget.findChildren<QLabel *>())
        texts.append(label->text());
    for (auto *button : widget.findChildren<QPushButton *>())
        texts.append(button->text());
    return texts;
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
        QVERIFY(QDir::setCurrent(books.path()));

        QFileDialog fresh;
        prepareMorvaneFileDialog(fresh);
        QCOMPARE(fresh.directory().absolutePath(), QDir::homePath());

        QTemporaryDir projects;
        setMorvaneLastProjectFolder(projects.filePath(QStringLiteral("Роман.mrv")));
        QFileDialog next;
        prepareMorvaneFileDialog(next);
        QCOMPARE(next.directory().absolutePath(), projects.path());

        // A folder given by the caller wins; one that is gone falls back.
        QFileDialog given;
        prepareMorvaneFileDialog(given, books.path());
        QCOMPARE(given.directory().absolutePath(), books.path());
        const QString gone = projects.path();
        projects.remove();
        QCOMPARE(morvaneDialogStartFolder(), QDir::homePath());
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
        QTest::newRow("Cyrillic that fits with the suffix") << QString(125, QChar(u'ж')) << true;
    }

    void aNameTooLongForTheDiskIsRefusedWithAReason()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QTemporaryDir folder;
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("mrv"));
        prepareMorvaneFileDialog(dialog, folder.path());
        dialog.show();
        dialog.selectFile(name);
        auto *accept = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        auto *reason = dialog.findChild<QLabel *>(QStringLiteral("file-dialog-name-too-long"));
        QVERIFY(reason);
        QTRY_COMPARE(accept->isEnabled(), fits);
        QCOMPARE(reason->isVisible(), !fits);
        if (!fits)
            QCOMPARE(reason->text(),
                QStringLiteral("Имя файла слишком длинное для диска — сократите его."));
    }

    void qtsOwnTextsAreRussian()
    {
        QVERIFY(installQtRussianTranslation(*qApp));
        QFileDialog dialog;
        prepareMorvaneFileDialog(dialog);
        const QStringList texts = visibleTexts(dialog);
        for (const QString &english : { QStringLiteral("Look in:"), QStringLiteral("File name:"),
                 QStringLiteral("Files of type:"), QStringLiteral("Cancel") })
            QVERIFY2(!texts.contains(english), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join(u'|')));

        QLineEdit field(QStringLiteral("Текст"));
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        for (QAction *action : menu->actions())
            items.append(action->text());
        QVERIFY2(items.join(u'|').contains(QStringLiteral("Выделить всё")),
            qPrintable(items.join(u'|')));
        QVERIFY2(
            !items.join(u'|').contains(QStringLiteral("Select All")), qPrintable(items.join(u'|')));
    }
};

MORVANE_TEST(TestMorvaneFileDialog)
#include "tst_morvane_file_dialog.moc"
