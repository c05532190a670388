#include "features/word/application/word_document_codec.h"
#include "features/word/application/word_file_gateway.h"
#include "features/word/application/word_import_export_service.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/presentation/native_word_file_gateway.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"
#include "word_test_book.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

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
        return "docx-bytes";
    }
    MorvaneDocument decode(const QByteArray &bytes, const QString &documentId,
        const QString &fallbackTitle, const std::atomic_bool *) const override
    {
        if (bytes == "broken")
            throw WordFormatException(QStringLiteral("Файл повреждён."));
        m_calls->decodedBytes = bytes;
        m_calls->decodedId = documentId;
        m_calls->decodedFallback = fallbackTitle;
        return MorvaneDocument(documentId, fallbackTitle, {});
    }

private:
    std::shared_ptr<Calls> m_calls;
};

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

        Fixture cancelled(false);
        QFuture<bool> answer = cancelled.service->exportBook(chapters, QString());
        QVERIFY(settle(answer));
        QVERIFY(!answer.result());
        QCOMPARE(cancelled.calls->savedName, QStringLiteral("Рукопись.docx"));
    }

    void exportOfABookWithoutChaptersAsksNothing()
    {
        Fixture fixture;
        QFuture<bool> done = fixture.service->exportBook({}, QStringLiteral("Книга"));
        QVERIFY(settle(done));
        QCOMPARE(failureMessage(done), QStringLiteral("В книге нет глав для экспорта."));
        QCOMPARE(fixture.calls->saves, 0);
        QVERIFY(fixture.calls->encodedTitle.isNull());
    }

    void importDecodesThePickedFile()
    {
        Fixture fixture(true, WordInputFile { QStringLiteral("/дом/Рассказ.DOCX"), "bytes" });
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

        Fixture broken(true, WordInputFile { QStringLiteral("x.docx"), "broken" });
        auto refused = broken.service->importChapter();
        QVERIFY(settle(refused));
        QCOMPARE(failureMessage(refused), QStringLiteral("Файл повреждён."));
    }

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

    void newIdsAreChapterIds()
    {
        const QString id = WordImportExportService::newDocumentId();
        QVERIFY2(QRegularExpression("^chapter-word-[0-9a-z]+-[0-9a-z]+$").match(id).hasMatch(),
            qPrintable(id));
        QVERIFY(id != WordImportExportService::newDocumentId());
    }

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

    void readsAPickedFileOrSaysWhyNot()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Глава.docx");
        QVERIFY(writeFileBytes(path, "PK"));
        const WordInputFile file = NativeWordFileGateway::readWordFile(path);
        QCOMPARE(file.bytes, QByteArray("PK"));
        QCOMPARE(WordImportExportService::titleFromFileName(file.name), QStringLiteral("Глава"));
        try {
            NativeWordFileGateway::readWordFile(dir.filePath("нет.docx"));
            QFAIL("a missing file was read");
        } catch (const WordFormatException &error) {
            QCOMPARE(error.message(), QStringLiteral("Не удалось прочитать файл «нет.docx»."));
        }
    }
};

MORVANE_TEST(TestWordImportExportService)
#include "tst_word_import_export_service.moc"
