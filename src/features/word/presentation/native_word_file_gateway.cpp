/*
 * Shows the modal save and open dialogs for .docx files and moves the bytes between disk and
 * memory. Both dialogs share one setup and differ in accept mode, file mode and confirm text.
 * Picking a file reads nothing: it returns the path with a closure, and the reading starts when
 * that closure is called. The read loop then reports failure, excess size and cancellation by
 * throwing, so a returned array is a finished read.
 */
#include "features/word/presentation/native_word_file_gateway.h"

#include "core/base/worker_pools.h"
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

// What is read between two looks at the stop: a few milliseconds of a slow disk.
constexpr qsizetype kReadPieceBytes = qsizetype(4) << 20;

// A null `stop` leaves program shutdown as the only reason to give up. Relaxed order is enough
// because the flag publishes no other data.
void stopIfLeft(const std::atomic_bool *stop)
{
    if ((stop && stop->load(std::memory_order_relaxed)) || workersClosing())
        throw WordImportCanceledException(word_messages::importCanceled());
}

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
    // AnyFile lets the user type the name of a file that does not exist yet.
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
    return wordFileAt(dialog.selectedFiles().constFirst());
}

WordInputFile NativeWordFileGateway::wordFileAt(const QString &path)
{
    // The path is captured by value, so the closure stays usable after the dialog is gone; a file
    // that cannot be opened shows up only when it runs.
    return { path, [path](const std::atomic_bool *stop, WordImportProgress *progress) {
                return readWordFile(path, stop, progress);
            } };
}

QByteArray NativeWordFileGateway::readWordFile(
    const QString &path, const std::atomic_bool *stop, WordImportProgress *progress)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // Unbuffered, since the pieces go straight into `bytes` and need no second buffer in QFile.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw WordFormatException(word_messages::unreadableFile(name));
    if (file.size() > kMaxFileBytes)
        throw WordFormatException(word_messages::tooLarge());
    if (progress)
        progress->fileSized(file.size());
    // Sized once for what the file says it holds: a large file is never copied as it grows.
    QByteArray bytes(qsizetype(file.size()), Qt::Uninitialized);
    // Bytes below `have` are read; those from it on are uninitialized.
    qsizetype have = 0;
    for (;;) {
        stopIfLeft(stop);
        // An empty file comes here on the first turn, and the one-byte probe tells its end from
        // growth.
        if (have == bytes.size()) {
            // All the file said it held is read; it may have grown since.
            char next = 0;
            const qint64 got = file.read(&next, 1);
            if (got < 0)
                throw WordFormatException(word_messages::unreadableFile(name));
            if (got == 0)
                break;
            if (have >= kMaxFileBytes)
                throw WordFormatException(word_messages::tooLarge());
            // With `have` at 10 and the limit far off, the size becomes 10 + 1 + 4194304: the
            // probed byte lands at index 10 and a full piece still fits.
            bytes.resize(qsizetype(std::min<qint64>(have + 1 + kReadPieceBytes, kMaxFileBytes + 1)));
            bytes[have++] = next;
            continue;
        }
        // A short read is fine, as the next turn continues from `have`.
        const qint64 got = file.read(bytes.data() + have, std::min(kReadPieceBytes, bytes.size() - have));
        if (got < 0)
            throw WordFormatException(word_messages::unreadableFile(name));
        if (got == 0) // it shrank while being read
            break;
        have += qsizetype(got);
        if (progress)
            progress->fileRead(got);
    }
    // Cuts off the uninitialized tail left by a shrunken file or a generous resize.
    bytes.truncate(have);
    return bytes;
}

} // namespace morvane
