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

    // Reads a picked file, refusing one larger than kMaxFileBytes before reading it.
    static WordInputFile readWordFile(const QString &path);

private:
    QPointer<QWidget> m_parent;
};

} // namespace morvane
