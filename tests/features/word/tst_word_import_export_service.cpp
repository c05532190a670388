#include "features/word/application/word_document_codec.h"
#include "features/word/application/word_file_gateway.h"
#include "features/word/application/word_import_export_service.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/presentation/native_word_file_gateway.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"
#include "word_test_book.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace morvane;
using namespace morvane::test;

namespace {

// A picked file that reads as `bytes`.
WordInputFile pickedFile(const QString &name, const QByteArray &bytes)
{
    // The lambda keeps its own copy of the bytes and looks at neither the stop flag nor the
    // progress, so an import over it gets its bytes at once and cannot be stopped inside the
    // reading.
    return { name, [bytes](const std::atomic_bool *, WordImportProgress *) { return bytes; } };
}

// What the fakes were handed. The service owns the fakes, so the record is held by shared pointer
// and a test can still reach it through the Fixture. Strings start null, which lets a test tell a
// call that never came from one that passed an empty string.
struct Calls
{
    QList<MorvaneDocument> encodedChapters;
    QString encodedTitle;
    QByteArray decodedBytes;
    QString decodedId;
    QString decodedFallback;
    QString savedName;
    QByteArray savedBytes;
    int saves = 0;
    int picks = 0;
};

// Stands for the Word format itself: no real document is built or parsed. Both methods are const
// and still record, because only the Calls behind the pointer changes, not the codec.
class FakeCodec : public WordDocumentCodec
{
public:
    explicit FakeCodec(std::shared_ptr<Calls> calls)
        : m_calls(std::move(calls))
    { }
    QByteArray encode(const QList<MorvaneDocument> &chapters, const QString &title) const override
    {
        m_calls->encodedChapters = chapters;
        m_calls->encodedTitle = title;
        // A fixed answer, so the export test can see that the very bytes the codec returned are
        // the ones handed to the gateway.
        return "docx-bytes";
    }
    MorvaneDocument decode(const QByteArray &bytes, const QString &documentId,
        const QString &fallbackTitle, const std::atomic_bool *, WordImportProgress *) const override
    {
        // This check comes before the recording, so a refused file leaves the decoded fields
        // untouched. The bytes "broken" are the way for a test to ask for a codec failure.
        if (bytes == "broken")
            throw WordFormatException(QStringLiteral("Файл повреждён."));
        m_calls->decodedBytes = bytes;
        m_calls->decodedId = documentId;
        m_calls->decodedFallback = fallbackTitle;
        // The id and title come back as given, with no blocks, so a test can follow the id from
        // the id maker through the codec into the imported chapter.
        return MorvaneDocument(documentId, fallbackTitle, {});
    }

private:
    std::shared_ptr<Calls> m_calls;
};

// Stands for the file dialogs. The answers are fixed when it is built: saves false is an author
// who closed the save dialog, and an empty picked is one who closed the open dialog.
class FakeGateway : public WordFileGateway
{
public:
    FakeGateway(std::shared_ptr<Calls> calls, bool saves, std::optional<WordInputFile> picked)
        : m_calls(std::move(calls))
        , m_saves(saves)
        , m_picked(std::move(picked))
    { }
    bool saveWordFile(const QByteArray &bytes, const QString &suggestedName) override
    {
        // Recorded whatever the answer will be, so a cancelled save still shows which name was
        // suggested.
        ++m_calls->saves;
        m_calls->savedBytes = bytes;
        m_calls->savedName = suggestedName;
        return m_saves;
    }
    std::optional<WordInputFile> pickWordFile() override
    {
        ++m_calls->picks;
        return m_picked;
    }

private:
    std::shared_ptr<Calls> m_calls;
    bool m_saves;
    std::optional<WordInputFile> m_picked;
};

// One service with its fakes. The calls member is initialised before the constructor body runs, so
// both fakes share a record that already exists. With no arguments, saving succeeds and picking a
// file is cancelled.
struct Fixture
{
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::unique_ptr<WordImportExportService> service;

    explicit Fixture(bool saves = true, std::optional<WordInputFile> picked = std::nullopt)
    {
        service = std::make_unique<WordImportExportService>(std::make_unique<FakeCodec>(calls),
            std::make_unique<FakeGateway>(calls, saves, std::move(picked)),
            [] { return QStringLiteral("chapter-word-new"); });
    }
};

} // namespace

class TestWordImportExportService : public QObject
{
    Q_OBJECT

private slots:
    // The title takes two ways: the codec gets it untouched, spaces included, while the suggested
    // file name is trimmed and has its slash replaced, so " Том 1/2 " becomes "Том 1_2.docx".
    void exportEncodesAndSavesUnderTheTitle()
    {
        Fixture fixture;
        const QList<MorvaneDocument> chapters { chapter("c1", { text("a", "Текст") }) };
        QFuture<bool> done = fixture.service->exportBook(chapters, QStringLiteral(" Том 1/2 "));
        QVERIFY(settle(done));
        QCOMPARE(failureMessage(done), QString());
        QVERIFY(done.result());
        QCOMPARE(fixture.calls->encodedChapters, chapters);
        QCOMPARE(fixture.calls->encodedTitle, QStringLiteral(" Том 1/2 "));
        QCOMPARE(fixture.calls->savedName, QStringLiteral("Том 1_2.docx"));
        QCOMPARE(fixture.calls->savedBytes, QByteArray("docx-bytes"));

        // A closed dialog ends the future with false and not with a failure. The empty title shows
        // the name used in its place, "Рукопись.docx".
        Fixture cancelled(false);
        QFuture<bool> answer = cancelled.service->exportBook(chapters, QString());
        QVERIFY(settle(answer));
        QVERIFY(!answer.result());
        QCOMPARE(cancelled.calls->savedName, QStringLiteral("Рукопись.docx"));
    }

    // The refusal must come before both the codec and the dialog. The title given is "Книга", so a
    // null encodedTitle proves that encode() was never reached.
    void exportOfABookWithoutChaptersAsksNothing()
    {
        Fixture fixture;
        QFuture<bool> done = fixture.service->exportBook({}, QStringLiteral("Книга"));
        QVERIFY(settle(done));
        QCOMPARE(failureMessage(done), QStringLiteral("В книге нет глав для экспорта."));
        QCOMPARE(fixture.calls->saves, 0);
        QVERIFY(fixture.calls->encodedTitle.isNull());
    }

    // Three ends of an import: a chapter, no value when nothing was picked, and the codec's own
    // message when it throws. In the first, "/дом/Рассказ.DOCX" loses its folder and extension and
    // reaches the codec as the fallback title "Рассказ".
    void importDecodesThePickedFile()
    {
        Fixture fixture(true, pickedFile(QStringLiteral("/дом/Рассказ.DOCX"), "bytes"));
        auto done = fixture.service->importChapter();
        QVERIFY(settle(done));
        const std::optional<MorvaneDocument> imported = done.result();
        QVERIFY(imported.has_value());
        QCOMPARE(imported->id(), QStringLiteral("chapter-word-new"));
        QCOMPARE(fixture.calls->decodedFallback, QStringLiteral("Рассказ"));
        QCOMPARE(fixture.calls->decodedBytes, QByteArray("bytes"));

        Fixture cancelled;
        auto none = cancelled.service->importChapter();
        QVERIFY(settle(none));
        QVERIFY(!none.result().has_value());

        Fixture broken(true, pickedFile(QStringLiteral("x.docx"), "broken"));
        auto refused = broken.service->importChapter();
        QVERIFY(settle(refused));
        QCOMPARE(failureMessage(refused), QStringLiteral("Файл повреждён."));
    }

    // The title is the last part of the path, split at "/" and at "\" alike, without a .docx
    // extension in either case and without outer spaces. When nothing is left, as with ".docx" or
    // "  .docx", a general title stands in; another extension such as ".doc" stays in the title.
    void titleFromFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("folder and extension") << "/home/a/Глава.docx"
                                              << "Глава";
        QTest::newRow("capital extension") << "C:\\Книги\\Сад.DOCX"
                                           << "Сад";
        QTest::newRow("extension only") << ".docx"
                                        << "Импорт из Word";
        QTest::newRow("blank name") << "/a/  .docx"
                                    << "Импорт из Word";
        QTest::newRow("other extension kept") << "заметки.doc"
                                              << "заметки.doc";
        QTest::newRow("trimmed") << "  Пролог .docx"
                                 << "Пролог";
    }
    void titleFromFileName()
    {
        QFETCH(QString, name);
        QTEST(WordImportExportService::titleFromFileName(name), "title");
    }

    // Two ids are made one right after the other and must differ, so an id resting on a coarse
    // clock alone could fail here.
    void newIdsAreChapterIds()
    {
        const QString id = WordImportExportService::newDocumentId();
        QVERIFY2(QRegularExpression("^chapter-word-[0-9a-z]+-[0-9a-z]+$").match(id).hasMatch(),
            qPrintable(id));
        QVERIFY(id != WordImportExportService::newDocumentId());
    }

    // The extension is compared by case here, unlike in titleFromFileName: "/tmp/книга.DOCX" gets
    // a second one and becomes "/tmp/книга.DOCX.docx", while "/tmp/книга.docx" stays as it is.
    void savedPathsEndInDocx_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("no extension") << "/tmp/книга"
                                      << "/tmp/книга.docx";
        QTest::newRow("extension") << "/tmp/книга.docx"
                                   << "/tmp/книга.docx";
        QTest::newRow("capital extension") << "/tmp/книга.DOCX"
                                           << "/tmp/книга.DOCX.docx";
    }
    void savedPathsEndInDocx()
    {
        QFETCH(QString, chosen);
        QTEST(withWordFileExtension(chosen), "path");
    }

    // The picked file is read by the import's worker: the window thread has its future back
    // while the reading is still held, and goes on turning until the reading ends.
    void thePickedFileIsReadOffTheWindowThread()
    {
        // Starts with no permits, so acquire() blocks until a release. The reader's lambda shares
        // ownership, which keeps the semaphore alive for as long as the worker may use it.
        const auto go = std::make_shared<QSemaphore>();
        // A failed check returns from the test early, past the release below; the guard then gives
        // the permit, so the reader is not left waiting. After a passing run its extra permit is
        // simply unused.
        const auto letGo = qScopeGuard([go] { go->release(); });
        // Written by the reading thread and polled by the window thread, hence atomic; null means
        // the reading has not begun.
        const auto readOn = std::make_shared<std::atomic<Qt::HANDLE>>(nullptr);
        Fixture fixture(true,
            WordInputFile { QStringLiteral("Роман.docx"),
                [go, readOn](const std::atomic_bool *, WordImportProgress *) {
                    readOn->store(QThread::currentThreadId());
                    // Held only off the window thread: read on it, the test would
                    // wait for itself.
                    if (QThread::currentThread() != qApp->thread())
                        go->acquire();
                    return QByteArray("bytes");
                } });
        auto done = fixture.service->importChapter();
        // Polls while turning the event loop, so passing this line also shows that the window
        // thread was free during the import.
        QTRY_VERIFY(readOn->load() != nullptr);
        QVERIFY(readOn->load() != QThread::currentThreadId());
        // Certain and not a matter of timing: the reader cannot pass acquire() before the release
        // below.
        QVERIFY(!done.isFinished());
        go->release();
        QVERIFY(settle(done));
        QCOMPARE(fixture.calls->decodedBytes, QByteArray("bytes"));
    }

    // A stop set while the file is read leaves the import before anything is decoded.
    void aStopWhileTheFileIsReadLeavesTheImport()
    {
        const auto go = std::make_shared<QSemaphore>();
        const auto letGo = qScopeGuard([go] { go->release(); });
        QTemporaryDir dir;
        const QString path = dir.filePath("Роман.docx");
        QVERIFY(writeFileBytes(path, QByteArray(1 << 20, 'x')));
        Fixture fixture(true,
            WordInputFile { path, [go, path](const std::atomic_bool *stop, WordImportProgress *) {
                               // Holds the reading until the test has set the stop, so the reader
                               // is sure to find the flag raised however the threads are
                               // scheduled.
                               go->acquire();
                               return NativeWordFileGateway::readWordFile(path, stop);
                           } });
        // False at the start, so the import sets out normally. The store must come before the
        // release below: the other way round, the file could be read whole before the stop was
        // seen.
        const auto stop = std::make_shared<std::atomic_bool>(false);
        auto done = fixture.service->importChapter(stop);
        stop->store(true);
        go->release();
        QVERIFY(settle(done));
        QCOMPARE(failureMessage(done), QStringLiteral("Импорт документа Word прерван."));
        // FakeCodec notes the id of whatever it decodes, and this file is not the "broken" one, so
        // a null id means decode() was not called.
        QVERIFY(fixture.calls->decodedId.isNull());
    }

    // The native reader: the bytes of a file, or a reason; a file larger than a chapter's file can
    // be is refused before it is read (a sparse file of that size reads in no time only when
    // nothing of it is read), and a stop set leaves the reading.
    void readsAPickedFileOrSaysWhyNot_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("refusal");
        // 5 MiB and 3 bytes, 5,242,883 in all: a length that is no round number, so a reader
        // working in blocks must also bring the short last one.
        QTest::newRow("read") << qint64(5 << 20) + 3 << false << QString();
        QTest::newRow("at the limit") << WordFileGateway::kMaxFileBytes << false << QString();
        // A negative size tells the test to create no file at all.
        QTest::newRow("missing") << qint64(-1) << false
                                 << QStringLiteral("Файл «Глава.docx» не читается.");
        QTest::newRow("larger than the limit") << WordFileGateway::kMaxFileBytes
                + 1 << false << QStringLiteral("Документ слишком велик для одной главы.");
        // The size is one that is allowed, so the stop flag alone can cause this refusal.
        QTest::newRow("stopped") << WordFileGateway::kMaxFileBytes << true
                                 << QStringLiteral("Импорт документа Word прерван.");
    }
    void readsAPickedFileOrSaysWhyNot()
    {
        QFETCH(qint64, size);
        QFETCH(bool, stopped);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("Глава.docx");
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Only the two ends are written: "PK" at the start and "z" in the last byte, with
            // resize() filling the middle with zeros. Finding both marks in the result, along with
            // the right length, shows that the file was read from end to end.
            QVERIFY(file.write("PK") == 2);
            QVERIFY(file.resize(size));
            QVERIFY(file.seek(size - 1));
            QVERIFY(file.write("z") == 1);
        }
        const WordInputFile picked = NativeWordFileGateway::wordFileAt(path);
        QCOMPARE(WordImportExportService::titleFromFileName(picked.name), QStringLiteral("Глава"));
        const std::atomic_bool stop = stopped;
        WordImportProgress progress;
        try {
            const QByteArray bytes = picked.read(&stop, &progress);
            QVERIFY2(refusal.isEmpty(), "the file was read");
            QCOMPARE(bytes.size(), size);
            QVERIFY(bytes.startsWith("PK") && bytes.endsWith('z'));
            // The file read whole is a tenth of the import until the archive tells what is to read.
            QCOMPARE(progress.percent(), 10);
        } catch (const MorvaneException &error) {
            // Serves the rows that should succeed as well: their refusal is empty, so an
            // unexpected exception fails here and shows its message.
            QCOMPARE(error.message(), refusal);
        }
    }
};

MORVANE_TEST(TestWordImportExportService)
#include "tst_word_import_export_service.moc"
