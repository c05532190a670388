/*
 * Shows each set-aside notice of a store as a toast; with the window as connection context, the
 * link ends when either object is destroyed.
 */
#include "features/project/presentation/project_file_notices.h"

#include "core/ui/morvane_toast.h"
#include "features/project/application/project_file_store.h"

#include <QWidget>

namespace morvane {

void showProjectFileNotices(const ProjectFileStore &store, QWidget *window)
{
    QObject::connect(&store, &ProjectFileStore::setAside, window,
        [window](const QString &notice) { showMorvaneToast(window, notice); });
}

} // namespace morvane
