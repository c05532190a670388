#include "core/base/background.h"

#include <QTimer>

#include <pthread.h>

namespace morvane {

void nameCurrentThread(const QString &name)
{
    // The system keeps 15 bytes and a terminating zero, and a longer name would be refused
    // whole: the common prefix goes, so that "project-pack" and "project-open" stay apart.
    QString shown = name;
    if (shown.startsWith(QLatin1String("morvane-")))
        shown.remove(0, 8);
    const QByteArray bytes = shown.toUtf8().left(15);
    pthread_setname_np(pthread_self(), bytes.constData());
}

void afterNextFrame(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace morvane
