#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "features/project/infrastructure/history_section.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "features/project/infrastructure/mrv_zip_archive.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"
#include "support/zip_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>


using namespace morvane;

namespace {

const ProjectKey kKey(QByteArray(ProjectKey::kSize, 'h'));

const QString kObjectA = QStringLiteral(".git/objects/1a/") + QString(38, u'a');
const QString kObjectB = QStringLiteral(".git/objects/2b/") + QString(38, u'b');
const QString kObjectC = QStringLiteral(".git/objects/3c/") + QString(38, u'c');
const QString kPack = QStringLiteral(".git/objects/pack/pack-") + QString(40, u'd');

void writeFile(const QString &folder, const QString &relative, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray aad()
{
    return MrvContainerCodec::header() + char(MrvContainerCodec::Section::history);
}

SealedHistory sealed(const QByteArray &section, const ProjectKey &key = kKey)
{
    return { section, {}, SealedHistory::digestOf(key), {} };
}

// The two ways a sealing goes, as the rows of a table: the archive built anew from the folder,
// or the earlier one changed where it lies from the list of the folder's files.
void bothWaysOfSealing()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("rebuilt from the folder") << false;
    QTest::newRow("earlier archive changed where it lies") << true;
}

// The ".git" of `folder` sealed after `previous`, the way the row of bothWaysOfSealing says.
QByteArray sealFolder(const QString &folder, const SealedHistory &previous, bool listed)
{
    QStringList files;
    HistoryFolderFingerprint::of(folder, &files);
    return HistorySection::seal(ProjectWorkspace(folder), kKey, previous,
        listed ? std::optional<QStringList>(files) : std::nullopt);
}

MorvaneProjectBundle openSection(const QByteArray &section)
{
    return MrvContainerCodec().openHistorySection(MrvContainerCodec::header(), section, kKey);
}

} // namespace

class TestHistorySection : public QObject
{
    Q_OBJECT

private slots:
    void tellsObjectsNamedByTheirContent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("contentAddressed");
        QTest::newRow("loose object") << kObjectA << true;
        QTest::newRow("sha-256 loose object")
            << QStringLiteral(".git/objects/ab/") + QString(62, u'e') << true;
        QTest::newRow("pack") << kPack + QStringLiteral(".pack") << true;
        QTest::newRow("pack index") << kPack + QStringLiteral(".idx") << true;
        QTest::newRow("pack reverse index") << kPack + QStringLiteral(".rev") << true;
        QTest::newRow("pack keep mark") << kPack + QStringLiteral(".keep") << false;
        QTest::newRow("object list") << QStringLiteral(".git/objects/info/packs") << false;
        QTest::newRow("temporary object")
            << QStringLiteral(".git/objects/1a/tmp_obj_XXXXXX") << false;
        QTest::newRow("short name") << QStringLiteral(".git/objects/1a/") + QString(37, u'a')
                                    << false;
        QTest::newRow("upper case") << QStringLiteral(".git/objects/1A/") + QString(38, u'A')
                                    << false;
        QTest::newRow("index") << QStringLiteral(".git/index") << false;
        QTest::newRow("branch") << QStringLiteral(".git/refs/heads/main") << false;
        QTest::newRow("outside the history")
            << QStringLiteral("content/objects/1a/") + QString(38, u'a') << false;
    }

    void tellsObjectsNamedByTheirContent()
    {
        QFETCH(QString, path);
        QFETCH(bool, contentAddressed);
        QCOMPARE(HistorySection::isContentAddressed(path), contentAddressed);
    }

    void aCommitCopiesTheObjectsAlreadySealed_data() { bothWaysOfSealing(); }

    void aCommitCopiesTheObjectsAlreadySealed()
    {
        QFETCH(bool, listed);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const ProjectWorkspace workspace(folder);
        const auto seal
            = [&](const SealedHistory &previous) { return sealFolder(folder, previous, listed); };
        writeFile(folder, ".git/HEAD", "ref: refs/heads/main\n");
        writeFile(folder, ".git/refs/heads/main", "commit-1\n");
        writeFile(folder, ".git/index", "index-1");
        writeFile(folder, ".git/objects/info/packs", "P pack-1\n");
        writeFile(folder, kObjectA, "объект A");
        writeFile(folder, kObjectB, "объект B");
        writeFile(folder, kPack + ".pack", QByteArray(5000, 'p'));
        writeFile(folder, kPack + ".idx", QByteArray(300, 'i'));
        // A temporary file a killed write left is never sealed; another hidden file is.
        writeFile(folder, ".git/.index.tmp-99999-Ab12Cd", "half an index");
        writeFile(folder, ".git/.keep", "");
        const QByteArray first = seal({});
        QCOMPARE(openSection(first), workspace.toHistoryBundle());
        QVERIFY(openSection(first).contains(".git/.keep"));
        QVERIFY(!openSection(first).contains(".git/.index.tmp-99999-Ab12Cd"));

        // Git never rewrites an object, so its bytes are taken from the sealed section: changing
        // one behind git's back shows that it was copied, not read again. Everything else is
        // read as it is now.
        writeFile(folder, kObjectA, "changed behind git's back");
        writeFile(folder, ".git/refs/heads/main", "commit-2\n");
        writeFile(folder, ".git/index", "index-2");
        writeFile(folder, ".git/objects/info/packs", "P pack-2\n");
        writeFile(folder, kObjectC, "объект C");
        QVERIFY(QFile::remove(QDir(folder).filePath(kObjectB)));
        const QByteArray second = seal(sealed(first));

        const auto expected = [&] {
            QList<MorvaneProjectBundle::Entry> entries = workspace.toHistoryBundle().entries();
            for (MorvaneProjectBundle::Entry &entry : entries) {
                if (entry.path == kObjectA)
                    entry.bytes = QStringLiteral("объект A").toUtf8();
            }
            return MorvaneProjectBundle(entries);
        };
        QCOMPARE(openSection(second), expected());
        QCOMPARE(test::pythonZipListing(MrvSectionCipher::open(second, kKey, aad())),
            test::expectedZipListing(expected()));

        // Once git's small files lie at the end, the next commit leaves the objects before them
        // where they are and writes the rest after them.
        const QString objectD = QStringLiteral(".git/objects/4d/") + QString(38, u'd');
        writeFile(folder, ".git/refs/heads/main", "commit-3\n");
        writeFile(folder, ".git/index", "index-3");
        writeFile(folder, objectD, QByteArray(70000, 'D'));
        writeFile(folder, ".git/logs/HEAD", "commit-3 журнал\n");
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral(".git/objects/info/packs"))));
        const QByteArray third = seal(sealed(second));
        QCOMPARE(openSection(third), expected());
        QCOMPARE(test::pythonZipListing(MrvSectionCipher::open(third, kKey, aad())),
            test::expectedZipListing(expected()));
        // And the section after that starts from this one just as well.
        writeFile(folder, ".git/index", "index-4");
        QCOMPARE(openSection(seal(sealed(third))), expected());
    }

    // What libgit2 is still writing (a pack, a loose object, the index under its lock) and the
    // pack a gathering builds aside are never history; one an earlier version sealed goes at
    // the next sealing.
    void libgit2sUnfinishedFilesAreNeverSealed_data() { bothWaysOfSealing(); }
    void libgit2sUnfinishedFilesAreNeverSealed()
    {
        QFETCH(bool, listed);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const ProjectWorkspace workspace(folder);
        const auto seal
            = [&](const SealedHistory &previous) { return sealFolder(folder, previous, listed); };
        const QStringList unfinished { ".git/objects/pack/pack_git2_a1B2c3",
            ".git/objects/tmp_object_git2_Zx9Qw1", ".git/index.lock",
            ".git/morvane-gathering/" + QFileInfo(kPack).fileName() + ".pack" };
        writeFile(folder, ".git/HEAD", "ref: refs/heads/main\n");
        writeFile(folder, ".git/index", "index-1");
        writeFile(folder, kObjectA, "объект A");
        writeFile(folder, kPack + ".pack", QByteArray(5000, 'p'));
        writeFile(folder, kPack + ".idx", QByteArray(300, 'i'));
        for (const QString &path : unfinished)
            writeFile(folder, path, QByteArray(2000, 't'));
        const QStringList history { ".git/HEAD", ".git/index", kObjectA, kPack + ".idx",
            kPack + ".pack" };
        const auto namesOf = [](const QByteArray &section) {
            QStringList names;
            const MorvaneProjectBundle opened = openSection(section);
            for (const MorvaneProjectBundle::Entry &entry : opened.entries())
                names.append(entry.path);
            names.sort();
            return names;
        };
        QCOMPARE(namesOf(seal({})), history);
        QCOMPARE(workspace.toBundle().entries().size(), history.size());

        // A section an earlier version sealed with them in it.
        QList<MorvaneProjectBundle::Entry> earlier;
        for (const QString &path : history + unfinished)
            earlier.append({ path, QByteArray(100, 'x') });
        const QByteArray old
            = MrvContainerCodec().sealSection(earlier, MrvContainerCodec::Section::history, kKey);
        QCOMPARE(namesOf(old).size(), history.size() + unfinished.size());
        writeFile(folder, ".git/index", "index-2");
        QCOMPARE(namesOf(seal(sealed(old))), history);
    }

    // A section made by hand may hold an object twice. Its restore leaves the last copy in the
    // folder, as a reading gives it, and a sealing keeps that copy, never the first.
    void anObjectHeldTwiceKeepsItsLastCopy_data() { bothWaysOfSealing(); }

    void anObjectHeldTwiceKeepsItsLastCopy()
    {
        QFETCH(bool, listed);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString twin = QStringLiteral(".git/objects/1a/") + QString(38, u'z');
        QByteArray archive = MrvZipArchive::build({ { ".git/HEAD", "ref: refs/heads/main\n" },
            { kObjectA, "ПЕРВЫЙ" }, { ".git/index", "index-1" }, { twin, "ПОСЛЕДНИЙ" } });
        // libzip writes no name twice: the last entry takes the first one's name afterwards.
        archive.replace(twin.toUtf8(), kObjectA.toUtf8());
        const QByteArray previous = MrvSectionCipher::seal(archive, kKey, aad());
        MrvContainerCodec().restoreHistorySection(
            MrvContainerCodec::header(), previous, kKey, folder);
        QCOMPARE(test::readFileBytes(QDir(folder).filePath(kObjectA)), "ПОСЛЕДНИЙ");

        writeFile(folder, ".git/index", "index-2");
        const QByteArray next = sealFolder(folder, sealed(previous), listed);
        QCOMPARE(*openSection(next).bytesAt(kObjectA), QByteArray("ПОСЛЕДНИЙ"));
        // Held once from now on: its local header and its directory record name it.
        QCOMPARE(MrvSectionCipher::open(next, kKey, aad()).count(kObjectA.toUtf8()), 2);
    }

    void withoutAUsableEarlierSectionEverythingIsReadAfresh_data()
    {
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("sealed under another key") << true;
        QTest::newRow("damaged") << false;
    }

    void withoutAUsableEarlierSectionEverythingIsReadAfresh()
    {
        QFETCH(bool, otherKey);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const ProjectWorkspace workspace(folder);
        writeFile(folder, kObjectA, "объект A");
        const ProjectKey other(QByteArray(ProjectKey::kSize, 'o'));
        QByteArray first = HistorySection::seal(workspace, otherKey ? other : kKey, {});
        if (!otherKey)
            first[first.size() / 2] = char(first.at(first.size() / 2) ^ 0x40);

        writeFile(folder, kObjectA, "объект A, записанный заново");
        const QByteArray second
            = HistorySection::seal(workspace, kKey, sealed(first, otherKey ? other : kKey));
        QCOMPARE(openSection(second), workspace.toHistoryBundle());
    }
};

MORVANE_TEST(TestHistorySection)
#include "tst_history_section.moc"
