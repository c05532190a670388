#include "core/base/background.h"

#include <QTimer>

namespace morvane {

void afterNextFrame(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace morvane
