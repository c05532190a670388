// The Morvane program: the application object, then the program's windows and services
// (morvane_program.h), and at the end the background work let finish.
#include "morvane_program.h"

#include "core/base/worker_pools.h"

#include <QApplication>
#include <QScopeGuard>

int main(int argc, char *argv[])
{
    using namespace morvane;

    setUpMorvaneProcess();
    QApplication application(argc, argv);
    // Declared right after the application, so that it goes last but one: what the window's and
    // the stores' going started is waited for while the shared pool, which goes with the
    // application, is still there for whatever a finishing worker hands on.
    const auto workersStopped = qScopeGuard(&stopAllWorkers);
    setUpMorvaneApplication(application);
    MorvaneProgram program;

    const int code = application.exec();
    // A packing still running finishes before the objects it reports to are gone, its file
    // write whole; a history count stops at its next snapshot.
    stopAllWorkers();
    return code;
}
