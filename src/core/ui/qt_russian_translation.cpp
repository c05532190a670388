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
    // One pair of translators for the process; a second call finds them installed already.
    static bool qtInstalled = false;
    static bool ownInstalled = false;
    if (!qtInstalled) {
        auto *qt = new QTranslator(&application);
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (qt->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(qt);
            qtInstalled = true;
        } else {
            qCWarning(lcApp).noquote()
                << QStringLiteral("Русский перевод Qt не найден в ") + folder;
            delete qt;
        }
    }
    // Installed after Qt's catalogue, so that its texts win where both have one.
    if (!ownInstalled) {
        auto *own = new QTranslator(&application);
        if (own->load(QStringLiteral(":/translations/morvane_qt_ru.qm"))) {
            QCoreApplication::installTranslator(own);
            ownInstalled = true;
        } else {
            qCWarning(lcApp).noquote() << QStringLiteral("Свой перевод текстов Qt не загружен");
            delete own;
        }
    }
    return qtInstalled && ownInstalled;
}

} // namespace morvane
