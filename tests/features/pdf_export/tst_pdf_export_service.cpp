/*
 * Checks what the export service does around the codec and the gateway, with recording doubles in
 * place of both, so no PDF is typeset and no dialog is opened. On export a book goes through the
 * codec's encode() and the bytes go on to the gateway's save(); on print the gateway gets a job
 * whose paint function calls the codec later. Each test makes its own Fixture, so counts and lists
 * start empty, and sets an answer or a failure before it calls the service.
 */
#include "core/base/morvane_exception.h"
#include "features/pdf_export/application/pdf_export_service.h"
#include "pdf_book_fixture.h"
#include "pdf_export_doubles.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestPdfExportService : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // The order of the members matters: they are initialised from top to bottom, and the
        // service takes the two pointers made before it. They keep the doubles' own types so that
        // tests can read the records.
        std::shared_ptr<RecordingPdfCodec> codec = std::make_shared<RecordingPdfCodec>();
        std::shared_ptr<RecordingPdfGateway> gateway = std::make_shared<RecordingPdfGateway>();
        PdfExportService service { codec, gateway };
    };

    static PdfBook oneChapterBook(const QString &title)
    {
        return pdfBook({ pdfChapter({ pdfBlock(QStringLiteral("Текст.")) }) }, title);
    }

private slots:
    void bookWithoutChaptersIsRefusedBeforeAnythingIsAsked()
    {
        Fixture fixture;
        const PdfBook empty = pdfBook({});
        QCOMPARE(failureMessage(fixture.service.exportBook(empty)),
            QStringLiteral("В книге нет глав для экспорта."));
        QCOMPARE(failureMessage(fixture.service.printBook(empty)),
            QStringLiteral("В книге нет глав для экспорта."));
        // The refusal comes before any work: the codec was not called, and the gateway was asked
        // neither to save nor to print.
        QCOMPARE(*fixture.codec->encodes, 0);
        QVERIFY(fixture.gateway->saved.isEmpty());
        QVERIFY(fixture.gateway->jobs.isEmpty());
    }

    void exportSavesTheBytesUnderTheTitlesSafeName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suggested");
        // The slash and the colon each become "_", and the space after the colon stays. A title of
        // blanks only falls back to "Рукопись".
        QTest::newRow("title") << QStringLiteral("Сад/дом: часть")
                               << QStringLiteral("Сад_дом_ часть.pdf");
        QTest::newRow("blank") << QStringLiteral("  ") << QStringLiteral("Рукопись.pdf");
    }
    void exportSavesTheBytesUnderTheTitlesSafeName()
    {
        QFETCH(QString, title);
        QFETCH(QString, suggested);
        Fixture fixture;
        const QFuture<bool> done = fixture.service.exportBook(oneChapterBook(title));
        // result() blocks until the future is finished, so it is read only after settle() has
        // succeeded.
        QVERIFY(settle(done));
        QCOMPARE(done.result(), true);
        QCOMPARE(fixture.gateway->saved.size(), 1);
        // The title inside the bytes is the raw one, blanks included: the service cleans the file
        // name and leaves the book as it was.
        QCOMPARE(fixture.gateway->saved.first().first, QByteArray("%PDF ") + title.toUtf8());
        QCOMPARE(fixture.gateway->saved.first().second, suggested);
    }

    // A false answer from the gateway comes back as an ordinary result, not as a failure of the
    // future.
    void cancelledSaveAnswersFalse()
    {
        Fixture fixture;
        fixture.gateway->answer = false;
        const QFuture<bool> done
            = fixture.service.exportBook(oneChapterBook(QStringLiteral("Сад")));
        QVERIFY(settle(done));
        QCOMPARE(done.result(), false);
    }

    void encodingFailureReachesTheCallerAndNothingIsSaved()
    {
        Fixture fixture;
        fixture.codec->failure = QStringLiteral("Не найден шрифт для PDF: fonts/x.ttf.");
        const QFuture<bool> done
            = fixture.service.exportBook(oneChapterBook(QStringLiteral("Сад")));
        QVERIFY(settle(done));
        // The codec throws inside the service's work; the caller gets the same message through the
        // future, and save() is not reached.
        QCOMPARE(failureMessage(done), *fixture.codec->failure);
        QVERIFY(fixture.gateway->saved.isEmpty());
    }

    void printHandsTheBookPageAndTitleToThePrinter()
    {
        Fixture fixture;
        // Outer blanks, a colon and a slash in one title show the two names apart: the job name is
        // only trimmed, while the file name also has its refused characters replaced.
        PdfBook book = oneChapterBook(QStringLiteral("  Осенний сад: 1/2 "));
        book.pageSetup = PageSetup(130, 200, 10, 10, 10, 10);
        const QFuture<bool> done = fixture.service.printBook(book);
        QVERIFY(settle(done));
        QCOMPARE(done.result(), true);
        QCOMPARE(fixture.gateway->jobs.size(), 1);
        const PdfPrintJob &job = fixture.gateway->jobs.first();
        // Printing to a file offers a name a file may have, as the export does.
        QCOMPARE(job.jobName, QStringLiteral("Осенний сад: 1/2"));
        QCOMPARE(job.fileName, QStringLiteral("Осенний сад_ 1_2.pdf"));
        QCOMPARE(job.pageWidthMm, 130.0);
        QCOMPARE(job.pageHeightMm, 200.0);
        // What the printer gets painted is the book typeset by the codec.
        QByteArray sink;
        QBuffer buffer(&sink);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter device(&buffer);
        // The recording gateway only stores the job, so the test calls the paint function itself.
        // The codec then notes the title with its outer blanks, which shows that it was given the
        // book unchanged.
        job.paint(device);
        QCOMPARE(*fixture.codec->painted, QStringList({ QStringLiteral("  Осенний сад: 1/2 ") }));
    }
};

MORVANE_TEST(TestPdfExportService)
#include "tst_pdf_export_service.moc"
