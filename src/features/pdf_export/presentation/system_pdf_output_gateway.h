// The system's side of PDF export and printing: the save dialog and an atomic write of the file,
// and the print dialog with the book's pages painted onto the chosen printer on a worker. The two
// questions are injectable, so that tests answer them without a dialog.
#pragma once

#include "features/pdf_export/application/pdf_output_gateway.h"

#include <functional>
#include <optional>

class QPrinter;

namespace morvane {

struct PdfOutputPrompts
{
    // The path the author chose for the file, or none when cancelled.
    std::function<std::optional<QString>(const QString &suggestedName)> chooseFile;
    // Lets the author pick and set up the printer; false when cancelled.
    std::function<bool(QPrinter &printer)> choosePrinter;
};

class SystemPdfOutputGateway : public PdfOutputGateway
{
public:
    explicit SystemPdfOutputGateway(PdfOutputPrompts prompts = systemPrompts());

    // The save dialog ("Документ PDF", confirmed with "Экспортировать") and the print dialog, over
    // the active window.
    static PdfOutputPrompts systemPrompts();

    // The chosen path gets ".pdf" when it does not end with it; the file is replaced atomically,
    // so a failed write leaves whatever was there before.
    QFuture<bool> save(QByteArray bytes, QString suggestedName) override;
    // The printer keeps the book's paper whatever the dialog chose, with no margins of its own.
    // Printing to a file writes it atomically too.
    QFuture<bool> print(PdfPrintJob job) override;

private:
    PdfOutputPrompts m_prompts;
};

} // namespace morvane
