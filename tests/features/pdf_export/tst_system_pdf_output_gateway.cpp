/*
 * Runs the gateway's save and print with the dialogs replaced by answers prepared in advance. Each
 * test hands the gateway its PdfOutputPrompts, starts one operation and waits with settle before
 * it reads the future: true means done, false means cancelled, and a failed write shows through
 * failureMessage. Where a file is expected it is read back, as raw bytes after a save and through
 * Poppler after a print.
 */
#include "features/pdf_export/infrastructure/morvane_pdf_document_codec.h"
#include "features/pdf_export/presentation/system_pdf_output_gateway.h"
#include "pdf_book_fixture.h"
#include "poppler_tools.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The file prompt gives the same answer whatever name is suggested; std::nullopt stands for a
// dialog the user cancelled.
PdfOutputPrompts answering(
    std::optional<QString> file, std::function<bool(QPrinter &)> printer = {})
{
    // An empty std::function converts to false, so leaving out the printer argument gives a print
    // dialog that is declined.
    return PdfOutputPrompts {
        [file](const QString &) { return file; },
        printer ? printer : [](QPrinter &) { return false; },
    };
}

} // namespace

class TestSystemPdfOutputGateway : public QObject
{
    Q_OBJECT

private slots:
    void savedFileEndsInPdf_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("without extension")
            << QStringLiteral("книга") << QStringLiteral("книга.pdf");
        QTest::newRow("with extension")
            << QStringLiteral("книга.pdf") << QStringLiteral("книга.pdf");
        // The ending is matched case-sensitively: .PDF does not count, so .pdf is added after it.
        QTest::newRow("other case")
            << QStringLiteral("книга.PDF") << QStringLiteral("книга.PDF.pdf");
    }
    void savedFileEndsInPdf()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QString suggested;
        SystemPdfOutputGateway gateway(PdfOutputPrompts { [&](const QString &name) {
                                                             suggested = name;
                                                             return std::optional<QString>(
                                                                 dir.filePath(chosen));
                                                         },
            {} });
        const QFuture<bool> done = gateway.save("%PDF-1.4 книга", QStringLiteral("Сад.pdf"));
        QVERIFY(settle(done));
        QCOMPARE(done.result(), true);
        QCOMPARE(suggested, QStringLiteral("Сад.pdf"));
        QCOMPARE(readFileBytes(dir.filePath(written)), QByteArray("%PDF-1.4 книга"));
        // Hidden files are listed too, so a temporary file left beside the result would fail here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ written }));
    }

    void cancelledSaveWritesNothing()
    {
        SystemPdfOutputGateway gateway(answering(std::nullopt));
        const QFuture<bool> done = gateway.save("%PDF", QStringLiteral("Сад.pdf"));
        QVERIFY(settle(done));
        QCOMPARE(done.result(), false);
    }

    void failedWriteLeavesTheOldFileAndSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("книга.pdf"));
        QVERIFY(writeFileBytes(path, "old"));
        // Without write permission on the folder no file can be created in it or moved over the
        // old one. The old file itself stays writable, so a gateway that rewrote it in place would
        // lose "old".
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        SystemPdfOutputGateway gateway(answering(path));
        const QFuture<bool> done = gateway.save("%PDF new", QStringLiteral("книга.pdf"));
        QVERIFY(settle(done));
        const QString message = failureMessage(done);
        // Restored before the checks below, which return from the test when they fail; otherwise
        // QTemporaryDir could not delete the file inside.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root is not bound by permission bits, so the write succeeds there. Only that exact
        // outcome is skipped: no message and the new bytes in place.
        if (message.isEmpty() && readFileBytes(path) == "%PDF new")
            QSKIP("the folder stays writable here (running as root)");
        QVERIFY(!message.isEmpty());
        QCOMPARE(readFileBytes(path), QByteArray("old"));
    }

    void cancelledPrintPaintsNothing()
    {
        bool painted = false;
        SystemPdfOutputGateway gateway(answering(std::nullopt));
        PdfPrintJob job { QStringLiteral("Сад"), QStringLiteral("Сад.pdf"), 148, 210,
            [&](QPagedPaintDevice &) { painted = true; } };
        const QFuture<bool> done = gateway.print(job);
        QVERIFY(settle(done));
        QCOMPARE(done.result(), false);
        QVERIFY(!painted);
    }

    // Whatever paper the dialog chose, the printer gets the book's page, with no margins of its
    // own; printing to a file gives the typeset book there. The dialog is offered the safe file
    // name, the print queue the title.
    void printingToAFileGivesTheBookPages()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("печать.pdf"));
        QString docName;
        // Plays the dialog: notes the name it was offered, then sends the output to a PDF file
        // with A3 paper and 30 mm margins, both unlike the job's, so the page checks below can
        // tell whose settings won.
        SystemPdfOutputGateway gateway(answering(std::nullopt, [&](QPrinter &printer) {
            docName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(target);
            printer.setPageSize(QPageSize(QPageSize::A3));
            printer.setPageMargins(QMarginsF(30, 30, 30, 30), QPageLayout::Millimeter);
            return true;
        }));
        const PdfBook book = pdfBook(
            { pdfChapter({ pdfBlock(QStringLiteral("Печатный текст.")) }) }, QStringLiteral("Сад"));
        const MorvanePdfDocumentCodec codec;
        // The title has a colon and a slash where the file name has underscores, so the checks can
        // tell which of the two the dialog saw and which ended up in the PDF.
        PdfPrintJob job { QStringLiteral("Сад: 1/2"), QStringLiteral("Сад_ 1_2.pdf"), 148, 210,
            [&](QPagedPaintDevice &device) { codec.paint(book, device); } };
        const QFuture<bool> done = gateway.print(job);
        QVERIFY(settle(done));
        QCOMPARE(done.result(), true);
        QCOMPARE(docName, QStringLiteral("Сад_ 1_2.pdf"));
        const PopplerView pdf = PopplerView::ofFile(target);
        QVERIFY2(QRegularExpression(QStringLiteral("^Title:\\s+Сад: 1/2$"),
                     QRegularExpression::MultilineOption)
                     .match(pdf.info())
                     .hasMatch(),
            qPrintable(pdf.info()));
        QCOMPARE(pdf.pageCount(), 2);
        const QSizeF size = pdf.pageSize(2);
        // Millimetres to points: 148 / 25.4 * 72 = 419.5 and 210 / 25.4 * 72 = 595.3. The dialog's
        // A3 would give about 842 x 1191.
        QVERIFY2(qAbs(size.width() - 419.5) <= 0.5 && qAbs(size.height() - 595.3) <= 0.5,
            qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QCOMPARE(wordsOf(pdf.pageTexts().at(1)), QStringList({ "Сад", "Печатный", "текст.", "1" }));
        // The margins are the book's: 20 mm, as laid out.
        QVERIFY(qAbs(pdf.words(2).at(1).box.left() - 20 * 72 / 25.4) < 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({ QStringLiteral("печать.pdf") }));
    }
};

MORVANE_TEST(TestSystemPdfOutputGateway)
#include "tst_system_pdf_output_gateway.moc"
