#include "features/project/presentation/native_project_open_location_service.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace morvane {

NativeProjectOpenLocationService::NativeProjectOpenLocationService(QWidget *parent)
    : m_parent(parent)
{
}

std::optional<QString>
NativeProjectOpenLocationService::choose(const std::optional<QString> &initialFolder)
{
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("project-open-dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Проект Морвейна (*.mrv)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    dialog.setDirectory(initialFolder.value_or(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace morvane
