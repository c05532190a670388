// Where Word files come from and go to: the author's save and open dialogs, behind an interface so
// that the service runs in tests without a dialog.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

struct WordInputFile
{
    QString name; // as the dialog reports it
    QByteArray bytes;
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
    // Asks for a file and reads it; none when the author cancelled. Throws WordFormatException
    // when the file cannot be read or is larger than kMaxFileBytes.
    virtual std::optional<WordInputFile> pickWordFile() = 0;
};

// `path` with ".docx" appended unless it already ends with exactly ".docx" (case matters).
QString withWordFileExtension(const QString &path);

} // namespace morvane
