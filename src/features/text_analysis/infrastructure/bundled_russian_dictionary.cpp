/*
 * Copies the two dictionary files from the compiled-in resources to a real folder and returns
 * their paths. The constructor registers the resources, prepare makes the folder, and install
 * brings each file up to date. Failures to create the folder or to open or read a resource leave
 * as SpellDictionaryException.
 */
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"

#include "core/base/log.h"
#include "core/io/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// The resources live in a static library; naming them keeps the linker from dropping them.
static void initSpellDictionaryResources()
{
    // Q_INIT_RESOURCE may not be used inside a namespace, so this function stands outside morvane.
    Q_INIT_RESOURCE(morvane_spell_dictionary);
}

namespace morvane {

QString BundledRussianDictionary::defaultAssetFolder()
{
    return QStringLiteral(":/morvane_spell/dictionaries/ru_RU");
}

QString BundledRussianDictionary::defaultSupportDirectory()
{
    // Qt derives this path from the application and organization names, so they must be set before
    // the function is called.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

BundledRussianDictionary::BundledRussianDictionary(
    QString assetFolder, std::function<QString()> supportDirectory)
    : m_assetFolder(std::move(assetFolder))
    , m_supportDirectory(std::move(supportDirectory))
{
    // A function-local static runs its initializer once, even when several threads construct the
    // class at the same time. It must run before install opens a ":/" path.
    static const bool resourcesReady = [] {
        initSpellDictionaryResources();
        return true;
    }();
    Q_UNUSED(resourcesReady);
}

QString BundledRussianDictionary::installFolder() const
{
    // The support directory is asked for on each call, not at construction. A changed folder name
    // makes the next prepare install afresh and leaves the old folder where it is.
    return QDir(m_supportDirectory()).filePath(QStringLiteral("spell/goudron-1.0.5-merge2"));
}

SpellEngineConfig BundledRussianDictionary::prepare() const
{
    const QString folder = installFolder();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        throw SpellDictionaryException(QStringLiteral("Не удалось создать папку словаря «%1».")
                                           .arg(QDir::toNativeSeparators(folder)));
    }
    const QDir dir(folder);
    const SpellEngineConfig config { dir.filePath(QLatin1String(kAffixFileName)),
        dir.filePath(QLatin1String(kWordListFileName)) };
    // If the second copy throws, the first file stays, and the next prepare skips it by its size.
    install(QDir(m_assetFolder).filePath(QLatin1String(kAffixFileName)), config.affPath);
    install(QDir(m_assetFolder).filePath(QLatin1String(kWordListFileName)), config.dicPath);
    return config;
}

// A copy of the same size is taken as current, whatever its bytes; an interrupted copy never
// stays behind because the write is atomic.
void BundledRussianDictionary::install(const QString &assetPath, const QString &targetPath) const
{
    QFile asset(assetPath);
    // The resource is opened before the installed copy is looked at, because its size is the
    // measure of that copy.
    if (!asset.open(QIODevice::ReadOnly)) {
        throw SpellDictionaryException(QStringLiteral("В программе нет файла словаря «%1».")
                                           .arg(QFileInfo(assetPath).fileName()));
    }
    const QFileInfo installed(targetPath);
    if (installed.exists() && installed.size() == asset.size())
        return;
    const QByteArray bytes = asset.readAll();
    // readAll does not report an error itself, so a short read shows up here, before it could be
    // installed as a truncated dictionary.
    if (bytes.size() != asset.size()) {
        throw SpellDictionaryException(QStringLiteral("Не удалось прочитать файл словаря «%1».")
                                           .arg(QFileInfo(assetPath).fileName()));
    }
    writeFileAtomically(targetPath, bytes);
    qCInfo(lcSpell).noquote() << "Словарь установлен: " + QDir::toNativeSeparators(targetPath);
}

} // namespace morvane
