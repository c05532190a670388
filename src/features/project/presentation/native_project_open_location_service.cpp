#include "features/project/presentation/native_project_open_location_service.h"

#include "core/ui/morvane_file_dialog.h"

#include <QFileDialog>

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
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Проект Морвейна (*.mrv)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    prepareMorvaneFileDialog(dialog, initialFolder.value_or(QString()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace morvane
