/*
 * Covers the step that puts the Russian dictionary into the application data folder, where
 * Hunspell can open it by path. prepare() copies the .aff and .dic files from an asset folder into
 * a versioned folder under "spell" and returns both paths. The data folder is a temporary one in
 * each case, and two cases also swap the asset folder for one of their own.
 */
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"
#include "features/text_analysis/infrastructure/hunspell.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestBundledRussianDictionary : public QObject
{
    Q_OBJECT

private slots:
    void installsTheShippedDictionary()
    {
        QTemporaryDir support;
        const BundledRussianDictionary dictionary(
            BundledRussianDictionary::defaultAssetFolder(), [&] { return support.path(); });
        const SpellEngineConfig config = dictionary.prepare();
        const QString folder = support.filePath("spell/goudron-1.0.5-merge2");
        QCOMPARE(config.affPath, folder + "/ru_RU.aff");
        QCOMPARE(config.dicPath, folder + "/ru_RU.dic");
        QCOMPARE(test::readFileBytes(config.affPath),
            test::readFileBytes(":/morvane_spell/dictionaries/ru_RU/ru_RU.aff"));
        // Guards against a cut-off or placeholder word list.
        QVERIFY(QFileInfo(config.dicPath).size() > 1'000'000);
        // The exact list also shows that copying leaves no extra files behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({ "ru_RU.aff", "ru_RU.dic" }));

        Hunspell hunspell = Hunspell::open(config.affPath, config.dicPath);
        QVERIFY(hunspell.check("молоко"));
        QVERIFY(hunspell.check("Ёлка"));
        QVERIFY(!hunspell.check("малако"));
    }

    void replacesOnlyCopiesOfAnotherSize()
    {
        QTemporaryDir assets;
        QVERIFY(test::writeFileBytes(assets.filePath("ru_RU.aff"), "SET UTF-8\n"));
        QVERIFY(test::writeFileBytes(assets.filePath("ru_RU.dic"), "1\nкот\n"));
        QTemporaryDir support;
        const BundledRussianDictionary dictionary(assets.path(), [&] { return support.path(); });
        const SpellEngineConfig config = dictionary.prepare();

        // Same size, other bytes: taken as current.
        QVERIFY(test::writeFileBytes(config.affPath, "SET KOI8R\n"));
        // This file has 16 bytes against the asset's 9, so the next prepare() copies the asset
        // over it. The .aff written above has 10 bytes, just like its asset, and is left alone.
        QVERIFY(test::writeFileBytes(config.dicPath, "2\nкот\nпёс\n"));
        dictionary.prepare();
        QCOMPARE(test::readFileBytes(config.affPath), QByteArray("SET KOI8R\n"));
        QCOMPARE(test::readFileBytes(config.dicPath), QByteArray("1\nкот\n"));
    }

    void failsWithoutTheAsset()
    {
        // Stays empty, and the error names the .aff file, so that one is looked for first.
        QTemporaryDir assets;
        QTemporaryDir support;
        const BundledRussianDictionary dictionary(assets.path(), [&] { return support.path(); });
        try {
            dictionary.prepare();
            QFAIL("no failure");
        } catch (const SpellDictionaryException &error) {
            QCOMPARE(error.message(), QStringLiteral("В программе нет файла словаря «ru_RU.aff»."));
        }
    }

    void failsWhenTheFolderCannotBeMade()
    {
        // A plain file takes the name of the folder to be made, so creating it fails whatever the
        // permissions are.
        QTemporaryDir support;
        QVERIFY(
            test::writeFileBytes(support.filePath("spell"), "a file where the folder should be"));
        const BundledRussianDictionary dictionary(
            BundledRussianDictionary::defaultAssetFolder(), [&] { return support.path(); });
        QVERIFY_THROWS_EXCEPTION(SpellDictionaryException, dictionary.prepare());
    }
};

MORVANE_TEST(TestBundledRussianDictionary)
#include "tst_bundled_russian_dictionary.moc"
