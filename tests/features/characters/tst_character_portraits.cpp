/*
 * Tests portraits from the framing of a picture to its files on disk. The codec part turns a frame
 * into a pixel square, encodes two sizes and refuses what it cannot take. The storage part checks
 * which paths may become files, and the service part sets, replaces and removes a portrait while
 * the character, the files and the cache must stay in step. Much of the work runs in futures, so
 * results are awaited, and tests poll for the effects that may come later still.
 */
#include "cast_fixture.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/infrastructure/character_portrait_codec.h"
#include "features/characters/infrastructure/workspace_character_images_io.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/image_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace morvane;
using namespace morvane::test;

namespace {

QImage imageOf(const QByteArray &png)
{
    return QImage::fromData(png, "PNG");
}

// Writes the highest byte first whatever the machine's own order, as PNG requires: 512 gives the
// bytes 0, 0, 2, 0.
void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

void appendChunk(QByteArray &png, const QByteArray &type, const QByteArray &data)
{
    // Type and data are joined because the checksum covers both, while the length before them
    // counts the data alone.
    const QByteArray body = type + data;
    appendBigEndian(png, quint32(data.size()));
    png.append(body);
    appendBigEndian(png,
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

// A PNG that is only a header claiming the given size and an empty start of its pixels: enough
// for a reader to learn the size, nothing to decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The length is given because a plain string would end at the first zero byte. With the two
    // sizes this makes the 13 bytes that the IHDR chunk must have.
    header.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", QByteArray());
    return png;
}

// Waits first, since a failure can be read only from a finished future. An empty string means
// there was none.
QString failureOfFuture(auto future)
{
    settle(future);
    return failureMessage(future);
}

// Members are built from top to bottom and destroyed in reverse, so the service, which works with
// the characters and images above it, goes first.
struct PortraitBook
{
    QTemporaryDir folder;
    WorkspaceCharactersStore store { folder.path() };
    BookCharacters characters { store };
    WorkspaceCharacterImages images { folder.path() };
    std::unique_ptr<WorkspaceCharactersService> service;

    PortraitBook()
    {
        settle(characters.load());
        settle(characters.add(plainCharacter("char-anna", "Анна")));
        open();
    }

    // Can be called again to put a fresh service over the same characters and files, which is how
    // a reopened book is played. The caller disposes of the old service before that.
    void open()
    {
        service = std::make_unique<WorkspaceCharactersService>(
            characters,
            [](const std::function<bool()> &) {
                // The book has no chapters here, because portraits do not depend on the text.
                return QtFuture::makeReadyFuture(ChapterDocumentList());
            },
            nullptr, &images);
    }

    QString file(const QString &relative) const { return QDir(folder.path()).filePath(relative); }
};

} // namespace

class TestCharacterPortraits : public QObject
{
    Q_OBJECT

private slots:
    void pixelSquare_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRectF>("square");
        // With the whole image framed, the largest square is cut from the middle: (1200 - 800) / 2
        // = 200 from the left.
        QTest::newRow("whole landscape")
            << 0.0 << 0.0 << 1.0 << 1.0 << QSize(1200, 800) << QRectF(200, 0, 800, 800);
        QTest::newRow("whole portrait")
            << 0.0 << 0.0 << 1.0 << 1.0 << QSize(300, 500) << QRectF(0, 100, 300, 300);
        // The frame is 200 by 100 pixels with its corner at 100, 200. The shorter side gives the
        // square, which stays at that corner and is not centred.
        QTest::newRow("quarter of a square")
            << 0.25 << 0.5 << 0.5 << 0.25 << QSize(400, 400) << QRectF(100, 200, 100, 100);
        // The corner falls at 80, 90 with a side of 50, so the square is moved back to 50, 50 to
        // fit and keeps its size.
        QTest::newRow("partly outside")
            << 0.8 << 0.9 << 0.5 << 0.5 << QSize(100, 100) << QRectF(50, 50, 50, 50);
        // The width comes to 0.1 pixel and is raised to 1, so the square is never empty.
        QTest::newRow("narrower than a pixel")
            << 0.5 << 0.5 << 0.001 << 0.5 << QSize(100, 100) << QRectF(0.5 * 100, 50, 1, 1);
        // The side is limited to the image's shorter side, 60, and the corner at -90 is brought
        // back to 0.
        QTest::newRow("larger than the image")
            << -1.0 << 0.0 << 3.0 << 3.0 << QSize(90, 60) << QRectF(0, 0, 60, 60);
    }
    void pixelSquare()
    {
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, image);
        QFETCH(QRectF, square);
        QCOMPARE(portraitPixelSquare({ left, top, width, height }, image.width(), image.height()),
            square);
    }

    void encodesBothSizesOfTheFramedSquare()
    {
        QImage source(200, 100, QImage::Format_RGB32);
        source.fill(Qt::red);
        // The temporary painter ends with this statement, so painting is finished before the image
        // is saved.
        QPainter(&source).fillRect(100, 0, 100, 100, Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        source.save(&buffer, "PNG");

        // The frame is the right half, a blue square of 100 by 100 pixels.
        QFuture<EncodedCharacterPortrait> right
            = encodeCharacterPortrait({ 0.5, 0, 0.5, 1 }, bytes);
        QVERIFY(settle(right));
        const QImage portrait = imageOf(right.result().portrait);
        const QImage thumbnail = imageOf(right.result().thumbnail);
        QCOMPARE(portrait.size(), QSize(512, 512));
        QCOMPARE(thumbnail.size(), QSize(96, 96));
        QCOMPARE(QColor(portrait.pixel(256, 256)), QColor(Qt::blue));
        // A point near the left edge shows that the frame was used: a square cut from the middle
        // of the whole image would be red here.
        QCOMPARE(QColor(thumbnail.pixel(10, 48)), QColor(Qt::blue));

        // The source is smaller than both results, so it is enlarged, and the sizes stay fixed.
        QFuture<EncodedCharacterPortrait> tiny
            = encodeCharacterPortrait({}, pngBytes(40, 30, Qt::green));
        QVERIFY(settle(tiny));
        QCOMPARE(imageOf(tiny.result().thumbnail).size(), QSize(96, 96));
        QCOMPARE(imageOf(tiny.result().portrait).size(), QSize(512, 512));
    }

    void refusesWhatItCannotTake()
    {
        const QString unreadable
            = QStringLiteral("Не удалось прочитать изображение. Подойдут PNG, JPEG, WebP или GIF.");
        QCOMPARE(failureOfFuture(decodeCharacterImage("not a picture")), unreadable);
        QCOMPARE(failureOfFuture(encodeCharacterPortrait({}, QByteArray())), unreadable);
        // What is too big, and what to do about it.
        const QString fileTooLarge
            = QStringLiteral("Файл изображения больше 20 МБ — выберите файл поменьше.");
        // The header alone claims 3.6 billion pixels. The message about size, and not the one
        // about unreadable files, shows that the size is judged before any pixels are decoded.
        QCOMPARE(failureOfFuture(decodeCharacterImage(pngHeaderOnly(60000, 60000))),
            QStringLiteral("Изображение слишком большое по ширине и высоте — уменьшите его в "
                           "графическом редакторе или выберите другое."));
        // One byte over the limit is enough, and the length is checked before the content, which
        // is no image either.
        QCOMPARE(failureOfFuture(
                     encodeCharacterPortrait({}, QByteArray(kMaxPortraitSourceBytes + 1, 'x'))),
            fileTooLarge);
        QCOMPARE(CharacterPortraitException("x").describe(),
            QStringLiteral("CharacterPortraitException: x"));

        QTemporaryDir folder;
        QFile big(folder.filePath("big.png"));
        // Resizing gives the file its length without writing that many bytes from the test.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(kMaxPortraitSourceBytes + 1));
        big.close();
        try {
            // This call throws directly, while the codec calls above report through their futures.
            readPortraitSource(big.fileName());
            QFAIL("a file over the limit was read");
        } catch (const CharacterPortraitException &error) {
            QCOMPARE(error.message(), fileTooLarge);
        }
        QVERIFY(writeFileBytes(folder.filePath("small.png"), pngBytes(4, 4, Qt::red)));
        QCOMPARE(readPortraitSource(folder.filePath("small.png")), pngBytes(4, 4, Qt::red));
    }

    // Only paths built from well-formed ids, inside the portraits folder, become files.
    void portraitPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        // Ids may have several parts joined by dashes, and a thumbnail differs from its portrait
        // by the ending alone.
        QTest::newRow("portrait") << "assets/characters/char-m1-2/img-a-b.png" << true;
        QTest::newRow("thumbnail") << "assets/characters/char-1/img-2-thumb.png" << true;
        // Each refused row breaks one part of the pattern: the way up, the separator, the id, the
        // folder or the file type.
        QTest::newRow("climbs") << "assets/characters/char-1/../../../x.png" << false;
        QTest::newRow("climbs in id") << "assets/characters/char-../img-1.png" << false;
        QTest::newRow("relative out") << "../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "assets\\characters\\char-1\\img-1.png" << false;
        QTest::newRow("foreign id") << "assets/characters/note-1/img-1.png" << false;
        QTest::newRow("capital id") << "assets/characters/char-A/img-1.png" << false;
        QTest::newRow("other file") << "content/characters.json" << false;
        QTest::newRow("other folder") << "assets/covers/char-1/img-1.png" << false;
        QTest::newRow("not png") << "assets/characters/char-1/img-1.jpg" << false;
    }
    void portraitPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QTemporaryDir folder;
        WorkspaceCharacterImages images(folder.path());
        const auto file = images.fileOf(path);
        QCOMPARE(file.has_value(), accepted);
        if (file)
            QVERIFY(file->startsWith(folder.path() + QStringLiteral("/assets/characters/")));
        // Reading ends without an error for accepted and refused paths alike. Nothing was stored,
        // so both give an empty result.
        QVERIFY(settle(images.read(path)));
        QVERIFY(!images.read(path).result().has_value());
    }

    // A character folder that leads elsewhere is not written through.
    void linkOutOfTheFolderIsRefused()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QVERIFY(QDir().mkpath(folder.filePath("assets/characters")));
        QVERIFY(QFile::link(elsewhere.path(), folder.filePath("assets/characters/char-x")));
        WorkspaceCharacterImages images(folder.path());
        // The path is well formed as text, so the refusal has to come from looking at where the
        // folder really leads.
        QVERIFY(!images.fileOf("assets/characters/char-x/img-1.png"));
        QVERIFY(
            !failureOfFuture(images.write(fixtureTime(), "char-x", "img-1", "p", "t")).isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        // The id is checked on writing as well, because the path is built from it.
        QVERIFY(!failureOfFuture(images.write(fixtureTime(), "char-../x", "img-1", "p", "t"))
                     .isEmpty());
    }

    void portraitRoundTrip()
    {
        PortraitBook book;
        const QByteArray first = pngBytes(512, 512, Qt::red);
        // The last argument is no image, which shows that the bytes are stored as they are given.
        QFuture<std::optional<CharacterImage>> set
            = book.service->setPortrait("char-anna", first, "thumb-1");
        // Edited while the files are written: both changes stay.
        settle(book.service->update(
            book.service->get("char-anna")->copyWith({ .summary = QStringLiteral("Героиня") })));
        QVERIFY(settle(set));
        const CharacterImage one = *set.result();
        QVERIFY(one.path() == "assets/characters/char-anna/" + one.id() + ".png");
        QVERIFY(one.thumbnailPath().endsWith("-thumb.png"));
        QCOMPARE(readFileBytes(book.file(one.path())), first);
        QCOMPARE(readFileBytes(book.file(one.thumbnailPath())), QByteArray("thumb-1"));
        BookCharacter anna = *book.service->get("char-anna");
        QCOMPARE(anna.summary(), QStringLiteral("Героиня"));
        QCOMPARE(anna.portrait(), one);
        // A portrait just set is available at once, without waiting for a read from disk.
        QCOMPARE(book.service->imageBytes(one.thumbnailPath()), QByteArray("thumb-1"));
        QCOMPARE(book.service->imageBytes(std::nullopt), std::nullopt);

        // A second portrait replaces the first, files and cache; another image stays.
        const CharacterImage other("img-keep", "assets/characters/char-anna/img-keep.png",
            "assets/characters/char-anna/img-keep-thumb.png", fixtureTime());
        // Goes past the service to add a second image whose files do not exist, since only its
        // record matters here.
        settle(book.characters.modify("char-anna", [other](const BookCharacter &c) {
            return c.copyWith({ .images = c.images() + QList { other } });
        }));
        QFuture<std::optional<CharacterImage>> second
            = book.service->setPortrait("char-anna", "p2", "t2");
        QVERIFY(settle(second));
        // The old files may be deleted after the future has ended, so this polls instead of
        // checking once.
        QTRY_VERIFY(!QFile::exists(book.file(one.path())));
        QTRY_VERIFY(!QFile::exists(book.file(one.thumbnailPath())));
        QCOMPARE(book.service->imageBytes(one.path()), std::nullopt);
        anna = *book.service->get("char-anna");
        QCOMPARE(anna.images().size(), 2);
        // The old portrait is gone from the list and the new one was added at the end, so the kept
        // image comes first.
        QCOMPARE(anna.images().first(), other);
        QCOMPARE(anna.portrait(), *second.result());

        // Opened again, the pictures come from disk once the cache has been warmed.
        book.service->dispose();
        book.open();
        // The new service starts with nothing in memory, so the first calls may come back empty
        // until the read has finished.
        QTRY_COMPARE(book.service->imageBytes(second.result()->path()), QByteArray("p2"));

        QFuture<bool> removed = book.service->removePortrait("char-anna");
        QVERIFY(settle(removed) && removed.result());
        QTRY_VERIFY(!QFile::exists(book.file(second.result()->path())));
        // Only the image used as the portrait is removed, and the portrait id is cleared with it.
        QCOMPARE(book.service->get("char-anna")->images(), QList { other });
        QCOMPARE(book.service->get("char-anna")->portraitId(), std::nullopt);
        QFuture<bool> again = book.service->removePortrait("char-anna");
        // Removing when there is no portrait is not an error: the future succeeds and gives false.
        QVERIFY(settle(again) && !again.result());
        QFuture<std::optional<CharacterImage>> unknown
            = book.service->setPortrait("char-x", "p", "t");
        // An unknown character gives an empty result in the same way, not a failure.
        QVERIFY(settle(unknown) && !unknown.result());
    }

    // A write that fails changes no character and leaves no file.
    void failedWriteLeavesNothing()
    {
        PortraitBook book;
        // A plain file takes the place of the portraits folder, so no character folder can be made
        // below it.
        QVERIFY(writeFileBytes(book.file("assets/characters"), "not a folder"));
        QFuture<std::optional<CharacterImage>> set
            = book.service->setPortrait("char-anna", "p", "t");
        QVERIFY(!failureOfFuture(set).isEmpty());
        // The record is added after the files are written, so a failed write leaves no image that
        // points at missing files.
        QVERIFY(book.service->get("char-anna")->images().isEmpty());
        QCOMPARE(readFileBytes(book.file("assets/characters")), QByteArray("not a folder"));
    }
};

MORVANE_TEST(TestCharacterPortraits)
#include "tst_character_portraits.moc"
