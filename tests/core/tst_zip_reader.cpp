// The shared reader of ZIP archives from outside: the limits hold on the sizes an archive declares
// before anything is inflated, and on what really inflates, whatever the headers say.
#include "core/io/zip_reader.h"
#include "support/raw_zip.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <limits>
#include <stdexcept>

using namespace morvane;
using namespace morvane::test;

namespace {

// Stored as it is, with its true size and checksum.
RawZipEntry stored(const QByteArray &name, const QByteArray &bytes)
{
    const auto crc
        = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    return { name, bytes, false, quint32(crc), quint32(bytes.size()) };
}

// Data that is no deflate stream: inflating it fails, so a refusal for its size shows that it
// was not inflated.
RawZipEntry undeflatable(const QByteArray &name, quint32 declaredSize)
{
    return { name, QByteArray(64, '\xFF'), true, 0, declaredSize };
}

constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();

template <typename T> void putAt(QByteArray &bytes, qsizetype offset, T value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

// The archive with its end record declaring `count` entries, whatever it holds; with `zip64` the
// count stands in a ZIP64 end record, and the old record says to look there.
QByteArray declaringEntries(QByteArray zip, quint64 count, bool zip64)
{
    const qsizetype end = zip.size() - 22;
    if (!zip64) {
        putAt<quint16>(zip, end + 8, quint16(count));
        putAt<quint16>(zip, end + 10, quint16(count));
        return zip;
    }
    QByteArray record(56 + 20, '\0');
    putAt<quint32>(record, 0, 0x06064b50);
    putAt<quint64>(record, 4, 44);
    putAt<quint16>(record, 12, 45);
    putAt<quint16>(record, 14, 45);
    putAt<quint64>(record, 24, count);
    putAt<quint64>(record, 32, count);
    putAt<quint64>(record, 40, qFromLittleEndian<quint32>(zip.constData() + end + 12));
    putAt<quint64>(record, 48, qFromLittleEndian<quint32>(zip.constData() + end + 16));
    putAt<quint32>(record, 56, 0x07064b50);
    putAt<quint64>(record, 64, quint64(end));
    putAt<quint32>(record, 72, 1);
    zip.insert(end, record);
    putAt<quint16>(zip, zip.size() - 22 + 8, 0xFFFF);
    putAt<quint16>(zip, zip.size() - 22 + 10, 0xFFFF);
    return zip;
}

// The reader borrows the bytes it is given: only bytes that outlive the call can be lent.
template <typename Bytes>
concept lendable = requires(Bytes &&bytes)
{
    ZipReader::fromBytes(std::forward<Bytes>(bytes), ZipReadLimits {});
};
static_assert(lendable<QByteArray &>);
static_assert(lendable<const QByteArray &>);
static_assert(!lendable<QByteArray>, "a temporary would be gone before the reader reads it");
static_assert(!lendable<const QByteArray>);

// "read" when every named entry was read whole, else the refusal of the first that was not.
QString outcome(const QByteArray &archive, const ZipReadLimits &limits, const QStringList &names)
{
    try {
        ZipReader reader = ZipReader::fromBytes(archive, limits);
        for (const QString &name : names) {
            const std::optional<ZipReader::Entry> entry = reader.find(name);
            if (!entry)
                return QStringLiteral("missing ") + name;
            const QByteArray bytes = reader.read(*entry);
            if (bytes.size() != entry->size)
                return QStringLiteral("short ") + name;
        }
    } catch (const ZipReadException &error) {
        switch (error.refusal()) {
        case ZipRefusal::notArchive:
            return QStringLiteral("not an archive");
        case ZipRefusal::damaged:
            return QStringLiteral("damaged");
        case ZipRefusal::tooManyEntries:
            return QStringLiteral("too many entries");
        case ZipRefusal::tooLarge:
            return QStringLiteral("too large");
        }
    }
    return QStringLiteral("read");
}

} // namespace

class TestZipReader : public QObject
{
    Q_OBJECT

private slots:
    void limitsHoldBeforeAnythingIsInflated_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("maxEntryBytes");
        QTest::addColumn<qint64>("maxTotalBytes");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QString>("outcome");

        const QByteArray thousand(1000, 'x');
        QTest::newRow("entries as large as the limits")
            << rawZip({ stored("a", thousand), stored("b", thousand) }) << qint64(2) << qint64(1000)
            << qint64(2000) << QStringList { "a", "b" } << "read";
        QTest::newRow("declared past the entry limit")
            << rawZip({ undeflatable("a", 1001) }) << kNoLimit << qint64(1000) << kNoLimit
            << QStringList { "a" } << "too large";
        QTest::newRow("declared past what is left of the total")
            << rawZip({ stored("a", thousand), undeflatable("b", 1001) }) << kNoLimit << kNoLimit
            << qint64(2000) << QStringList { "a", "b" } << "too large";
        // The same entry within the limits is inflated, and fails as the broken data it is.
        QTest::newRow("broken data within the limits")
            << rawZip({ undeflatable("a", 1000) }) << kNoLimit << qint64(1000) << kNoLimit
            << QStringList { "a" } << "damaged";
        QTest::newRow("more entries than allowed")
            << rawZip({ stored("a", "1"), stored("b", "2"), stored("c", "3") }) << qint64(2)
            << kNoLimit << kNoLimit << QStringList {} << "too many entries";
        QTest::newRow("not an archive")
            << QByteArray("PK, and then plain text") << kNoLimit << kNoLimit << kNoLimit
            << QStringList {} << "not an archive";
        // 64 MiB of zeros under a header that says 4 kB: refused at the first byte past it, as
        // the broken entry it is.
        QTest::newRow("inflates past its declared size")
            << rawZip({ { "a", deflatedZeros(64), true, 0, 4096 } }) << kNoLimit << kNoLimit
            << kNoLimit << QStringList { "a" } << "damaged";
    }

    void limitsHoldBeforeAnythingIsInflated()
    {
        QFETCH(QByteArray, archive);
        QFETCH(qint64, maxEntries);
        QFETCH(qint64, maxEntryBytes);
        QFETCH(qint64, maxTotalBytes);
        QFETCH(QStringList, reads);
        QTEST(outcome(archive, { maxEntries, maxEntryBytes, maxTotalBytes, false }, reads),
            "outcome");
    }

    // An entry written straight to disk is handed over in pieces: nothing past its declared size
    // reaches the caller, however much the data would inflate to.
    void piecesStopAtTheDeclaredSize()
    {
        const QByteArray archive = rawZip({ { "a", deflatedZeros(64), true, 0, 100'000 } });
        ZipReader reader = ZipReader::fromBytes(archive, {});
        const std::optional<ZipReader::Entry> entry = reader.find("a");
        QVERIFY(entry);
        qint64 handedOver = 0;
        try {
            reader.read(*entry, [&](const char *, qsizetype size) { handedOver += size; });
            QFAIL("an entry larger than it declares was read");
        } catch (const ZipReadException &error) {
            QCOMPARE(error.refusal(), ZipRefusal::damaged);
            QCOMPARE(error.message(),
                QStringLiteral("Архив ZIP повреждён: «a» длиннее размера, записанного в архиве"));
        }
        QVERIFY2(handedOver <= 100'000, QByteArray::number(handedOver).constData());
    }

    // A deflate stream may open with any number of blocks that inflate to nothing: its stored
    // bytes are handed to the reader's caller as they are taken in, a bounded slice at a time,
    // and a caller that throws there ends the read within that slice, not at the first byte
    // that inflates. What the blocks lead to is read whole, and checked against its checksum.
    void storedBytesAreHandedOverInSlices_data()
    {
        QTest::addColumn<bool>("fixedCodes");
        QTest::newRow("empty stored blocks") << false;
        QTest::newRow("empty blocks of the fixed codes") << true;
    }

    void storedBytesAreHandedOverInSlices()
    {
        QFETCH(bool, fixedCodes);
        const QByteArray text = "Текст после пустых блоков.";
        const qint64 empty = qint64(4) << 20;
        const QByteArray data = emptyDeflateBlocks(empty, fixedCodes) + deflated(text);
        const QByteArray archive
            = rawZip({ { "a", data, true, crcOf(text), quint32(text.size()) } });
        ZipReader reader = ZipReader::fromBytes(archive, {});
        const ZipReader::Entry entry = *reader.find("a");

        ZipReader::Stream whole = reader.stream(entry);
        qint64 stored = 0;
        qint64 slices = 0;
        qint64 largest = 0;
        whole.onStored([&](qint64 bytes) {
            stored += bytes;
            ++slices;
            largest = std::max(largest, bytes);
        });
        QByteArray into(4096, '\0');
        const qsizetype got = whole.read(into.data(), into.size());
        QCOMPARE(into.first(got), text);
        QCOMPARE(whole.read(into.data(), into.size()), 0);
        QCOMPARE(stored, data.size());
        QVERIFY(largest <= ZipReader::Stream::kStoredSlice);
        QVERIFY(slices >= empty / ZipReader::Stream::kStoredSlice);

        ZipReader::Stream left = reader.stream(entry);
        int seen = 0;
        left.onStored([&](qint64) {
            if (++seen == 2)
                throw std::runtime_error("left");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, left.read(into.data(), into.size()));
        QCOMPARE(seen, 2);

        // The same bytes under a checksum they do not have are refused at their end.
        const QByteArray wrong
            = rawZip({ { "a", data, true, crcOf(text) ^ 1, quint32(text.size()) } });
        ZipReader damaged = ZipReader::fromBytes(wrong, {});
        QVERIFY_THROWS_EXCEPTION(ZipReadException, damaged.read(*damaged.find("a")));
    }

    // A caller that must not begin what it cannot finish lists every file first: the listing
    // refuses declared sizes past the limits, after the caller's own check of each entry, and
    // leaves folders out.
    void listingChecksEveryFileFirst()
    {
        const QByteArray archive = rawZip({ stored("folder/", {}), stored("a", "text"),
            undeflatable("b", 600), undeflatable("c", 600) });
        ZipReader reader = ZipReader::fromBytes(archive, { kNoLimit, 1000, 1000, false });
        QStringList checked;
        try {
            reader.files([&](const ZipReader::Entry &entry) { checked.append(entry.name); });
            QFAIL("1204 declared bytes passed a limit of 1000");
        } catch (const ZipReadException &error) {
            QCOMPARE(error.refusal(), ZipRefusal::tooLarge);
        }
        QCOMPARE(checked, (QStringList { "a", "b", "c" }));

        const QList<ZipReader::Entry> files
            = ZipReader::fromBytes(archive, { kNoLimit, 1000, 1204, false }).files();
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.constFirst().name, QStringLiteral("a"));
        QCOMPARE(files.constFirst().size, 4);
    }

    // The count of entries is taken from the archive's end records and from its central directory
    // before libzip reads a header: a small archive that declares a million entries is refused for
    // them, and so is a directory longer than its end record says (libzip reads on while the
    // directory goes, and fails only at its end), not after libzip has read every record. Every
    // end record libzip may try counts. From memory and from a file.
    void entryCountComesFromTheDirectoryAndItsEndRecord_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<QString>("outcome");

        const QByteArray two = rawZip({ stored("a", "1"), stored("b", "2") });
        QTest::newRow("as many as allowed") << two << qint64(2) << "read";
        QTest::newRow("one more declared than allowed")
            << declaringEntries(two, 3, false) << qint64(2) << "too many entries";
        QTest::newRow("ZIP64 record within the limit")
            << declaringEntries(two, 2, true) << qint64(2) << "read";
        QTest::newRow("ZIP64 record declaring a million")
            << declaringEntries(two, 1'000'000, true) << qint64(100'000) << "too many entries";

        const QByteArray three = declaringEntries(
            rawZip({ stored("a", "1"), stored("b", "2"), stored("c", "3") }), 1, false);
        QTest::newRow("directory as long as allowed, declared shorter")
            << three << qint64(3) << "not an archive";
        QTest::newRow("directory one record longer than allowed, declared within")
            << three << qint64(2) << "too many entries";
        // Each end record points to the same directory, which libzip reads once for each.
        const QByteArray endRecord = two.right(22);
        QTest::newRow("two end records, each within the limit")
            << two + endRecord << qint64(3) << "too many entries";
        QTest::newRow("two end records, together within the limit")
            << two + endRecord << qint64(4) << "read";
    }

    void entryCountComesFromTheDirectoryAndItsEndRecord()
    {
        QFETCH(QByteArray, archive);
        QFETCH(qint64, maxEntries);
        const ZipReadLimits limits { maxEntries, kNoLimit, kNoLimit, false };
        QTEST(outcome(archive, limits, {}), "outcome");

        QTemporaryDir folder;
        QFile file(folder.filePath("archive.zip"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size());
        file.close();
        QString fromFile = QStringLiteral("read");
        try {
            ZipReader::fromFile(file.fileName(), limits);
        } catch (const ZipReadException &error) {
            fromFile = error.refusal() == ZipRefusal::tooManyEntries
                ? QStringLiteral("too many entries")
                : QStringLiteral("refused");
        }
        QFETCH(QString, outcome);
        QCOMPARE(fromFile,
            outcome == u"read" || outcome == u"too many entries" ? outcome
                                                                 : QStringLiteral("refused"));
    }
};

MORVANE_TEST(TestZipReader)
#include "tst_zip_reader.moc"
