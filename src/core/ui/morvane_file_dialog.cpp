#include "core/ui/morvane_file_dialog.h"

#include "core/io/file_name_length.h"
#include "core/text/russian_dates.h"
#include "core/text/russian_file_size.h"
#include "core/ui/morvane_theme.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace morvane {
namespace {

QString &lastProjectFolder()
{
    static QString folder;
    return folder;
}

// Qt's file model writes sizes and dates in the system's locale, whatever the program's: "14 Dec"
// and "KiB" where the system locale is unset, "0 байты" and "KiB" even where it is Russian.
// The dialog shows these two columns through this proxy, in the program's Russian.
class RussianSizesAndDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn:
            return files->isDir(source) ? QString() : russianFileSize(files->size(source));
        case kTypeColumn:
            // Qt knows no name for the kind of a project file and would call it unknown.
            if (!files->isDir(source)
                && files->fileInfo(source).suffix().compare(
                       QLatin1String("mrv"), Qt::CaseInsensitive)
                    == 0)
                return QStringLiteral("Проект Морвейна");
            return QIdentityProxyModel::data(index, role);
        case kDateColumn:
            return russianShortDateTime(files->lastModified(source).toLocalTime());
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // The columns of QFileSystemModel: name, size, type, date modified.
    static constexpr int kSizeColumn = 1;
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
};

const QString kNameTooLong = QStringLiteral("Имя файла слишком длинное для диска — сократите его.");

// The name the file would get: the typed one with the dialog's default suffix when it lacks it.
QString finalName(const QFileDialog &dialog, const QString &typed)
{
    const QString name = QFileInfo(typed).fileName();
    const QString suffix = dialog.defaultSuffix();
    if (suffix.isEmpty() || name.endsWith(QLatin1Char('.') + suffix))
        return name;
    return name + QLatin1Char('.') + suffix;
}

void guardNameLength(QFileDialog &dialog)
{
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!name || !buttons || !grid)
        return;
    auto *reason = new QLabel(kNameTooLong, &dialog);
    reason->setObjectName(QStringLiteral("file-dialog-name-too-long"));
    reason->setWordWrap(true);
    reason->setFont(theme::interfaceFont(12, QFont::DemiBold));
    theme::setTextColour(*reason, theme::kDanger);
    reason->hide();
    grid->addWidget(reason, grid->rowCount(), 0, 1, grid->columnCount());
    // Connected after the dialog's own check, so the verdict here is the last word.
    const auto check = [&dialog, name, buttons, reason] {
        const bool fits = fileNameFits(finalName(dialog, name->text()));
        reason->setVisible(!fits);
        if (QPushButton *accept = buttons->button(QDialogButtonBox::Save)) {
            if (!fits)
                accept->setEnabled(false);
        }
    };
    QObject::connect(name, &QLineEdit::textChanged, reason, check);
    check();
}

} // namespace

void setMorvaneLastProjectFolder(const QString &projectFilePath)
{
    if (!projectFilePath.isEmpty())
        lastProjectFolder() = QFileInfo(projectFilePath).absolutePath();
}

QString morvaneDialogStartFolder()
{
    const QString &last = lastProjectFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void prepareMorvaneFileDialog(QFileDialog &dialog, const QString &folder)
{
    // Qt's own dialog, so that it speaks Russian and carries our button texts on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!dialog.proxyModel())
        dialog.setProxyModel(new RussianSizesAndDates(&dialog));
    dialog.setDirectory(
        !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : morvaneDialogStartFolder());
    if (dialog.acceptMode() == QFileDialog::AcceptSave)
        guardNameLength(dialog);
    // Qt's first size cuts the date column off: room for a name, the size, the type and the date.
    dialog.resize(dialog.size().expandedTo(QSize(860, 540)));
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const int dateWidth = view->fontMetrics().horizontalAdvance(QStringLiteral("28.08.2026 23:59"))
            + view->fontMetrics().averageCharWidth() * 3;
        view->header()->resizeSection(3, std::max(view->header()->sectionSize(3), dateWidth));
        // The type column takes the width of the longest type in the folder once it is read,
        // never less than it had.
        if (auto *files = dialog.findChild<QFileSystemModel *>()) {
            QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
                const int before = view->header()->sectionSize(2);
                view->resizeColumnToContents(2);
                if (view->header()->sectionSize(2) < before)
                    view->header()->resizeSection(2, before);
            });
        }
    }
}

} // namespace morvane
