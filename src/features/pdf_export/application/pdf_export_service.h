// The book's PDF export and printing, as the workspace calls them: one service for the whole
// application, holding the typesetting codec and the output gateway.
//
// exportBook() typesets the whole book on a worker and then asks where to save it, suggesting
// safePdfFileName(title) + ".pdf"; it answers true once the file is written, false when the
// author cancelled the dialog. printBook() shows the print dialog and then paints the same pages
// onto the chosen printer on a worker; true once the job is handed over, false when cancelled.
// Both answer on the UI thread. A book without chapters fails before anything is typeset or
// asked; so does every other failure (a missing font, a write error), with a Russian message in
// a MorvaneException that the screen shows after its own words.
#pragma once

#include "features/pdf_export/domain/pdf_book.h"

#include <QFuture>
#include <QObject>

#include <memory>

namespace morvane {

class PdfDocumentCodec;
class PdfOutputGateway;

class PdfExportService : public QObject
{
    Q_OBJECT

public:
    PdfExportService(std::shared_ptr<const PdfDocumentCodec> codec,
        std::shared_ptr<PdfOutputGateway> gateway, QObject *parent = nullptr);
    ~PdfExportService() override;

    QFuture<bool> exportBook(PdfBook book);
    QFuture<bool> printBook(PdfBook book);

private:
    std::shared_ptr<const PdfDocumentCodec> m_codec;
    std::shared_ptr<PdfOutputGateway> m_gateway;
};

} // namespace morvane
