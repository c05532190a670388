// The save and open dialogs of the Word commands. Qt's own dialog, so that the confirm buttons
// carry our texts on every desktop.
#pragma once

#include "features/word/application/word_file_gateway.h"

#include <QPointer>
#include <QWidget>

namespace morvane {

class NativeWordFileGateway final : public WordFileGateway
{
public:
    explicit NativeWordFileGateway(QWidget *parent = nullptr);

    // ".docx" is appended unless the chosen name ends with exactly that; the file is replaced
    // atomically, so a failed write leaves whatever was there before.
    bool saveWordFile(const QByteArray &bytes, const QString &suggestedName) override;
    std::optional<WordInputFile> pickWordFile() override;

    // The file at `path` as the dialog would give it.
    static WordInputFile wordFileAt(const QString &path);
    // Reads the file at `path` a piece at a time, refusing one larger than kMaxFileBytes before
    // reading it, and leaving it between pieces once `stop` is set or the program closes (see
    // WordInputFile::read); its size and each piece go to `progress` when one is given.
    static QByteArray readWordFile(const QString &path, const std::atomic_bool *stop = nullptr,
        WordImportProgress *progress = nullptr);

private:
    QPointer<QWidget> m_parent;
};

} // namespace morvane
