/*
 * Asks a question on the calling thread, then hands the slow part to a background worker. Both
 * jobs answer through a future: false means the dialog was cancelled and nothing was started, true
 * means the worker reached its end. Saving writes bytes that are already made, while printing
 * paints the pages on the worker, straight to the printer or, for a PDF target, into a scratch
 * file that is copied over the target once painting is done.
 */
#include "features/pdf_export/presentation/system_pdf_output_gateway.h"

#include "core/base/background.h"
#include "core/io/atomic_file.h"
#include "core/ui/morvane_file_dialog.h"
#include "features/pdf_export/domain/pdf_export_texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace morvane {

namespace {

std::optional<QString> askForFile(const QString &suggestedName)
{
    QFileDialog dialog(QApplication::activeWindow(), PdfExportTexts::saveDialogTitle());
    dialog.setObjectName(QStringLiteral("pdf-export-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(PdfExportTexts::fileTypeLabel() + QStringLiteral(" (*.pdf)"));
    dialog.setLabelText(QFileDialog::Accept, PdfExportTexts::saveButton());
    prepareMorvaneFileDialog(
        dialog, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(suggestedName);
    // An accepted dialog without a selected file counts as cancelled, which also keeps
    // constFirst() from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool askForPrinter(QPrinter &printer)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("pdf-print-dialog"));
    dialog.setWindowTitle(PdfExportTexts::printDialogTitle());
    // Every page is printed: the pages are painted in one pass, not picked from a range.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
        | QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

// Forces the job's own paper on the printer. ExactMatch keeps an odd book size from being taken
// for a standard one close to it. At 72 dots per inch one device unit is one point, so a page 210
// mm wide is about 595 units across.
void setBookPage(QPrinter &printer, const PdfPrintJob &job)
{
    printer.setDocName(job.jobName);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(job.pageWidthMm, job.pageHeightMm),
                                          QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    printer.setResolution(72);
}

} // namespace

SystemPdfOutputGateway::SystemPdfOutputGateway(PdfOutputPrompts prompts)
    : m_prompts(std::move(prompts))
{ }

PdfOutputPrompts SystemPdfOutputGateway::systemPrompts()
{
    return PdfOutputPrompts { askForFile, askForPrinter };
}

QFuture<bool> SystemPdfOutputGateway::save(QByteArray bytes, QString suggestedName)
{
    // The prompt runs before the worker starts, because a dialog has to stay on the GUI thread.
    std::optional<QString> path = m_prompts.chooseFile(suggestedName);
    if (!path || path->isEmpty())
        return QtFuture::makeReadyFuture(false);
    if (!path->endsWith(QStringLiteral(".pdf")))
        path->append(QStringLiteral(".pdf"));
    return runWorker(QStringLiteral("pdf-save"), [path = *path, bytes = std::move(bytes)] {
        writeFileAtomically(path, bytes);
        return true;
    });
}

QFuture<bool> SystemPdfOutputGateway::print(PdfPrintJob job)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // Set once before the dialog, so that it opens with the book's paper.
    setBookPage(*printer, job);
    // The print dialog offers the document's name, less anything after a last dot, as the file
    // to print to: while it is open the document carries the safe file name, its extension for
    // the dialog to take off, and the title goes back for the print queue after.
    printer->setDocName(job.fileName);
    if (!m_prompts.choosePrinter(*printer))
        return QtFuture::makeReadyFuture(false);
    // The dialog may have changed paper, margins or resolution, so all are set again; this also
    // puts the job name back in place of the file name.
    setBookPage(*printer, job);

    // A file chosen in the print dialog is written beside nothing until it is whole.
    QString target;
    std::shared_ptr<QTemporaryDir> scratch;
    // Only PDF output with a file name takes the scratch route; for a real printer scratch stays
    // null and the worker just paints.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        target = printer->outputFileName();
        scratch = std::make_shared<QTemporaryDir>();
        if (!scratch->isValid())
            return QtFuture::makeExceptionalFuture<bool>(
                std::make_exception_ptr(PdfExportException(PdfExportTexts::printNotFinished())));
        printer->setOutputFileName(scratch->filePath(QStringLiteral("print.pdf")));
    }
    // The worker shares ownership of printer and scratch: this method returns before painting
    // ends, and the temporary folder is deleted along with its last owner.
    return runWorker(
        QStringLiteral("pdf-print"), [printer, scratch, target, paint = std::move(job.paint)] {
            paint(*printer);
            if (scratch) {
                QFile printed(printer->outputFileName());
                if (!printed.open(QIODevice::ReadOnly))
                    throw PdfExportException(PdfExportTexts::printNotFinished());
                writeFileAtomically(target, printed.readAll());
            }
            return true;
        });
}

} // namespace morvane
