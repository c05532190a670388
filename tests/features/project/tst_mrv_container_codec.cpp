/*
 * Checks a codec that packs a project's files into two zip archives, one for the content and one
 * for what lies under .git, and seals each with AES-256-GCM behind a 12-byte header. The helpers
 * at the top make bundles, archives that other writers could produce, and files with chosen
 * damage; the by_hand part repeats the layout with OpenSSL and libzip called directly, so that an
 * error shared by the codec's writing and reading still shows. The slots then go from whole files
 * down to sections, to encryption begun ahead of a save, and to archives updated from an earlier
 * one. Many of them count in fixed offsets: the content length lies at byte 12, the content
 * section begins at byte 20, and a sealed section is 28 bytes longer than its plain bytes. A slot
 * whose name ends in _data fills the rows for the slot of the same name, which Qt Test runs once
 * per row.
 */
#include "core/io/atomic_file.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_errors.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/project_open_workers.h"
#include "support/file_bytes.h"
#include "support/held_pool.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

#include <openssl/evp.h>
#include <zip.h>

#include <limits>
#include <memory>
#include <numeric>
#include <optional>

using namespace morvane;
using Entry = MorvaneProjectBundle::Entry;

namespace {

// Repeats one letter over the whole key, so that two different letters give two keys that cannot
// open each other's sections; 'x' serves below as the wrong key.
ProjectKey keyOf(char fill)
{
    return ProjectKey(QByteArray(ProjectKey::kSize, fill));
}

// by_hand::rawKey() spells out these same bytes on its own, so a change to the letter here has to
// be made there as well.
const ProjectKey kCodecKey = keyOf('k');

// The size has to be a multiple of 4: the generator fills size / 4 words, and the bytes of a
// remainder would stay uninitialized. The same seed gives the same bytes again, which lets a test
// rebuild the very buffer that its data slot computed the rows from.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// `zip` with `inserted` put right after the data of its entry `entry`, the later entries' places
// and the central directory's moved to match. With `descriptor` the entry's sizes follow its data
// (flag bit 3, a signed data descriptor) instead of leading it.
QByteArray insertedAfterEntry(QByteArray zip, int entry, QByteArray inserted, bool descriptor)
{
    // The end record is 22 bytes long when the archive has no comment, so counting back from the
    // end finds it only in archives without one.
    const qsizetype end = zip.size() - 22;
    // Bytes 16 to 19 of the end record hold the offset of the central directory.
    const qsizetype directory = qFromLittleEndian<quint32>(zip.constData() + end + 16);
    QList<qsizetype> records;
    // A central record is 46 fixed bytes followed by a name, an extra field and a comment, whose
    // lengths stand at 28, 30 and 32. A record with a 13-byte name and nothing else is therefore
    // 59 bytes long, and the next one begins right there.
    for (qsizetype at = directory; at < end;) {
        records.append(at);
        at += 46 + qFromLittleEndian<quint16>(zip.constData() + at + 28)
            + qFromLittleEndian<quint16>(zip.constData() + at + 30)
            + qFromLittleEndian<quint16>(zip.constData() + at + 32);
    }
    const qsizetype record = records.at(entry);
    // Byte 42 of a central record tells where the local header lies. The data ends after the 30
    // fixed bytes of that header, its name, its own extra field (which may differ in length from
    // the central one) and the compressed size, taken from the central record.
    const qsizetype local = qFromLittleEndian<quint32>(zip.constData() + record + 42);
    const qsizetype dataEnd = local + 30 + qFromLittleEndian<quint16>(zip.constData() + local + 26)
        + qFromLittleEndian<quint16>(zip.constData() + local + 28)
        + qFromLittleEndian<quint32>(zip.constData() + record + 20);
    if (descriptor) {
        // Twelve bytes from offset 16 of the central record are the checksum, the compressed size
        // and the uncompressed size, in the order a data descriptor wants them. With the signature
        // the descriptor takes 16 bytes, and these count as inserted bytes in the offsets below.
        inserted = QByteArray("PK\x07\x08", 4) + zip.mid(record + 16, 12) + inserted;
        // The flags stand at byte 6 of a local header but at byte 8 of a central record; both
        // copies have to say the same.
        for (qsizetype flags : { local + 6, record + 8 })
            zip[flags] = char(zip[flags] | 0x08);
        // Bytes 14 to 25 of the local header are the checksum and both sizes. They are cleared
        // only after the descriptor was filled from the central record, which keeps its values.
        std::fill(zip.begin() + local + 14, zip.begin() + local + 26, '\0');
    }
    // Only entries that lie behind the changed one move; the comparison is strict, so the entry
    // itself keeps its place. The offsets are patched before the bytes go in, because the
    // positions in `records` hold only for the archive as it came.
    for (qsizetype at : std::as_const(records)) {
        const quint32 place = qFromLittleEndian<quint32>(zip.constData() + at + 42);
        if (place > quint32(local))
            qToLittleEndian<quint32>(place + quint32(inserted.size()), zip.data() + at + 42);
    }
    // The directory lies behind all the entries, so it moves by the whole inserted length
    // whichever entry was chosen.
    qToLittleEndian<quint32>(quint32(directory + inserted.size()), zip.data() + end + 16);
    zip.insert(dataEnd, inserted);
    return zip;
}

// The parts of `bytes`, one after another.
QByteArray partsOf(const QByteArray &bytes, const MrvZipArchive::Spans &parts)
{
    QByteArray joined;
    // A span is an offset and a size. The parts are joined in the order of the list, which need
    // not be the order of their offsets.
    for (const auto &[at, size] : parts)
        joined += bytes.mid(at, size);
    return joined;
}

// The smallest bundle the codec agrees to write, as it refuses one without manifest.json.
MorvaneProjectBundle manifestOnly()
{
    return MorvaneProjectBundle(
        { { "manifest.json", "{\n  \"format\": \"morvane-project\"\n}\n" } });
}

// Mixes the cases that matter for splitting and naming: a path with non-ASCII letters, an empty
// file, .gitignore (content despite its first letters) and two files under .git. One content file
// stands after the .git files, so the order in a written file differs from the order here.
MorvaneProjectBundle sampleBook()
{
    return MorvaneProjectBundle({
        { "manifest.json", "{}\n" },
        { "content/order.json", "{\"documents\": [\"ch-1\"]}\n" },
        { "content/documents/ch-1.json", QString("Глава первая").toUtf8() },
        { "assets/обложка.png", QByteArray(3000, '\x7f') },
        { ".gitignore", "meta/history-cache.json\n" },
        { ".git/HEAD", "ref: refs/heads/main\n" },
        { ".git/objects/ab/cdef", QByteArray(500, '\x01') },
        { "content/empty.json", QByteArray() },
    });
}

// An archive as another writer might make it: with a directory entry, or with every file stored
// as it is rather than deflated.
QByteArray foreignZip(const QList<Entry> &files, bool withDirectory, bool stored)
{
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into a buffer that libzip owns and lets grow; its size is known only
    // after closing.
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // Closing the archive gives up its hold on the target. The extra reference keeps the written
    // bytes readable afterwards, and the free at the end of the function releases it.
    zip_source_keep(target);
    if (withDirectory)
        zip_dir_add(archive, "content", ZIP_FL_ENC_UTF_8);
    for (const Entry &file : files) {
        // The last argument, 0, leaves the bytes with the caller. libzip reads them only when the
        // archive is closed, so `files` has to stay alive and unchanged until then.
        zip_source_t *data = zip_source_buffer(
            archive, file.bytes.constData(), zip_uint64_t(file.bytes.size()), 0);
        // A name libzip refuses (one already there: "content/") leaves the source with us to free.
        const zip_int64_t index
            = zip_file_add(archive, file.path.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(data);
        else if (stored)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // Reading, compressing and writing all happen here; until this call the target holds no
    // archive to measure.
    zip_close(archive);
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    zip_source_open(target);
    zip_source_read(target, bytes.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

// The directory entry "content/" comes first and the files follow in list order, so entry numbers
// in the result are one higher than positions in the list.
QByteArray zipWithDirectory(const QList<Entry> &files)
{
    return foreignZip(files, true, false);
}

// Rewrites the uncompressed sizes that the central directory declares, in entry order.
QByteArray withDeclaredSizes(QByteArray zip, const QList<quint32> &sizes)
{
    qsizetype at = 0;
    for (quint32 size : sizes) {
        // Each central record begins with this signature, and its uncompressed size stands at byte
        // 24. The local headers keep the true sizes, so only a reader that goes by the directory
        // is misled. A list shorter than the archive leaves the later entries as they were.
        at = zip.indexOf(QByteArray("PK\x01\x02", 4), at);
        Q_ASSERT(at >= 0);
        qToLittleEndian<quint32>(size, zip.data() + at + 24);
        // Steps past the signature just found, or the next search would find the same record
        // again.
        at += 4;
    }
    return zip;
}

// The associated data of a version 2 section: the 12 header bytes and one byte for the section, 0
// for the content and 1 for the history. It is not stored with the section but has to be the same
// when sealing and opening, which ties a section to its header and its place.
QByteArray aad(const QByteArray &header, MrvContainerCodec::Section section)
{
    return header + char(section);
}

// A version 2 file whose content section holds `contentZip` exactly as given.
QByteArray fileWithContentZip(const QByteArray &contentZip, const ProjectKey &key = kCodecKey)
{
    // Seals the archive directly instead of encoding a bundle, which skips the checks made on
    // writing. A test can so hand the reader an archive with a bad path, a missing manifest or
    // wrong sizes under a tag that still verifies. The history is an archive without entries.
    const QByteArray header = MrvContainerCodec::header();
    return MrvContainerCodec::assemble(
        MrvSectionCipher::seal(contentZip, key, aad(header, MrvContainerCodec::Section::content)),
        MrvSectionCipher::seal(
            MrvZipArchive::build({}), key, aad(header, MrvContainerCodec::Section::history)));
}

// Version 1 has no length field and no split: one sealed archive, history included, follows the
// header at byte 12. Its associated data is the header alone, without a section byte, so the
// version has to be set in the header before sealing.
QByteArray versionOneFile(const MorvaneProjectBundle &bundle)
{
    QByteArray header = MrvContainerCodec::header();
    header[8] = 1;
    return header + MrvSectionCipher::seal(MrvZipArchive::build(bundle.entries()), kCodecKey, header);
}

// The two sections of a version 2 file still sealed, each with its nonce in front and its tag at
// the end.
struct Sections
{
    QByteArray content;
    QByteArray history;
};

// Trusts the length at byte 12 and checks nothing, so it is meant for files the codec itself has
// just written. The history has no length of its own: it is whatever follows the content.
Sections sectionsOf(const QByteArray &file)
{
    const qint64 length = qFromLittleEndian<qint64>(file.constData() + 12);
    return { file.mid(20, qsizetype(length)), file.mid(20 + qsizetype(length)) };
}

// Turns the outcome into text that a row can hold: the message of either exception, or a fixed
// phrase when the work went through. `kind` is written only on a failure and tells which of the
// two types it was. Exceptions of other types are not caught here.
template <typename Work> QString failureOf(Work work, QString *kind = nullptr)
{
    try {
        work();
    } catch (const MrvAuthenticationException &e) {
        if (kind)
            *kind = "authentication";
        return e.toString();
    } catch (const MrvFormatException &e) {
        if (kind)
            *kind = "format";
        return e.toString();
    }
    return "<no failure>";
}


// What another program following the published layout would do, with OpenSSL and libzip called
// directly: none of our own sealing, archiving or header code takes part.
namespace by_hand {

// The length is given because the literal contains zero bytes; taken as a C string it would end
// after "MRV". Byte 8 is the version, byte 10 the algorithm and byte 11 the reserved one that
// several tests change.
const QByteArray kHeaderV2("MRV\x00\x0D\x0A\x1A\x0A\x02\x00\x01\x00", 12);

// The bytes of kCodecKey written out independently; AES-256 takes exactly 32.
QByteArray rawKey()
{
    return QByteArray(32, 'k');
}

// Takes the value apart from its lowest byte up, whatever the byte order of the machine. For 300,
// which is 0x012C, it gives 2C 01 and six zero bytes. The cast to unsigned keeps the shifts plain
// for negative values too.
QByteArray littleEndian64(qint64 value)
{
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char(quint64(value) >> (8 * i) & 0xff));
    return bytes;
}

// Returns nonce, ciphertext and tag in one array, 28 bytes more than the plain text. The nonce is
// fixed, so the same input gives the same section each time, unlike the codec's own sealing.
QByteArray seal(const QByteArray &plain, const QByteArray &aad)
{
    const QByteArray nonce = QByteArray::fromHex("0102030405060708090a0b0c");
    QByteArray cipherText(plain.size() + 16, '\0');
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    const QByteArray keyBytes = rawKey();
    const auto *key = reinterpret_cast<const unsigned char *>(keyBytes.constData());
    // No nonce length is set, since 12 bytes is what OpenSSL assumes for GCM.
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key,
        reinterpret_cast<const unsigned char *>(nonce.constData()));
    // A null output pointer makes OpenSSL take the bytes as associated data: covered by the tag
    // but not encrypted. This has to come before the text itself.
    EVP_EncryptUpdate(context, nullptr, &length,
        reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipherText.data()), &length,
        reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    // GCM adds no padding, so this call writes no further bytes; it completes the tag, which can
    // be read only after it.
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(cipherText.data()), &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(context);
    return nonce + cipherText.left(plain.size()) + tag;
}

// The plain archive, or a null array when the tag does not verify.
QByteArray open(const QByteArray &section, const QByteArray &aad)
{
    // Leaves out the 12 bytes of nonce in front and the 16 bytes of tag behind. The section has to
    // be at least 28 bytes long; no check is made here.
    const QByteArray cipherText = section.mid(12, section.size() - 28);
    QByteArray tag = section.right(16);
    QByteArray plain(cipherText.size() + 16, '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    const QByteArray keyBytes = rawKey();
    const auto *key = reinterpret_cast<const unsigned char *>(keyBytes.constData());
    // The section begins with its nonce, so its start can be passed as it is.
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key,
        reinterpret_cast<const unsigned char *>(section.constData()));
    EVP_DecryptUpdate(context, nullptr, &length,
        reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()));
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &length,
        reinterpret_cast<const unsigned char *>(cipherText.constData()), int(cipherText.size()));
    // The expected tag has to be set before the final call, as that is where it is compared. The
    // decrypted bytes are already in `plain` by then, but they are returned only if the comparison
    // succeeds.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const bool verified
        = EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(plain.data()), &length)
        == 1;
    EVP_CIPHER_CTX_free(context);
    return verified ? plain.left(cipherText.size()) : QByteArray();
}

// One entry as the archive stores it: the name in its stored bytes, the two methods as libzip
// numbers them, and the unpacked data.
struct ZipEntry
{
    QByteArray rawName;
    zip_uint16_t compression = 0;
    zip_uint16_t encryption = 0;
    QByteArray bytes;
};

// Gives an empty list when libzip refuses the archive, so callers also compare the number of
// entries with what they expect; a loop over the result alone would pass without checking
// anything.
QList<ZipEntry> unzip(const QByteArray &archiveBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source only points at `archiveBytes`; the entries are copied out before the function
    // returns.
    zip_source_t *source = zip_source_buffer_create(
        archiveBytes.constData(), zip_uint64_t(archiveBytes.size()), 0, &error);
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory as well, so
    // offsets or sizes that went wrong while entries were moved show up as a refusal to open.
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    QList<ZipEntry> entries;
    if (!archive) {
        // An archive that failed to open has not taken over the source. One that did open owns it,
        // and zip_discard below releases both.
        zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // ZIP_FL_ENC_RAW gives the name without any conversion; otherwise libzip could hide a name
        // stored in the wrong encoding.
        ZipEntry entry { zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW),
            stat.comp_method, stat.encryption_method, QByteArray(qsizetype(stat.size), '\0') };
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, entry.bytes.data(), stat.size);
        zip_fclose(file);
        entries.append(entry);
    }
    zip_discard(archive);
    return entries;
}

// The general-purpose flags of each central directory record, in order.
QList<quint16> centralFlags(const QByteArray &archive)
{
    // The flags stand at byte 8 of a central record. Bit 11, 0x0800, says that the name is UTF-8,
    // and it is the one the tests look at. The order is that of libzip's entry numbers, so both
    // lists can be walked with one index.
    QList<quint16> flags;
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0;
        at = archive.indexOf("PK\x01\x02", at + 4))
        flags.append(qFromLittleEndian<quint16>(archive.constData() + at + 8));
    return flags;
}

} // namespace by_hand

} // namespace

// The slots keep nothing between them: each builds its files from the helpers and puts what it
// writes to disk into a temporary folder of its own. A row holds values only, so a slot that needs
// the buffer behind a row builds it again from the same seed.
class TestMrvContainerCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsAndSplitsByHistoryRule_data()
    {
        // Each row names the paths that have to end up in the history, in bundle order; the test
        // takes the rest to be content.
        QTest::addColumn<MorvaneProjectBundle>("bundle");
        QTest::addColumn<QStringList>("historyPaths");
        QTest::newRow("manifest only") << manifestOnly() << QStringList();
        QTest::newRow("book with history")
            << sampleBook() << QStringList { ".git/HEAD", ".git/objects/ab/cdef" };
        // The rule goes by the first path segment and not by its first letters: ".git" alone
        // counts as history, while ".github/x" and ".gitignore" start with the same four
        // characters and stay with the content.
        QTest::newRow(".git itself is history, .gitignore and .github are not")
            << MorvaneProjectBundle({ { "manifest.json", "{}" }, { ".git", "gitdir: elsewhere" },
                   { ".github/x", "y" }, { ".gitignore", "z" } })
            << QStringList { ".git" };
    }

    void roundTripsAndSplitsByHistoryRule()
    {
        QFETCH(MorvaneProjectBundle, bundle);
        QFETCH(QStringList, historyPaths);
        const MrvContainerCodec codec;
        // Both values of the third argument of encode have to give files that read back alike.
        // Taking the result waits for the encoding and rethrows what failed in it.
        for (bool isolate : { true, false }) {
            const QByteArray file = codec.encode(bundle, kCodecKey, isolate).result();
            QCOMPARE(codec.formatVersionOf(file), 2);
            const MorvaneProjectBundle decoded = codec.decode(file, kCodecKey);
            // Bundles compare equal whatever the order of their files: the sample book comes back
            // with content/empty.json ahead of the .git files and still has to equal the original.
            // The order is therefore checked on its own, through the paths.
            QVERIFY(decoded == bundle);
            // Content first, in bundle order, then the history.
            QStringList expectedOrder;
            for (const QString &path : bundle.paths()) {
                if (!historyPaths.contains(path))
                    expectedOrder << path;
            }
            QCOMPARE(codec.decodeContent(file, kCodecKey).paths(), expectedOrder);
            QCOMPARE(decoded.paths(), expectedOrder + historyPaths);
            QCOMPARE(codec.decodeHistory(file, kCodecKey)->paths(), historyPaths);
        }
    }

    // A project without history still gets a second section, a sealed archive without entries, so
    // decodeHistory returns an empty bundle. No value at all is what it returns for a version 1
    // file.
    void manifestOnlyFileHoldsAnEmptySealedHistory()
    {
        const MrvContainerCodec codec;
        const QByteArray file = codec.encodeInPlace(manifestOnly(), kCodecKey);
        const Sections sections = sectionsOf(file);
        QCOMPARE(file.size(), 20 + sections.content.size() + sections.history.size());
        QCOMPARE(file.left(12), QByteArray("MRV\x00\x0D\x0A\x1A\x0A\x02\x00\x01\x00", 12));
        QVERIFY(codec.decodeHistory(file, kCodecKey)->isEmpty());
    }

    // GCM loses its protection when one nonce serves twice under one key, so encoding the same
    // book again has to give other bytes. The first 12 bytes are compared for each section
    // separately, since each is sealed with a nonce of its own.
    void freshNoncesEveryEncoding()
    {
        const MrvContainerCodec codec;
        const QByteArray first = codec.encodeInPlace(sampleBook(), kCodecKey);
        const QByteArray second = codec.encodeInPlace(sampleBook(), kCodecKey);
        QVERIFY(first != second);
        QVERIFY(sectionsOf(first).content.left(12) != sectionsOf(second).content.left(12));
        QVERIFY(sectionsOf(first).history.left(12) != sectionsOf(second).history.left(12));
        QVERIFY(codec.decode(first, kCodecKey) == codec.decode(second, kCodecKey));
    }

    void aSealingBegunAheadIsASealingOfWhatCame_data()
    {
        // `likely` is what the encryption starts on before the real bytes are known, and `plain`
        // is what then comes to be sealed.
        QTest::addColumn<QByteArray>("likely");
        QTest::addColumn<QByteArray>("plain");
        // Three pieces of what is encrypted ahead, and part of a fourth.
        QByteArray likely(400'000, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(
            reinterpret_cast<quint32 *>(likely.data()), likely.size() / 4);
        // Has to equal the piece size used by the encryption ahead, or the rows about the edges of
        // a piece no longer hit one. With 131,072 bytes to a piece, 400,000 bytes make three whole
        // pieces and 6,784 bytes of a fourth.
        const qsizetype piece = 128 * 1024;
        // XOR with a value other than zero changes the byte whatever it was, so no row can turn
        // into "the same" by chance.
        const auto changedAt = [&likely](qsizetype at) {
            QByteArray plain = likely;
            plain[at] = char(plain[at] ^ 0x5a);
            return plain;
        };
        QTest::newRow("the same") << likely << likely;
        QTest::newRow("changed in its last byte") << likely << changedAt(likely.size() - 1);
        QTest::newRow("changed in its first byte") << likely << changedAt(0);
        // Bytes 131,071 and 131,072 lie on the two sides of the first border: a comparison that is
        // one byte off would keep a piece that changed or blame its neighbour.
        QTest::newRow("changed where a piece begins") << likely << changedAt(piece);
        QTest::newRow("changed where a piece ends") << likely << changedAt(piece - 1);
        QTest::newRow("longer") << likely << likely + QByteArray(1000, 'z');
        // 300,000 bytes end inside the third piece, which runs from 262,144 to 393,216, so that
        // piece was encrypted with bytes that are no longer wanted.
        QTest::newRow("shorter, within a piece") << likely << likely.left(300'000);
        QTest::newRow("much longer") << likely << likely + likely + likely;
        QTest::newRow("nothing likely") << QByteArray() << likely;
        QTest::newRow("nothing came") << likely << QByteArray();
    }

    void aSealingBegunAheadIsASealingOfWhatCame()
    {
        QFETCH(QByteArray, likely);
        QFETCH(QByteArray, plain);
        const QByteArray aad = by_hand::kHeaderV2 + QByteArray(1, '\0');
        // However much of `likely` turns out to be of use, the section has to be a complete
        // sealing of `plain`: right length, right tag, and readable both by the cipher's own
        // opening and by OpenSSL directly.
        const QByteArray section = MrvSectionCipher::Ahead(likely, kCodecKey, aad).seal(plain);
        QCOMPARE(section.size(), plain.size() + 28);
        QCOMPARE(MrvSectionCipher::open(section, kCodecKey, aad), plain);
        // With nothing sealed this comparison would prove nothing, because a failed opening gives
        // a null array, and that compares equal to an empty one.
        if (!plain.isEmpty())
            QCOMPARE(by_hand::open(section, aad), plain);
        // A fresh nonce, as every sealing has.
        QVERIFY(MrvSectionCipher::Ahead(likely, kCodecKey, aad).seal(plain).left(12) != section.left(12));
    }

    // The caller may say how much of what came it need not compare again: the beginning it built
    // from the very bytes the sealing began on. Said of any other buffer, it is compared all the
    // same, or a changed byte there would be sealed as it was.
    void aSealingBegunAheadTakesUnchangedBytesOnlyFromItsOwnBuffer()
    {
        const QByteArray aad = by_hand::kHeaderV2 + QByteArray(1, '\0');
        QByteArray plain(300'000, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(plain.data()), plain.size() / 4);

        QByteArray likely = plain;
        // Only byte 200,000 differs, the first one behind the span vouched for below. The claim is
        // therefore true, and the changed byte is found only if comparing resumes exactly where
        // the span ends.
        likely[200'000] = char(likely[200'000] ^ 0x5a);
        MrvSectionCipher::Ahead own(likely, kCodecKey, aad);
        QCOMPARE(MrvSectionCipher::open(own.seal(plain, likely, { { 0, 200'000 } }), kCodecKey, aad),
            plain);

        QByteArray differs = plain;
        // The difference lies inside the span claimed next. If the claim were believed, the
        // section would open to `differs` instead of `plain`.
        differs[10] = char(differs[10] ^ 0x5a);
        // This constructor copies the bytes, so the buffer equals `plain` but is not the one the
        // encryption began on. What is said about it is true of itself and says nothing about
        // `differs`.
        const QByteArray copyOfPlain(plain.constData(), plain.size());
        MrvSectionCipher::Ahead other(differs, kCodecKey, aad);
        QCOMPARE(MrvSectionCipher::open(
                     other.seal(plain, copyOfPlain, { { 0, plain.size() } }), kCodecKey, aad),
            plain);
    }

    // The bytes encrypted ahead may be parts of a buffer put together: those are what the sealing
    // is kept against. Parts the caller vouches for count only as far as they are the parts
    // encrypted ahead; spans outside the buffer make it encrypt the buffer whole.
    void aSealingBegunOnPartsOfABufferIsASealingOfWhatCame_data()
    {
        using Spans = MrvSectionCipher::Ahead::Spans;
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<Spans>("vouched");
        const QByteArray source = randomBytes(400'000, 13);
        // The first 100,000 bytes and the last 150,000 with the middle left out, as when one entry
        // is taken out of an archive.
        const QByteArray joined = source.left(100'000) + source.mid(250'000);
        const Spans parts { { 0, 100'000 }, { 250'000, 150'000 } };
        QTest::newRow("what came is the parts") << parts << joined << parts;
        QTest::newRow("what came is the parts and more") << parts << joined + "конец" << parts;
        QTest::newRow("the first part vouched for") << parts << joined << Spans { { 0, 100'000 } };
        // Honest: the plain bytes do begin with 200,000 of the buffer's, but the parts do not.
        QTest::newRow("vouched past the first part")
            << parts << source.left(200'000) << Spans { { 0, 200'000 } };
        // The first claimed span is also the first part encrypted ahead and may count. The second
        // begins at 200,000 where the part began at 250,000, so it has to be left out of account,
        // although it is true of the plain bytes.
        QTest::newRow("other parts vouched for")
            << parts << source.left(100'000) + source.mid(200'000)
            << Spans { { 0, 100'000 }, { 200'000, 200'000 } };
        // The encryption began with bytes 300,000 to 399,999, while the plain bytes start at 0.
        // The claim is true of the buffer, yet it does not describe what was encrypted first.
        QTest::newRow("the first part from the middle")
            << Spans { { 300'000, 100'000 }, { 0, 50'000 } } << source.left(150'000)
            << Spans { { 0, 150'000 } };
        // The second span would end at 410,000 in a buffer of 400,000 bytes. The buffer is then
        // encrypted whole, which is just what comes to be sealed in this row.
        QTest::newRow("a part outside the buffer")
            << Spans { { 0, 100'000 }, { 350'000, 60'000 } } << source << Spans { { 0, 400'000 } };
        QTest::newRow("no parts") << Spans {} << source << Spans {};
    }

    void aSealingBegunOnPartsOfABufferIsASealingOfWhatCame()
    {
        QFETCH(MrvSectionCipher::Ahead::Spans, spans);
        QFETCH(QByteArray, plain);
        QFETCH(MrvSectionCipher::Ahead::Spans, vouched);
        // The same size and seed as in the data slot, so the offsets in the row point at the same
        // bytes. This one buffer goes both to the constructor and to seal, without which the
        // vouched spans would not count.
        const QByteArray source = randomBytes(400'000, 13);
        const QByteArray aad = by_hand::kHeaderV2 + QByteArray(1, '\0');
        MrvSectionCipher::Ahead ahead(source, spans, kCodecKey, aad);
        const QByteArray section = ahead.seal(plain, source, vouched);
        QCOMPARE(by_hand::open(section, aad), plain);
    }

    // A save has the worker write what it encrypted ahead into the new file: the file then
    // holds the sealed section as far as the plain bytes turned out to begin with those pieces,
    // and the save writes the rest after them.
    void aSealingBegunAheadPutsItsSectionIntoTheFile_data()
    {
        QTest::addColumn<QByteArray>("plain");
        // The number of section bytes, nonce included, that may stay in the file as the worker
        // wrote them. The tag is never among them, as it depends on the whole plain text.
        QTest::addColumn<qsizetype>("inFile");
        const QByteArray likely = randomBytes(400'000, 17);
        const qsizetype nonce = MrvSectionCipher::kNonceSize;
        const qsizetype piece = 128 * 1024;
        QByteArray changed = likely;
        changed[piece + 5] = char(changed[piece + 5] ^ 0x5a);
        // Worked out with a nonce of 12 bytes: 400,012 when all of the likely bytes hold, and the
        // same when more follows them.
        QTest::newRow("the same") << likely << nonce + likely.size();
        QTest::newRow("longer") << likely + QByteArray("конец") << nonce + likely.size();
        // Only the first piece holds, so 12 + 131,072 = 131,084 bytes stay.
        QTest::newRow("changed in the second piece") << changed << nonce + piece;
        // Two pieces fit whole into 300,000 bytes and the third is cut off, so 12 + 262,144 =
        // 262,156 bytes stay.
        QTest::newRow("shorter") << likely.left(300'000) << nonce + 2 * piece;
        // Bytes from another seed, so not even the first piece can be kept. The nonce still can:
        // the section is sealed under the one already written.
        QTest::newRow("changed in the first byte") << randomBytes(400'000, 18) << nonce;
    }

    void aSealingBegunAheadPutsItsSectionIntoTheFile()
    {
        QFETCH(QByteArray, plain);
        QFETCH(qsizetype, inFile);
        const QByteArray likely = randomBytes(400'000, 17);
        const QByteArray aad = by_hand::kHeaderV2 + QByteArray(1, '\0');
        QTemporaryDir dir;
        const QString path = dir.filePath("book.mrv");
        // Shared, because the worker writes into the file while this test goes on holding it for
        // its own writes.
        const auto file = std::make_shared<AtomicFileWriter>(path);
        // Optional, so that the encryption can begin while the pool is held and still be there
        // after the hold has ended.
        std::optional<MrvSectionCipher::Ahead> ahead;
        {
            // The worker has the file before it begins, and finishes before the sealing.
            const test::HeldPool held;
            ahead.emplace(likely, kCodecKey, aad);
            // The section goes behind the header and the length, which take the first 20 bytes and
            // are written last.
            ahead->writeInto(file, 20);
        }
        // Without this wait the sealing could come before the worker has begun, and it would then
        // find nothing in the file, as the next test shows.
        workerPool()->waitForDone();
        const QByteArray section = ahead->seal(plain);
        QCOMPARE(ahead->sectionBytesInFile(), inFile);
        const QByteArray table(20, 't');
        file->write(0, table);
        // The worker's bytes end at 20 + inFile. From there on come the rest of the ciphertext and
        // the tag, over anything the worker put there for bytes that did not come true.
        file->write(20 + inFile, QByteArrayView(section).sliced(inFile));
        // The final size has to be given: in the shorter row the worker started from 400,000
        // likely bytes but only 300,000 came, and the file must end with the tag.
        file->commit(20 + section.size());
        QCOMPARE(test::readFileBytes(path), table + section);
        QCOMPARE(by_hand::open(section, aad), plain);
    }

    // A worker that has not begun by the time the sealing needs it is not waited for: on a busy
    // machine the save would wait for a free thread to do what it can do itself.
    void aSealingDoesNotWaitForAWorkerThatHasNotBegun()
    {
        const QByteArray likely = randomBytes(300'000, 19);
        const QByteArray aad = by_hand::kHeaderV2 + QByteArray(1, '\0');
        QTemporaryDir dir;
        const auto file = std::make_shared<AtomicFileWriter>(dir.filePath("book.mrv"));
        // Stays in force until the test ends, so the worker cannot begin before the sealing. A
        // sealing that waited for it would not return.
        const test::HeldPool held;
        MrvSectionCipher::Ahead ahead(likely, kCodecKey, aad);
        ahead.writeInto(file, 20);
        const QByteArray plain = likely + QByteArray("ещё");
        const QByteArray section = ahead.seal(plain);
        // Not even the nonce is in the file, so the save has to write the whole section from its
        // first byte.
        QCOMPARE(ahead.sectionBytesInFile(), 0);
        QCOMPARE(by_hand::open(section, aad), plain);
    }

    // What is encrypted ahead of a save is the last archive without the entries of the files
    // known to change: libzip moves the entries after them up, byte for byte, and puts the
    // changed ones last. When that stops being so, saves only get slower, and this says why.
    void theArchiveWithoutChangingEntriesIsWhatAnUpdateBeginsWith_data()
    {
        // Positions among seven entries: 0 is the manifest and 1 to 6 are the chapters.
        QTest::addColumn<QList<int>>("changed");
        QTest::newRow("the first") << QList<int> { 0 };
        QTest::newRow("one in the middle") << QList<int> { 3 };
        QTest::newRow("the last") << QList<int> { 6 };
        QTest::newRow("two apart") << QList<int> { 1, 4 };
    }

    void theArchiveWithoutChangingEntriesIsWhatAnUpdateBeginsWith()
    {
        QFETCH(QList<int>, changed);
        QList<Entry> first { { "manifest.json", "{}\n" } };
        // Chapters differ in length as well as in text, so an entry that was moved with a
        // neighbour's size or offset does not read back by luck.
        for (int i = 1; i <= 6; ++i) {
            first.append({ QStringLiteral("content/documents/c%1.json").arg(i),
                QStringLiteral("Глава %1: ветер гнал листья вдоль ограды. ").arg(i).repeated(150 + i).toUtf8() });
        }
        // Building against an empty earlier result deflates everything; what it returns serves as
        // the base for the next building.
        const MrvZipArchive::Built earlier = MrvZipArchive::build(first, MrvZipArchive::Built {});
        QList<Entry> second = first;
        QSet<QString> paths;
        for (int index : changed) {
            second[index].bytes += QStringLiteral(" Правка.").toUtf8();
            paths.insert(second.at(index).path);
        }
        // Asks, from the old archive alone and before the new text exists, which of its parts will
        // survive. The answer must not depend on anything but the names of the files that change.
        const auto kept = MrvZipArchive::keptWhenChanging(earlier.archive, paths);
        QVERIFY(!kept.isEmpty());
        QByteArray likely;
        for (const auto &[at, size] : kept)
            likely += earlier.archive.mid(at, size);
        const MrvZipArchive::Built next = MrvZipArchive::build(second, earlier);
        // With entries 1 and 4 changed, the old entries 0, 2, 3, 5 and 6 come first in their old
        // order. One byte out of place here would make the encryption begun ahead useless from
        // that point on.
        QCOMPARE(next.archive.left(likely.size()), likely);
        // The building knows it, and the sealing need not compare them.
        QCOMPARE(next.keptFromPrevious, kept);
        // The changed entries follow, and then only the central directory.
        QVERIFY(next.archive.size() > likely.size());
        QCOMPARE(MrvZipArchive::read(next.archive), MorvaneProjectBundle(second));
    }

    // An archive being built tells how far its deflating has gone as it goes: of the bytes of the
    // files it deflates (not those it keeps or copies), how many it has read, up to all of them.
    void anArchiveTellsHowFarItsDeflatingHasGone_data()
    {
        QTest::addColumn<bool>("fromAnEarlierOne");
        QTest::newRow("built anew") << false;
        QTest::newRow("changed where it lies") << true;
    }

    void anArchiveTellsHowFarItsDeflatingHasGone()
    {
        QFETCH(bool, fromAnEarlierOne);
        QList<Entry> first { { "manifest.json", "{}\n" } };
        for (int i = 1; i <= 4; ++i) {
            first.append({ QStringLiteral("content/documents/c%1.json").arg(i),
                QStringLiteral("Глава %1: над рекой стоял туман. ")
                    .arg(i)
                    .repeated(200)
                    .toUtf8() });
        }
        // An empty earlier result has nothing to copy from, so each file counts as deflated in
        // that row.
        const MrvZipArchive::Built earlier
            = fromAnEarlierOne ? MrvZipArchive::build(first, {}) : MrvZipArchive::Built {};
        QList<Entry> second = first;
        second[2].bytes += QStringLiteral(" Правка.").toUtf8();
        // A chapter a novel long, which libzip reads a piece at a time.
        QByteArray novel(3'000'000, Qt::Uninitialized);
        QRandomGenerator random(106);
        for (char &letter : novel)
            letter = char('a' + random.bounded(26));
        second.append({ QStringLiteral("content/documents/c5.json"), novel });
        // The expected total counts bytes before compression. On top of an earlier archive only
        // the edited chapter and the new one are deflated; built anew, it is the sum over all the
        // files.
        const qint64 deflated = fromAnEarlierOne
            ? second[2].bytes.size() + second.last().bytes.size()
            : std::accumulate(second.cbegin(), second.cend(), qint64(0),
                [](qint64 sum, const Entry &entry) { return sum + entry.bytes.size(); });

        QList<std::pair<qint64, qint64>> told;
        const MrvZipArchive::Built next
            = MrvZipArchive::build(second, earlier, [&told](qint64 done, qint64 whole) {
                  told.append({ done, whole });
              });
        QCOMPARE(MrvZipArchive::read(next.archive), MorvaneProjectBundle(second));
        QVERIFY(!told.isEmpty());
        // The last report says that all is done, and with the right total, so a progress bar fed
        // from it ends full.
        QCOMPARE(told.constLast(), std::make_pair(deflated, deflated));
        qint64 before = 0;
        qsizetype underway = 0;
        // The total stays the same throughout and the count rises with each report; one that
        // repeated or fell back would fail here.
        for (const auto &[done, whole] : std::as_const(told)) {
            QCOMPARE(whole, deflated);
            QVERIFY(done > before);
            before = done;
            // Counts the reports from the first half of the work. More than ten of them show that
            // the long chapter is reported while it is being read and not only once it is
            // finished.
            underway += done < whole / 2 ? 1 : 0;
        }
        QVERIFY2(underway > 10, qPrintable(QString::number(underway)));
    }

    void anArchiveWithoutAPlainDirectoryIsNotTakenApart_data()
    {
        QTest::addColumn<QByteArray>("archive");
        const QByteArray archive = MrvZipArchive::build(QList<Entry> {
            { "manifest.json", "{}\n" }, { "content/a.json", QByteArray(2000, 'a') } });
        QByteArray commented = archive;
        // The last two bytes of the end record give the length of the comment. With 5 there and
        // five letters added the archive is still valid, but its end record no longer stands 22
        // bytes before the end.
        commented[commented.size() - 2] = 5;
        commented += "hello";
        QByteArray shiftedDirectory = archive;
        // Counted from the end, the directory offset stands at 22 - 16 = 6 bytes. It now points
        // behind the whole archive.
        qToLittleEndian<quint32>(quint32(archive.size()), shiftedDirectory.data() + archive.size() - 6);
        QTest::newRow("a comment") << commented;
        QTest::newRow("cut short") << archive.left(archive.size() - 1);
        QTest::newRow("the directory said to be elsewhere") << shiftedDirectory;
        // The offsets written in the archive are now two less than the true positions.
        QTest::newRow("bytes before the first entry") << QByteArray("xx") + archive;
        QTest::newRow("no archive") << QByteArray("PK");
    }

    void anArchiveWithoutAPlainDirectoryIsNotTakenApart()
    {
        QFETCH(QByteArray, archive);
        // The path is one that the archive holds, and the manifest beside it would normally be
        // kept. An empty answer therefore means that the archive was refused, not that nothing was
        // left to keep.
        QVERIFY(MrvZipArchive::keptWhenChanging(archive, { "content/a.json" }).isEmpty());
    }

    // A save keeps the entries it does not change as they are only in an archive whose every
    // entry is a file stored deflated, as this program writes them.
    void anArchiveIsChangedWhereItLiesOnlyWhenAllItsEntriesAreDeflated_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("allDeflated");
        const QList<Entry> files { { "manifest.json", "{}\n" },
            { "content/documents/c1.json", QStringLiteral("Снег шёл всю ночь. ").repeated(100).toUtf8() } };
        const QByteArray ours = MrvZipArchive::build(files);
        QTest::newRow("as this program writes it") << ours << true;
        QTest::newRow("with a directory") << zipWithDirectory(files) << false;
        QTest::newRow("with files stored as they are") << foreignZip(files, false, true) << false;
        // An archive without entries passes, as there is none in it that breaks the rule.
        QTest::newRow("no entries") << MrvZipArchive::build(QList<Entry>()) << true;
    }

    void anArchiveIsChangedWhereItLiesOnlyWhenAllItsEntriesAreDeflated()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, allDeflated);
        QCOMPARE(MrvZipArchive::isAllDeflated(archive), allDeflated);
    }

    void readChecksInOrder_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fullRead");
        // What asking for the version alone gives: a number as text, or the message of the
        // failure. The query looks only at the header, so it still answers "2" for files whose
        // damage lies behind it.
        QTest::addColumn<QString>("versionQuery");

        const QByteArray good = MrvContainerCodec().encodeInPlace(manifestOnly(), kCodecKey);
        const QString ok = "2";
        auto changed = [&good](qsizetype at, char value) {
            QByteArray file = good;
            file[at] = value;
            return file;
        };
        // Overwrites the content length and leaves the sections as they are, so the table is wrong
        // while the sealed bytes are whole.
        auto withLength = [&good](qint64 length) {
            QByteArray file = good;
            qToLittleEndian<qint64>(length, file.data() + 12);
            return file;
        };
        const QString shortFile = mrv_messages::fileTooShort();
        const QString sections = mrv_messages::damagedSectionTable();
        const QString auth = mrv_messages::authenticationFailed();

        // One byte less than a header and a section of nothing, 12 + 28 = 40. The header is
        // complete, so the version can still be told.
        QTest::newRow("39 bytes") << good.left(39) << shortFile << ok;
        // One byte short of a header, so the version cannot be told either.
        QTest::newRow("11 bytes") << good.left(11) << shortFile << shortFile;
        QTest::newRow("12 header bytes") << good.left(12) << shortFile << ok;
        QTest::newRow("foreign magic")
            << changed(3, 0x01) << mrv_messages::notAProject() << mrv_messages::notAProject();
        // The query reports a version that the codec then refuses to read, which lets a caller
        // tell a newer file from a damaged one.
        QTest::newRow("version 3") << changed(8, 3) << mrv_messages::unsupportedVersion(3) << "3";
        QTest::newRow("algorithm 2")
            << changed(10, 2) << mrv_messages::unsupportedAlgorithm() << ok;
        // No check of its own refuses the byte, but it is part of the associated data, so the tag
        // no longer verifies.
        QTest::newRow("reserved byte is authenticated") << changed(11, 7) << auth << ok;
        QTest::newRow("negative content length") << withLength(-1) << sections << ok;
        // At most size - 20 bytes can follow the table; this claims one more than that.
        QTest::newRow("content length past the end")
            << withLength(good.size() - 19) << sections << ok;
        // Adding 20 to this length would overflow a signed 64-bit number, so the bound has to be
        // checked without such a sum.
        QTest::newRow("content length INT64_MAX")
            << withLength(std::numeric_limits<qint64>::max()) << sections << ok;
        // One byte less than a nonce and a tag need. The length fits into the file, so the table
        // passes and the section itself is refused.
        QTest::newRow("content section of 27 bytes")
            << withLength(27) << mrv_messages::damagedSection() << ok;
        QTest::newRow("content section of 5 bytes")
            << withLength(5) << mrv_messages::damagedSection() << ok;
        // Offset 13 inside the section is the second byte of ciphertext, just behind the 12 bytes
        // of nonce.
        QTest::newRow("flipped ciphertext bit")
            << changed(20 + 13, char(good.at(20 + 13) ^ 0x01)) << auth << ok;
        // The last byte of the content section, which is also the last byte of its tag.
        const qsizetype contentTag = 20 + sectionsOf(good).content.size() - 1;
        QTest::newRow("flipped tag bit")
            << changed(contentTag, char(good.at(contentTag) ^ 0x80)) << auth << ok;
    }

    void readChecksInOrder()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fullRead);
        QFETCH(QString, versionQuery);
        const MrvContainerCodec codec;
        // Reading everything and reading the content alone have to stop at the same check with the
        // same message, whichever of them a caller uses.
        QCOMPARE(failureOf([&] { codec.decode(file, kCodecKey); }), fullRead);
        QCOMPARE(failureOf([&] { codec.decodeContent(file, kCodecKey); }), fullRead);
        QString version;
        // The number and the message go into one string, so that a single column can describe both
        // outcomes.
        try {
            version = QString::number(codec.formatVersionOf(file));
        } catch (const MrvFormatException &e) {
            version = e.toString();
        }
        QCOMPARE(version, versionQuery);
    }

    // Opening reads only the beginning of the file, up to the end of the content section, yet
    // every damaged file fails there exactly as a read of the whole file would.
    void openingReadsTheContentAloneWithTheSameChecks_data() { readChecksInOrder_data(); }
    void openingReadsTheContentAloneWithTheSameChecks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fullRead);
        QFETCH(QString, versionQuery);
        // A row whose version query is not a number is refused by its header, and opening then has
        // to give that message. In the other rows it gives what a full read gives.
        bool isVersion = false;
        versionQuery.toInt(&isVersion);

        QTemporaryDir dir;
        QVERIFY(test::writeFileBytes(dir.filePath("book.mrv"), file));
        QDir().mkpath(dir.filePath("opened"));
        // The work runs elsewhere; waiting for its future rethrows the exception here, where
        // failureOf can catch it.
        QCOMPARE(failureOf([&] {
            ProjectOpenWorkers::unpackContent(dir.filePath("book.mrv"), dir.filePath("opened"), kCodecKey)
                .waitForFinished();
        }),
            isVersion ? fullRead : versionQuery);
    }

    void openingIgnoresWhatFollowsTheContent()
    {
        // A history section that is nothing but noise does not stop the book from opening: the
        // content is read and opened alone, and the history is restored later.
        const QByteArray good = MrvContainerCodec().encodeInPlace(sampleBook(), kCodecKey);
        // Keeps the 20 leading bytes and the sealed content and replaces the history with 3 MiB of
        // one byte, which no tag could match.
        QByteArray file = good.left(20 + sectionsOf(good).content.size());
        file.append(QByteArray(3 << 20, '\x5a'));
        QTemporaryDir dir;
        QVERIFY(test::writeFileBytes(dir.filePath("book.mrv"), file));
        const auto timing
            = ProjectOpenWorkers::unpackContent(dir.filePath("book.mrv"), dir.filePath("opened"), kCodecKey);
        // The size told is that of the whole file, although the noise at its end takes no part in
        // the opening.
        QCOMPARE(timing.result().timing.value("fileBytes"), file.size());
        // Six of the sample book's eight files, as the two under .git are not counted.
        QCOMPARE(timing.result().timing.value("files"),
            MrvContainerCodec().decodeContent(good, kCodecKey).size());
    }

    void authenticationIsToldApartByType()
    {
        const MrvContainerCodec codec;
        const QByteArray file = codec.encodeInPlace(sampleBook(), kCodecKey);
        QString kind;
        // A wrong key has a type of its own, so that a caller can tell it from a file that is not
        // in the right form without comparing messages.
        QCOMPARE(failureOf([&] { codec.decodeContent(file, keyOf('x')); }, &kind),
            mrv_messages::authenticationFailed());
        QCOMPARE(kind, QString("authentication"));

        // The section index is authenticated: swapped sections (with a fixed length) fail.
        const Sections sections = sectionsOf(file);
        // Putting the file together anew writes a length that fits the swapped sections, so the
        // table is in order. Only the section byte in the associated data gives the swap away.
        const QByteArray swapped = MrvContainerCodec::assemble(sections.history, sections.content);
        QCOMPARE(failureOf([&] { codec.decode(swapped, kCodecKey); }, &kind),
            mrv_messages::authenticationFailed());
        QCOMPARE(kind, QString("authentication"));
    }

    void refusesPathsBreakingTheRules_data()
    {
        // Each path would leave the project folder, or would name a place in more than one way.
        // The last row begins like a history path but leads out of .git, so the rule has to hold
        // for the history as well.
        QTest::addColumn<QString>("path");
        QTest::newRow("leading slash") << "/etc/passwd";
        QTest::newRow("backslash") << "content\\x.json";
        QTest::newRow("two slashes") << "content//x.json";
        QTest::newRow("trailing slash") << "content/";
        QTest::newRow("parent segment") << "content/../../x";
        QTest::newRow("only parent") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("history parent") << ".git/../manifest.json";
    }

    void refusesPathsBreakingTheRules()
    {
        QFETCH(QString, path);
        const MorvaneProjectBundle bundle({ { "manifest.json", "{}" }, { path, "x" } });
        const MrvContainerCodec codec;
        const QString expected = mrv_messages::invalidPath(path);
        QCOMPARE(failureOf([&] { codec.encodeInPlace(bundle, kCodecKey); }), expected);
        // Encoding in the background has to refuse with the same message as encoding in place.
        QCOMPARE(failureOf([&] { codec.encode(bundle, kCodecKey).waitForFinished(); }), expected);

        // The same rule on reading: an archive written by someone else is outside input.
        const QByteArray zip = zipWithDirectory({ { "manifest.json", "{}" }, { path, "x" } });
        // (A name ending in "/" is a directory entry there, and skipped.)
        if (!path.isEmpty() && !path.endsWith('/'))
            QCOMPARE(failureOf([&] { codec.decode(fileWithContentZip(zip), kCodecKey); }), expected);
    }

    void manifestIsRequiredForWritingAndContent()
    {
        const MrvContainerCodec codec;
        const MorvaneProjectBundle noManifest({ { "content/order.json", "{}" }, { "/bad", "x" } });
        // The manifest is checked before the paths.
        QCOMPARE(failureOf([&] { codec.encodeInPlace(noManifest, kCodecKey); }),
            mrv_messages::missingManifest());
        // Building an archive asks for no manifest, which allows a file that the codec itself
        // would refuse to write.
        const QByteArray file = fileWithContentZip(MrvZipArchive::build({ { "a.json", "{}" } }));
        QCOMPARE(
            failureOf([&] { codec.decodeContent(file, kCodecKey); }), mrv_messages::missingManifest());
        // The history alone has no such requirement.
        QVERIFY(codec.decodeHistory(file, kCodecKey)->isEmpty());
    }

    void sectionsHoldOnlyTheirOwnPaths()
    {
        const MrvContainerCodec codec;
        const QByteArray header = MrvContainerCodec::header();
        // The content is sound. The history below is sealed with the right key and associated
        // data, so its tag verifies and only the rule about paths can refuse it.
        const QByteArray content = codec.sealSection(
            { { "manifest.json", "{}" } }, MrvContainerCodec::Section::content, kCodecKey);
        // A history section that would overwrite the book's text when restored.
        const QByteArray history = MrvSectionCipher::seal(
            MrvZipArchive::build({ { "content/documents/ch-1.json", "{}" } }), kCodecKey,
            aad(header, MrvContainerCodec::Section::history));
        const QByteArray file = MrvContainerCodec::assemble(content, history);
        QCOMPARE(failureOf([&] { codec.decodeHistory(file, kCodecKey); }),
            mrv_messages::invalidPath("content/documents/ch-1.json"));
        // A history that is refused does not keep the content from being read.
        QVERIFY(
            codec.decodeContent(file, kCodecKey) == MorvaneProjectBundle({ { "manifest.json", "{}" } }));
    }

    void historyRestoredIntoAFolderPassesTheSameChecksFirst_data()
    {
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QString>("failure");
        const QByteArray header = MrvContainerCodec::header();
        const QByteArray historyAad = aad(header, MrvContainerCodec::Section::history);
        const QList<Entry> history { { ".git/HEAD", "ref: refs/heads/main\n" },
            { ".git/objects/ab/cdef", QByteArray(70000, '\x01') },
            { ".git/refs/heads/main", "commit\n" } };
        const QByteArray whole
            = MrvSectionCipher::seal(MrvZipArchive::build(history), kCodecKey, historyAad);
        QTest::newRow("whole") << whole << QString();
        QByteArray changed = whole;
        // Byte 40 lies in the ciphertext, behind the 12 bytes of nonce.
        changed[40] = char(changed.at(40) ^ 1);
        QTest::newRow("changed byte") << changed << mrv_messages::authenticationFailed();
        QTest::newRow("other key")
            << MrvSectionCipher::seal(MrvZipArchive::build(history), keyOf('x'), historyAad)
            << mrv_messages::authenticationFailed();
        // One byte less than a nonce and a tag, so it is refused before any key is tried.
        QTest::newRow("too short") << QByteArray(27, 'a') << mrv_messages::damagedSection();
        // Refused although the entries before the bad one are fine: nothing is unpacked first.
        QTest::newRow("book text in the history")
            << MrvSectionCipher::seal(
                   MrvZipArchive::build(history + QList<Entry> { { "manifest.json", "{}" } }),
                   kCodecKey, historyAad)
            << mrv_messages::invalidPath("manifest.json");
        // The declared sizes add up to 1,100,000,001 bytes, more than the 1,073,741,824 allowed.
        // No single entry goes past the limit, so the sum has to be checked, and before anything
        // is unpacked.
        QTest::newRow("declared sizes past the limit")
            << MrvSectionCipher::seal(
                   withDeclaredSizes(MrvZipArchive::build(history), { 1, 600'000'000, 500'000'000 }),
                   kCodecKey, historyAad)
            << mrv_messages::tooLarge();
    }

    void historyRestoredIntoAFolderPassesTheSameChecksFirst()
    {
        QFETCH(QByteArray, history);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString manifest = dir.filePath("manifest.json");
        // Stands for the book already opened in the folder. Whatever becomes of the history, this
        // file has to keep its bytes.
        QVERIFY(test::writeFileBytes(manifest, "{\"title\": \"Сад\"}"));
        const MrvContainerCodec codec;
        const QString got = failureOf([&] {
            codec.restoreHistorySection(MrvContainerCodec::header(), history, kCodecKey, dir.path());
        });
        // Hidden entries are asked for because .git begins with a dot and would otherwise be left
        // out of the list on Unix, and the check for leftovers would miss it.
        const QStringList left = QDir(dir.path()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!failure.isEmpty()) {
            QCOMPARE(got, failure);
            // After a failure the folder holds what it held before: no part of .git and no
            // temporary file.
            QCOMPARE(left, QStringList { "manifest.json" });
        } else {
            QCOMPARE(got, QString("<no failure>"));
            QCOMPARE(left, (QStringList { ".git", "manifest.json" }));
            // Opening the same section in memory gives what the files on disk are compared with.
            const MorvaneProjectBundle expected
                = codec.openHistorySection(MrvContainerCodec::header(), history, kCodecKey);
            for (const Entry &entry : expected.entries())
                QCOMPARE(test::readFileBytes(dir.filePath(entry.path)), entry.bytes);
        }
        QCOMPARE(test::readFileBytes(manifest), QByteArray("{\"title\": \"Сад\"}"));
    }

    void readingSkipsDirectoriesAndKeepsTheLastDuplicate()
    {
        // The third name is as long as "manifest.json", so it can be overwritten in the local
        // header and in the central directory without moving an offset. The checksum covers the
        // data only and stays right.
        QByteArray zip = zipWithDirectory(
            { { "manifest.json", "old" }, { "content/a.json", "a" }, { "manifest.jsoX", "new" } });
        // libzip refuses to write two entries with one name; make the third one a duplicate.
        zip.replace("manifest.jsoX", "manifest.json");
        const MorvaneProjectBundle read
            = MrvContainerCodec().decodeContent(fileWithContentZip(zip), kCodecKey);
        // The duplicate keeps the place of the first entry but has the bytes of the last one, and
        // the directory entry leaves no trace.
        QCOMPARE(read.paths(), (QStringList { "manifest.json", "content/a.json" }));
        QCOMPARE(*read.bytesAt("manifest.json"), QByteArray("new"));
    }

    void unpackedSizeLimit_data()
    {
        // What the central directory is made to say about two entries that really hold 100 and
        // 1000 bytes, whatever the row.
        QTest::addColumn<QList<quint32>>("declared");
        QTest::addColumn<QString>("failure");
        const QString none = QStringLiteral("<no failure>");
        const QString tooLarge = mrv_messages::tooLarge();
        // Each size is below the limit of 1 GiB, 1,073,741,824 bytes; their sum of 1,100,000,000
        // is not.
        QTest::newRow("600 MB then 500 MB")
            << QList<quint32> { 600'000'000, 500'000'000 } << tooLarge;
        QTest::newRow("1 GiB and one byte") << QList<quint32> { 1u << 30, 1 } << tooLarge;
        // Not too large: broken, whatever its size.
        QTest::newRow("entry larger than it declares")
            << QList<quint32> { 100, 10 }
            << QStringLiteral("Архив внутри проекта повреждён: «content/x.json» длиннее "
                              "размера, записанного в архиве");
        QTest::newRow("as declared") << QList<quint32> { 100, 1000 } << none;
        // Twice 536,870,912 is exactly the limit, which is still allowed. The row also shows that
        // an entry may turn out shorter than its declared size.
        QTest::newRow("two of 512 MiB reach the limit exactly")
            << QList<quint32> { 512u << 20, 512u << 20 } << none;
    }

    void unpackedSizeLimit()
    {
        QFETCH(QList<quint32>, declared);
        // Two entries of 100 and 1000 real bytes, under sizes their directory declares.
        const QByteArray zip
            = withDeclaredSizes(MrvZipArchive::build({ { "manifest.json", QByteArray(100, 'm') },
                                    { "content/x.json", QByteArray(1000, 'x') } }),
                declared);
        // QTEST compares with the row's value in the column named here, so that column is not
        // fetched separately.
        QTEST(failureOf([&] { MrvContainerCodec().decode(fileWithContentZip(zip), kCodecKey); }),
            "failure");
    }

    void versionOneIsReadAsOneSection()
    {
        const MrvContainerCodec codec;
        const QByteArray file = versionOneFile(sampleBook());
        QCOMPARE(codec.formatVersionOf(file), 1);
        QVERIFY(codec.decode(file, kCodecKey) == sampleBook());
        QVERIFY(codec.decodeContent(file, kCodecKey) == sampleBook());
        // No value, as opposed to an empty bundle: the file has no separate history section, and
        // its .git files came along with the content.
        QVERIFY(!codec.decodeHistory(file, kCodecKey).has_value());
        // The manifest is required in version 1 as well, though its one section also holds the
        // history.
        QCOMPARE(failureOf([&] {
            codec.decode(versionOneFile(MorvaneProjectBundle({ { "a", "b" } })), kCodecKey);
        }),
            mrv_messages::missingManifest());
    }

    void timingReportsDecryptThenUnzip()
    {
        QStringList stages;
        // The callback is called with the name of a stage and a second value, which is ignored
        // here. Decrypting is reported first, as there is no archive to unpack before it.
        MrvContainerCodec().decodeContent(MrvContainerCodec().encodeInPlace(sampleBook(), kCodecKey),
            kCodecKey, [&](const QString &stage, auto) { stages << stage; });
        QCOMPARE(stages, (QStringList { "decrypt", "unzip" }));
    }

    void sealedHistoryCarriesIntoALaterFile()
    {
        const MrvContainerCodec codec;
        const QByteArray first = codec.encodeInPlace(sampleBook(), kCodecKey);
        const std::optional<QByteArray> history = sectionsOf(first).history;
        // The answer depends on the 12 header bytes alone. They are part of what the history's tag
        // covers, so a sealed section fits only into a file with the same header.
        QVERIFY(MrvContainerCodec::canCarryHistoryFrom(first.left(12)));

        const QByteArray content = codec.sealSection(
            { { "manifest.json", "{\"v\": 2}" } }, MrvContainerCodec::Section::content, kCodecKey);
        // The history goes over still sealed, under its old nonce and tag. Its associated data
        // does not mention the content, so new content beside it does not disturb it.
        const QByteArray later = MrvContainerCodec::assemble(content, *history);
        QVERIFY(*codec.decodeHistory(later, kCodecKey) == *codec.decodeHistory(first, kCodecKey));
        QCOMPARE(
            *codec.decodeContent(later, kCodecKey).bytesAt("manifest.json"), QByteArray("{\"v\": 2}"));

        // A file under another header (here its reserved byte) has no reusable section.
        QByteArray foreign = first;
        // The sections of such a file were sealed over other header bytes and would not open under
        // the header that assemble writes.
        foreign[11] = 1;
        QVERIFY(!MrvContainerCodec::canCarryHistoryFrom(foreign.left(12)));
    }

    // A file made by another program straight from the layout: literal header bytes (any
    // reserved byte), the length in little-endian, nonce | ciphertext | tag, the header and the
    // section index as associated data, deflated archives with a directory entry.
    void readsAFileBuiltByHand_data()
    {
        QTest::addColumn<char>("reserved");
        QTest::addColumn<QList<Entry>>("history");
        const QList<Entry> head { { ".git/HEAD", "ref: refs/heads/main\n" } };
        QTest::newRow("reserved 0") << '\0' << head;
        QTest::newRow("reserved 5") << '\x05' << head;
        // libzip writes no bytes at all for an archive without entries.
        QTest::newRow("history archive of zero bytes") << '\0' << QList<Entry>();
    }

    void readsAFileBuiltByHand()
    {
        QFETCH(char, reserved);
        QFETCH(QList<Entry>, history);
        QByteArray header = by_hand::kHeaderV2;
        // Has to be set before the sections are sealed, as the header is part of the associated
        // data of both.
        header[11] = reserved;
        const QList<Entry> content { { "manifest.json", "{\"title\": \"Книга\"}\n" },
            { "content/documents/глава.json", QByteArray(5000, 'a') } };
        const QByteArray contentSection
            = by_hand::seal(zipWithDirectory(content), header + QByteArray(1, '\0'));
        // Without entries the plain text is empty and the section is just nonce and tag, 28 bytes.
        // The reader has to take that for an empty history and not for damage.
        const QByteArray historySection = by_hand::seal(
            history.isEmpty() ? QByteArray() : zipWithDirectory(history),
            header + QByteArray(1, '\1'));
        const QByteArray file = header + by_hand::littleEndian64(contentSection.size())
            + contentSection + historySection;

        const MrvContainerCodec codec;
        QCOMPARE(codec.formatVersionOf(file), 2);
        QVERIFY(codec.decodeContent(file, kCodecKey) == MorvaneProjectBundle(content));
        // Another writer's archive is not handed on to be changed where it lies.
        MrvZipArchive::Built opened;
        // The last argument receives the archive and its files as a base for later updates. This
        // archive has a directory entry, so it must be left empty, and the next save builds anew.
        codec.decodeContent(file, kCodecKey, {}, &opened);
        QVERIFY(opened.archive.isEmpty() && opened.sources.isEmpty());
        QVERIFY(*codec.decodeHistory(file, kCodecKey) == MorvaneProjectBundle(history));
        QVERIFY(codec.decode(file, kCodecKey) == MorvaneProjectBundle(content + history));

        // Read from disk part by part, as opening and the history restore do.
        QTemporaryDir dir;
        const QString path = dir.filePath("book.mrv");
        QVERIFY(test::writeFileBytes(path, file));
        const MrvFileParts::Content contentPart = MrvFileParts::readContent(path);
        QCOMPARE(contentPart.fileSize, file.size());
        // The part read for opening ends with the content section, while fileSize still tells the
        // size of the whole file.
        QCOMPARE(contentPart.bytes, file.left(20 + contentSection.size()));
        QVERIFY(codec.decodeContent(contentPart.bytes, kCodecKey) == MorvaneProjectBundle(content));
        const std::optional<MrvFileParts::History> historyPart = MrvFileParts::readHistory(path);
        QVERIFY(historyPart.has_value());
        QCOMPARE(historyPart->header, header);
        QCOMPARE(historyPart->section, historySection);
        // The section has to be opened with the header found in the file. In the row with reserved
        // byte 5 the codec's own header would make the tag fail.
        QVERIFY(codec.openHistorySection(historyPart->header, historyPart->section, kCodecKey)
            == MorvaneProjectBundle(history));
        // Only a section under our own header bytes may be carried into a file we write.
        QCOMPARE(MrvContainerCodec::canCarryHistoryFrom(historyPart->header), reserved == '\0');

        // The same files in the older layout: no length, one archive, and the header without a
        // section byte as associated data.
        QByteArray versionOne = header;
        versionOne[8] = 1;
        const QByteArray single = versionOne
            + by_hand::seal(zipWithDirectory(content + history), versionOne);
        QVERIFY(codec.decode(single, kCodecKey) == MorvaneProjectBundle(content + history));
        QVERIFY(test::writeFileBytes(path, single));
        // A version 1 file has no border between content and history, so its content part is the
        // whole file.
        QCOMPARE(MrvFileParts::readContent(path).bytes, single);
        QVERIFY(!MrvFileParts::readHistory(path).has_value());
    }

    void reusedEntriesReadBackIdentically()
    {
        // A save copies from the last sealing the compressed entries of files that did not
        // change; what it writes must read back, by any reader, exactly as the files are now.
        const auto chapter = [](int n) {
            return QStringLiteral("Глава %1. Сад молчал, и ветер перебирал листья у крыльца. ")
                .arg(n)
                .repeated(40)
                .toUtf8();
        };
        QList<Entry> first { { "manifest.json", "{}\n" } };
        for (int i = 0; i < 12; ++i)
            first.append({ QStringLiteral("content/documents/глава-%1.json").arg(i), chapter(i) });
        const MrvContainerCodec codec;
        const auto content = MrvContainerCodec::Section::content;
        MrvZipArchive::Built built;
        // The first sealing has no earlier result to copy from; `built` receives the archive and
        // its files for the next one.
        codec.sealSection(first, content, kCodecKey, {}, {}, built);

        QList<Entry> second = first;
        // The next lines cover the ways in which a file can differ from last time: longer, changed
        // at the same size, gone and new. Comparing sizes alone would miss the second and copy the
        // old text. One file goes and one comes, so there are still 13.
        second[3].bytes += QStringLiteral(" Правка.").toUtf8();
        second[5].bytes[10] = char(second[5].bytes[10] ^ 1); // same size, other bytes
        second.removeAt(7);
        second.append({ QStringLiteral("content/documents/новая.json"), chapter(99) });
        MrvZipArchive::Built again;
        const QByteArray section = codec.sealSection(second, content, kCodecKey, {}, built, again);
        const QByteArray file = MrvContainerCodec::assemble(
            section, codec.sealSection({}, MrvContainerCodec::Section::history, kCodecKey));
        QCOMPARE(codec.decode(file, kCodecKey), MorvaneProjectBundle(second));

        const QByteArray zip = by_hand::open(section, by_hand::kHeaderV2 + QByteArray(1, '\0'));
        const QList<by_hand::ZipEntry> entries = by_hand::unzip(zip);
        const QList<quint16> flags = by_hand::centralFlags(zip);
        QCOMPARE(entries.size(), second.size());
        QCOMPARE(flags.size(), second.size());
        // Entries that changed come after the others: they are matched by name.
        const MorvaneProjectBundle expected(second);
        // Together with the number of entries this shows that no name was written twice, as would
        // happen if a changed entry were added while its old one stayed.
        QSet<QByteArray> names;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString path = QString::fromUtf8(entries.at(i).rawName);
            names.insert(entries.at(i).rawName);
            QCOMPARE(entries.at(i).bytes, expected.bytesAt(path).value_or("<not written>"));
            QCOMPARE(entries.at(i).compression, zip_uint16_t(ZIP_CM_DEFLATE));
            // Letters outside Latin-1 do not survive the conversion, so it gives back the stored
            // bytes for ASCII names but not for the Cyrillic ones. Those have to carry the UTF-8
            // flag, also when their entries were copied.
            if (path.toLatin1() != entries.at(i).rawName)
                QVERIFY2(flags.at(i) & 0x0800, entries.at(i).rawName.constData());
        }
        QCOMPARE(names.size(), second.size());

        // Changed back and saved: the first text again, not the one the last archive holds.
        MrvZipArchive::Built third;
        // Built on the second archive, where two chapters differ and one is missing. Entries may
        // be copied only by comparing with that last archive, not because the text was once sealed
        // before.
        codec.sealSection(first, content, kCodecKey, {}, again, third);
        QCOMPARE(MrvZipArchive::read(third.archive), MorvaneProjectBundle(first));
    }

    // A packing begins encrypting the last archive before it knows which sealing it is for; an
    // encryption begun under another section's binding must not be taken, or the file would not
    // open.
    void aSealingTakesOnlyTheEncryptionBegunForIt_data()
    {
        QTest::addColumn<int>("aheadSection");
        QTest::newRow("begun for the content") << int(MrvContainerCodec::Section::content);
        QTest::newRow("begun for the history") << int(MrvContainerCodec::Section::history);
    }

    void aSealingTakesOnlyTheEncryptionBegunForIt()
    {
        QFETCH(int, aheadSection);
        QList<Entry> first { { "manifest.json", "{}\n" } };
        for (int i = 0; i < 6; ++i) {
            first.append({ QStringLiteral("content/documents/c%1.json").arg(i),
                QStringLiteral("Глава %1: дождь стучал по крыше веранды. ").arg(i).repeated(300).toUtf8() });
        }
        const MrvContainerCodec codec;
        const auto content = MrvContainerCodec::Section::content;
        MrvZipArchive::Built built;
        codec.sealSection(first, content, kCodecKey, {}, {}, built);

        QList<Entry> second = first;
        second[4].bytes += QStringLiteral(" Правка.").toUtf8();
        // Begins on the last archive, under the key and the section that the row names. Only one
        // of the two rows matches the sealing below.
        const auto ahead = MrvContainerCodec::sealAhead(
            built.archive, {}, MrvContainerCodec::Section(aheadSection), kCodecKey);
        MrvZipArchive::Built again;
        // The encryption is only offered: whether or not it is taken, the section has to open as
        // content, with section byte 0.
        const QByteArray section
            = codec.sealSection(second, content, kCodecKey, {}, built, again, ahead.get());
        const QByteArray file = MrvContainerCodec::assemble(
            section, codec.sealSection({}, MrvContainerCodec::Section::history, kCodecKey));
        QCOMPARE(codec.decode(file, kCodecKey), MorvaneProjectBundle(second));
        QCOMPARE(by_hand::unzip(by_hand::open(section, by_hand::kHeaderV2 + QByteArray(1, '\0'))).size(),
            second.size());
    }

    // A save moves the entries after a changed one up itself, as the bytes from each local
    // header to the next. Whatever lies between them moves along; an entry whose sizes follow its
    // data is left to libzip. Either way every entry reads back as it was.
    void entriesMovedUpReadBackAsTheyWere_data()
    {
        // What is put behind the data of entry 2 in the earlier archive, and whether that entry's
        // sizes are moved behind its data.
        QTest::addColumn<QByteArray>("inserted");
        QTest::addColumn<bool>("descriptor");
        QTest::newRow("as libzip writes them") << QByteArray() << false;
        QTest::newRow("bytes between two entries") << QByteArray("zwischen", 8) << false;
        QTest::newRow("sizes after the data") << QByteArray() << true;
    }

    void entriesMovedUpReadBackAsTheyWere()
    {
        QFETCH(QByteArray, inserted);
        QFETCH(bool, descriptor);
        QList<Entry> first { { "manifest.json", "{}\n" } };
        for (int i = 1; i <= 5; ++i) {
            first.append({ QStringLiteral("content/documents/c%1.json").arg(i),
                QStringLiteral("Глава %1: у старой мельницы шумела вода. ").arg(i).repeated(150 + i).toUtf8() });
        }
        // In the first row nothing is inserted, and the archive stays as it was built.
        const QByteArray earlierBytes
            = insertedAfterEntry(MrvZipArchive::build(first), 2, inserted, descriptor);
        // Makes sure that the altered archive is still a valid one; otherwise a failure further
        // down would say nothing about the moving.
        QCOMPARE(MrvZipArchive::read(earlierBytes), MorvaneProjectBundle(first));
        // Put together from the altered bytes and the files they hold, as if this archive had come
        // from an earlier save. Nothing is recorded as kept, since it is a base and not an update.
        const MrvZipArchive::Built earlier { earlierBytes, MorvaneProjectBundle(first), {} };

        QList<Entry> second = first;
        // Entry 1 changes, so entry 2 with whatever lies behind it, and the three entries after
        // it, have to move towards the front.
        second[1].bytes += QStringLiteral(" Правка.").toUtf8();
        const MrvZipArchive::Built next = MrvZipArchive::build(second, earlier);

        const QList<by_hand::ZipEntry> read = by_hand::unzip(next.archive);
        QCOMPARE(read.size(), second.size());
        for (const by_hand::ZipEntry &entry : read)
            QCOMPARE(entry.bytes, *MorvaneProjectBundle(second).bytesAt(QString::fromUtf8(entry.rawName)));
        const QByteArray kept = partsOf(earlierBytes, next.keptFromPrevious);
        QCOMPARE(next.archive.left(kept.size()), kept);
        // When the entries are moved as they lie, the kept part is followed only by one changed
        // chapter and the directory, less than half the old size. With the sizes behind the data
        // far less is reported as kept, and the rest has to be longer than that.
        QCOMPARE(next.archive.size() > kept.size() + earlierBytes.size() / 2, descriptor);
    }


    // A save changes the last archive where it lies, reading it in place: the last archive must
    // stay as it was (it is the base of the next save when this one fails), and the new one must
    // begin with exactly as many of its bytes as it says.
    void anArchiveChangedWhereItLiesLeavesTheEarlierOneAsItWas_data()
    {
        // A position among six entries, or -1 for no change at all; `removed` takes the entry out
        // instead of editing it.
        QTest::addColumn<int>("changed");
        QTest::addColumn<bool>("removed");
        QTest::newRow("the last entry changed") << 5 << false;
        QTest::newRow("the first entry changed") << 0 << false;
        QTest::newRow("an entry in the middle removed") << 3 << true;
        QTest::newRow("nothing changed") << -1 << false;
    }

    void anArchiveChangedWhereItLiesLeavesTheEarlierOneAsItWas()
    {
        QFETCH(int, changed);
        QFETCH(bool, removed);
        QList<Entry> first { { "manifest.json", "{}\n" } };
        for (int i = 1; i <= 5; ++i) {
            first.append({ QStringLiteral("content/documents/c%1.json").arg(i),
                QStringLiteral("Глава %1: туман лежал над рекой до полудня. ").arg(i).repeated(200).toUtf8() });
        }
        const MrvZipArchive::Built earlier = MrvZipArchive::build(first, MrvZipArchive::Built {});
        // Copies the bytes on purpose. An ordinary copy shares the buffer, so a write into the
        // earlier archive through a raw pointer would change both and the comparison below would
        // notice nothing.
        const QByteArray earlierBytes(earlier.archive.constData(), earlier.archive.size());

        QList<Entry> second = first;
        if (removed)
            second.removeAt(changed);
        else if (changed >= 0)
            second[changed].bytes += QStringLiteral(" Правка.").toUtf8();
        const MrvZipArchive::Built next = MrvZipArchive::build(second, earlier);

        // Comes first among the checks, because the parts below are cut from the copy and stand
        // for the earlier archive only if this holds.
        QCOMPARE(earlier.archive, earlierBytes);
        QCOMPARE(MrvZipArchive::read(next.archive), MorvaneProjectBundle(second));
        QCOMPARE(by_hand::unzip(next.archive).size(), second.size());
        // With no change the new archive has to equal the old one byte for byte. Otherwise one of
        // six entries differs, and the others have to make up more than half of the old archive.
        const QByteArray kept = partsOf(earlierBytes, next.keptFromPrevious);
        QCOMPARE(next.archive.left(kept.size()), kept);
        // The entries not changed are known to be where the new archive begins, wherever the
        // changed one was.
        if (changed < 0)
            QCOMPARE(next.archive, earlierBytes);
        else
            QVERIFY(kept.size() > earlierBytes.size() / 2);
    }

    void unchangedEntriesAreCopiedAsStored()
    {
        // An earlier archive whose stored data differs from the bytes it records shows which
        // entries were copied rather than deflated again.
        MrvZipArchive::Built earlier = MrvZipArchive::build(
            { { "manifest.json", "{}\n" }, { "content/a.json", "как хранилось" },
                { "content/b.json", "как хранилось" } },
            {});
        // Now the earlier result claims sources that its archive does not hold, which is what
        // makes a copied entry recognisable.
        earlier.sources = MorvaneProjectBundle(
            { { "manifest.json", "{}\n" }, { "content/a.json", "A" }, { "content/b.json", "B" } });
        // content/a.json equals its recorded source "A" and is copied, so the stored text comes
        // out instead of "A". content/b.json differs from its source "B" and is deflated from what
        // is given.
        const MrvZipArchive::Built next = MrvZipArchive::build(
            { { "manifest.json", "{}\n" }, { "content/a.json", "A" }, { "content/b.json", "Б" } },
            earlier);
        QCOMPARE(MrvZipArchive::read(next.archive),
            MorvaneProjectBundle({ { "manifest.json", "{}\n" },
                { "content/a.json", QStringLiteral("как хранилось").toUtf8() },
                { "content/b.json", QStringLiteral("Б").toUtf8() } }));
    }

    void writesWhatAnotherProgramCanReadByHand()
    {
        const MorvaneProjectBundle book = sampleBook();
        const QByteArray file = MrvContainerCodec().encodeInPlace(book, kCodecKey);

        QCOMPARE(file.left(12), by_hand::kHeaderV2);
        const qint64 length = qFromLittleEndian<qint64>(file.constData() + 12);
        // At least a nonce and a tag, and not past the end of the file, so that the slices taken
        // next are whole.
        QVERIFY(length >= 28 && 20 + length <= file.size());
        const QByteArray contentZip
            = by_hand::open(file.mid(20, length), by_hand::kHeaderV2 + QByteArray(1, '\0'));
        const QByteArray historyZip
            = by_hand::open(file.mid(20 + length), by_hand::kHeaderV2 + QByteArray(1, '\1'));
        // A null array means that the tag did not verify under the header and section byte written
        // out by hand.
        QVERIFY(!contentZip.isNull());
        QVERIFY(!historyZip.isNull());

        QList<Entry> read;
        for (const QByteArray &zip : { contentZip, historyZip }) {
            for (const by_hand::ZipEntry &entry : by_hand::unzip(zip)) {
                QCOMPARE(entry.compression, zip_uint16_t(ZIP_CM_DEFLATE));
                QCOMPARE(entry.encryption, zip_uint16_t(ZIP_EM_NONE));
                // The codec writes files only; folders exist through the paths of the files in
                // them.
                QVERIFY(!entry.rawName.endsWith('/'));
                read.append({ QString::fromUtf8(entry.rawName), entry.bytes });
            }
            // Non-ASCII names are marked as UTF-8, so that any reader decodes them alike.
            const QList<by_hand::ZipEntry> entries = by_hand::unzip(zip);
            const QList<quint16> flags = by_hand::centralFlags(zip);
            // Equal numbers allow flags and names to be matched by position.
            QCOMPARE(flags.size(), entries.size());
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const QByteArray &name = entries.at(i).rawName;
                // Turning the name to Latin-1 and back to bytes leaves ASCII names as they were;
                // any other name comes out different, and its entry has to be flagged.
                if (QString::fromUtf8(name).toLatin1() != name)
                    QVERIFY2(flags.at(i) & 0x0800, name.constData());
            }
        }
        // Content in bundle order, then the history in bundle order.
        QList<Entry> expected;
        // Two passes over the same list, one for the content and one for the history, each keeping
        // the bundle's order, as the two sections are written.
        for (bool history : { false, true }) {
            for (const Entry &entry : book.entries()) {
                if (MrvContainerCodec::isHistoryPath(entry.path) == history)
                    expected.append(entry);
            }
        }
        // A failed comparison leaves the slot, so the loop below does not index past the shorter
        // list.
        QCOMPARE(read.size(), expected.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(read.at(i).path, expected.at(i).path);
            QCOMPARE(read.at(i).bytes, expected.at(i).bytes);
        }
    }
};

// The generated .moc is included behind the class because a Q_OBJECT class defined in a .cpp file
// needs its meta-object code in the same translation unit.
MORVANE_TEST(TestMrvContainerCodec)
#include "tst_mrv_container_codec.moc"
