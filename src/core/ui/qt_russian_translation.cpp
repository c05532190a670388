#include "core/ui/qt_russian_translation.h"

#include "core/base/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace morvane {

bool installQtRussianTranslation(QCoreApplication &application)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // One translator for the process; a second call finds it installed already.
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        qCWarning(lcApp).noquote() << QStringLiteral("Русский перевод Qt не найден в ") + folder;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace morvane
