// Where a typeset book goes: into a file the author picks, or to a printer the author picks. The
// questions are the system's dialogs; the answers come back as futures on the UI thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>

class QPagedPaintDevice;

namespace morvane {

struct PdfPrintJob
{
    // The title the print queue shows.
    QString jobName;
    // What printing to a file offers to name the file ("/" and ":" of a title are no file name).
    QString fileName;
    double pageWidthMm = 0;
    double pageHeightMm = 0;
    // Paints the pages onto the printer, set to the page size above with no margins and 72 dpi
    // (the book's margins are inside the pages already). Called on a worker; may throw.
    std::function<void(QPagedPaintDevice &)> paint;
};

class PdfOutputGateway
{
public:
    virtual ~PdfOutputGateway() = default;

    // Asks where to save, suggesting `suggestedName`, and writes the bytes there. True when
    // written, false when the author cancelled (nothing is written then).
    virtual QFuture<bool> save(QByteArray bytes, QString suggestedName) = 0;

    // Shows the print dialog and prints the job. True when the job went to the printer, false
    // when the author cancelled.
    virtual QFuture<bool> print(PdfPrintJob job) = 0;
};

} // namespace morvane
