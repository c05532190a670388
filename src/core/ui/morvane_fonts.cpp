/*
 * Makes the compiled-in resources reachable and registers the bundled .ttf files, each once per
 * process through a function-local static. Loading the fonts initialises the resources first, so
 * callers need not do it.
 */
#include "core/ui/morvane_fonts.h"

#include <QDirIterator>
#include <QFontDatabase>

// Q_INIT_RESOURCE must not be expanded inside a namespace, so this wrapper stays at global scope.
static void initMorvaneDataResources()
{
    Q_INIT_RESOURCE(morvane_data);
}

namespace morvane {

void ensureMorvaneResources()
{
    static const bool initialised = [] {
        initMorvaneDataResources();
        return true;
    }();
    Q_UNUSED(initialised);
}

bool loadMorvaneFonts()
{
    // The first result is kept: a failed load is not tried again.
    static const bool loaded = [] {
        ensureMorvaneResources();
        QDirIterator it(QStringLiteral(":/fonts"), { QStringLiteral("*.ttf") }, QDir::Files);
        while (it.hasNext())
            QFontDatabase::addApplicationFont(it.next());
        const QStringList families = QFontDatabase::families();
        return families.contains(kInterfaceFontFamily) && families.contains(kManuscriptFontFamily);
    }();
    return loaded;
}

} // namespace morvane
