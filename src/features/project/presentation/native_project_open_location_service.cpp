#include "features/project/presentation/native_project_open_location_service.h"

#include "core/ui/morvane_file_dialog.h"

#include "features/project/domain/project_messages.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace morvane {

NativeProjectOpenLocationService::NativeProjectOpenLocationService(QWidget *parent)
    : m_parent(parent)
{
}

std::optional<QString> NativeProjectOpenLocationService::choose(
    const std::optional<QString> &initialFolder, const std::optional<QString> &missingFile)
{
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("project-open-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Проект Морвейна (*.mrv)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    prepareMorvaneFileDialog(dialog, initialFolder.value_or(QString()));
    if (missingFile) {
        // Without a word the author would not know why a dialog came instead of the book.
        dialog.setWindowTitle(QStringLiteral("Файл проекта не найден"));
        auto *notice = new QLabel(projectFileNotFound(*missingFile), &dialog);
        notice->setObjectName(QStringLiteral("project-open-missing"));
        notice->setWordWrap(true);
        // Qt's own dialog lays itself out on a grid: the notice takes a row of its own on top.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            for (int i = grid->count() - 1; i >= 0; --i) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                QLayoutItem *item = grid->takeAt(i);
                grid->addItem(item, row + 1, column, rows, columns);
            }
            grid->addWidget(notice, 0, 0, 1, grid->columnCount());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace morvane
