/*
 * Holds the one release note of the program and hands out the same object whichever version is
 * asked for.
 */
#include "features/updates/domain/release_notes.h"

namespace morvane::ReleaseNotes {

const ReleaseNote &current()
{
    // Built on the first call and kept until the program ends, so the references stay valid. The
    // version follows kAppVersion; the other texts have to be changed by hand along with it.
    static const ReleaseNote note{
        kAppVersion,
        QStringLiteral("август 2026"),
        QStringLiteral("Морвейн теперь обновляется сама и на Windows, и выходит для Linux"),
        {
            QStringLiteral("Windows-версия ставится установщиком и обновляется внутри "
                           "приложения, с проверкой подписи обновления."),
            QStringLiteral("Появилась сборка для Linux — переносимый архив с сайта."),
            QStringLiteral("Обновления для macOS снова публикуются вовремя: фид больше не "
                           "отстаёт от вышедшей версии."),
        },
    };
    return note;
}

const ReleaseNote &forVersion(const QString &)
{
    return current();
}

} // namespace morvane::ReleaseNotes
