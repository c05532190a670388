#include "features/word/presentation/native_word_file_gateway.h"

#include "core/io/atomic_file.h"
#include "core/ui/morvane_file_dialog.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace morvane {
namespace {

// The file type group of both dialogs, shown as "Документ Microsoft Word".
void setUpWordDialog(QFileDialog &dialog, const QString &key, const QString &confirm,
    QFileDialog::AcceptMode mode)
{
    dialog.setObjectName(key);
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(QStringLiteral("Документ Microsoft Word (*.docx)"));
    dialog.setLabelText(QFileDialog::Accept, confirm);
    prepareMorvaneFileDialog(
        dialog, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace

NativeWordFileGateway::NativeWordFileGateway(QWidget *parent)
    : m_parent(parent)
{ }

bool NativeWordFileGateway::saveWordFile(const QByteArray &bytes, const QString &suggestedName)
{
    QFileDialog dialog(m_parent);
    setUpWordDialog(dialog, QStringLiteral("word-export-dialog"), QStringLiteral("Экспортировать"),
        QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    writeFileAtomically(withWordFileExtension(dialog.selectedFiles().constFirst()), bytes);
    return true;
}

std::optional<WordInputFile> NativeWordFileGateway::pickWordFile()
{
    QFileDialog dialog(m_parent);
    setUpWordDialog(dialog, QStringLiteral("word-import-dialog"), QStringLiteral("Импортировать"),
        QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return readWordFile(dialog.selectedFiles().constFirst());
}

WordInputFile NativeWordFileGateway::readWordFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WordFormatException(word_messages::unreadableFile(name));
    if (file.size() > kMaxFileBytes)
        throw WordFormatException(word_messages::tooLarge());
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw WordFormatException(word_messages::unreadableFile(name));
    if (bytes.size() > kMaxFileBytes) // it grew while being read
        throw WordFormatException(word_messages::tooLarge());
    return { path, bytes };
}

} // namespace morvane
