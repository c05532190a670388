// Installs the Russian dictionary that ships inside the program into the user's application data
// folder ("spell/goudron-1.0.5-merge2"), where the spelling library can open it by path. A copy
// is rewritten only when it is missing or its size differs from the shipped file.
#pragma once

#include "core/base/morvane_exception.h"
#include "features/text_analysis/domain/spell_engine.h"

#include <functional>

namespace morvane {

// The dictionary could not be installed; the message is Russian.
MORVANE_DECLARE_EXCEPTION(SpellDictionaryException, MorvaneException)

class BundledRussianDictionary
{
public:
    static constexpr const char *kAffixFileName = "ru_RU.aff";
    static constexpr const char *kWordListFileName = "ru_RU.dic";
    // The shipped files, as resources compiled into the program.
    static QString defaultAssetFolder();
    // The platform's per-user application data folder.
    static QString defaultSupportDirectory();

    explicit BundledRussianDictionary(QString assetFolder = defaultAssetFolder(),
        std::function<QString()> supportDirectory = defaultSupportDirectory);

    // Blocking file work (a 3.5 MB copy the first time): call it from a worker.
    SpellEngineConfig prepare() const;

    QString installFolder() const;

private:
    void install(const QString &assetPath, const QString &targetPath) const;

    QString m_assetFolder;
    std::function<QString()> m_supportDirectory;
};

} // namespace morvane
