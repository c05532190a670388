#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "features/project/infrastructure/history_section.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_section_cipher.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

MorvaneProjectBundle openSection(const QByteArray &section)
{
    return MrvContainerCodec().openHistorySection(MrvContainerCodec::header(), section, kKey);
}

// Every entry's name, compression method and SHA-256, one per line, as Python's own ZIP reader
// sees the archive, which it has checked entry by entry (CRC included) first.
QString pythonListing(const QByteArray &archive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.zip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size())
        return QStringLiteral("<not written>");
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import hashlib, sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "bad = z.testzip()\n"
                           "if bad: sys.exit('damaged: ' + bad)\n"
                           "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                           "    print(i.filename, i.compress_type,"
                           " hashlib.sha256(z.read(i)).hexdigest())\n"),
            path });
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("<python failed: %1>")
            .arg(QString::fromUtf8(python.readAllStandardError()));
    return QString::fromUtf8(python.readAllStandardOutput());
}

// The archive's order is the writer's own; what is in it is compared by path.
MorvaneProjectBundle sorted(const MorvaneProjectBundle &bundle)
{
    QList<MorvaneProjectBundle::Entry> entries = bundle.entries();
    std::sort(entries.begin(), entries.end(),
        [](const auto &left, const auto &right) { return left.path < right.path; });
    return MorvaneProjectBundle(entries);
}

QString expectedListing(const MorvaneProjectBundle &bundle)
{
    QString listing;
    for (const MorvaneProjectBundle::Entry &entry : bundle.entries()) {
        listing += QStringLiteral("%1 8 %2\n")
                       .arg(entry.path,
                           QString::fromLatin1(
                               QCryptographicHash::hash(entry.bytes, QCryptographicHash::Sha256)
                                   .toHex()));
    }
    return listing;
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

    void aCommitCopiesTheObjectsAlreadySealed_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("rebuilt from the folder") << false;
        QTest::newRow("earlier archive changed where it lies") << true;
    }

    void aCommitCopiesTheObjectsAlreadySealed()
    {
        QFETCH(bool, listed);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const ProjectWorkspace workspace(folder);
        const auto seal = [&](const SealedHistory &previous) {
            QStringList files;
            HistoryFolderFingerprint::of(folder, &files);
            return HistorySection::seal(workspace, kKey, previous,
                listed ? std::optional<QStringList>(files) : std::nullopt);
        };
        writeFile(folder, ".git/HEAD", "ref: refs/heads/main\n");
        writeFile(folder, ".git/refs/heads/main", "commit-1\n");
        writeFile(folder, ".git/index", "index-1");
        writeFile(folder, ".git/objects/info/packs", "P pack-1\n");
        writeFile(folder, kObjectA, "объект A");
        writeFile(folder, kObjectB, "объект B");
        writeFile(folder, kPack + ".pack", QByteArray(5000, 'p'));
        writeFile(folder, kPack + ".idx", QByteArray(300, 'i'));
        const QByteArray first = seal({});
        QCOMPARE(sorted(openSection(first)), sorted(workspace.toHistoryBundle()));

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
            return sorted(MorvaneProjectBundle(entries));
        };
        QCOMPARE(sorted(openSection(second)), expected());
        QCOMPARE(pythonListing(MrvSectionCipher::open(second, kKey, aad())),
            expectedListing(expected()));

        // Once git's small files lie at the end, the next commit leaves the objects before them
        // where they are and writes the rest after them.
        const QString objectD = QStringLiteral(".git/objects/4d/") + QString(38, u'd');
        writeFile(folder, ".git/refs/heads/main", "commit-3\n");
        writeFile(folder, ".git/index", "index-3");
        writeFile(folder, objectD, QByteArray(70000, 'D'));
        writeFile(folder, ".git/logs/HEAD", "commit-3 журнал\n");
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral(".git/objects/info/packs"))));
        const QByteArray third = seal(sealed(second));
        QCOMPARE(sorted(openSection(third)), expected());
        QCOMPARE(pythonListing(MrvSectionCipher::open(third, kKey, aad())),
            expectedListing(expected()));
        // And the section after that starts from this one just as well.
        writeFile(folder, ".git/index", "index-4");
        QCOMPARE(sorted(openSection(seal(sealed(third)))), expected());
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
