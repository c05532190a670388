// Where Word files come from and go to: the author's save and open dialogs, behind an interface so
// that the service runs in tests without a dialog.
#pragma once

#include "features/word/application/word_import_progress.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace morvane {

// A picked file, not yet read: a large one takes seconds to read, which the window must not wait
// for, so it is read by the import's worker.
struct WordInputFile
{
    QString name; // as the dialog reports it
    // Reads the file's bytes; called once, on a worker, and holding nothing of the gateway. Throws
    // WordFormatException when the file cannot be read or is larger than kMaxFileBytes, and
    // WordImportCanceledException once `stop` is set or the program closes. What it has read goes
    // to `progress` (WordImportProgress::fileSized and fileRead) when one is given.
    std::function<QByteArray(const std::atomic_bool *stop, WordImportProgress *progress)> read;
};

class WordFileGateway
{
public:
    // A larger file is refused before it is read; no book chapter comes near it.
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    virtual ~WordFileGateway() = default;

    // Asks where to save and writes the bytes there atomically. False when the author cancelled
    // (nothing written). Throws FileWriteException when the file cannot be written.
    virtual bool saveWordFile(const QByteArray &bytes, const QString &suggestedName) = 0;
    // Asks for a file; none when the author cancelled. Reads nothing of it.
    virtual std::optional<WordInputFile> pickWordFile() = 0;
};

// `path` with ".docx" appended unless it already ends with exactly ".docx" (case matters).
QString withWordFileExtension(const QString &path);

} // namespace morvane
