/*
 * Takes the application object's thread as the window thread and warns of calls from others,
 * naming the offender by its objectName.
 */
#include "core/base/window_thread.h"

#include "core/base/log.h"

#include <QCoreApplication>
#include <QThread>

namespace morvane {

bool onWindowThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void expectWindowThread(const char *what)
{
    if (onWindowThread())
        return;
    qCWarning(lcApp).noquote() << QStringLiteral("Вызов не из потока окна: ")
            + QString::fromUtf8(what) + QStringLiteral(" (поток ")
            + QThread::currentThread()->objectName() + u')';
    // Comes after the warning, since with assertions on this line ends the program.
    Q_ASSERT_X(false, what, "called off the window thread");
}

} // namespace morvane
