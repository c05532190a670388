/*
 * Asks where a new project goes and returns a path with the project extension, or nothing when the
 * author cancels. The dialog runs modally first; its answer then passes through
 * withProjectFileExtension, and a changed path gets its own check for an existing file.
 */
#include "features/project/presentation/native_project_save_location_service.h"

#include "core/ui/morvane_file_dialog.h"
#include "features/project/domain/project_file_name.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace morvane {

NativeProjectSaveLocationService::NativeProjectSaveLocationService(
    QWidget *parent, std::function<bool(const QString &path)> confirmReplace)
    : m_parent(parent)
    , m_confirmReplace(std::move(confirmReplace))
{
}

std::optional<QString> NativeProjectSaveLocationService::choose(const QString &suggestedFileName)
{
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("project-save-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Проект Морвейна (*.mrv)"));
    dialog.setDefaultSuffix(QStringLiteral("mrv"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Создать проект"));
    prepareMorvaneFileDialog(dialog);
    dialog.selectFile(suggestedFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;

    const QString chosen = dialog.selectedFiles().constFirst();
    const QString path = withProjectFileExtension(chosen);
    // An unchanged path was already covered by the dialog's own overwrite question; a changed one
    // names a file the dialog did not ask about.
    if (path != chosen && QFileInfo::exists(path)) {
        const auto askToReplace = [&] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Файл уже существует"),
                QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(path).fileName()),
                QMessageBox::Yes | QMessageBox::No, m_parent);
            // The name is the author's: shown as written, never read as markup.
            box.setTextFormat(Qt::PlainText);
            return box.exec() == QMessageBox::Yes;
        };
        // The injected callback takes the place of the message box; a refusal ends the choice with
        // no path rather than reopening the dialog.
        const bool replace = m_confirmReplace ? m_confirmReplace(path) : askToReplace();
        if (!replace)
            return std::nullopt;
    }
    return path;
}

} // namespace morvane
