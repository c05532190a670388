// The program's own set-up, in its fixed order, shared by main() and by the benchmark that opens a
// book as the author does: the application's look and manners, then the splash while start-up
// prepares the per-user stores and reopens the last book, then the main window with the
// application in it.
#pragma once

#include "app/morvane_splash_screen.h"
#include "app/morvane_startup.h"
#include "app/splash_gate.h"
#include "features/updates/application/app_updater.h"
#include "features/updates/infrastructure/network_updater_adapter.h"

#include <QMainWindow>

#include <memory>

class QApplication;

namespace morvane {

class LocalProjectRepository;
class MorvaneApp;
class ProjectCreationCoordinator;

// What the process settles before any thread and before the application object: crypto's state
// kept to the end, large buffers reused and the local time zone pinned.
void setUpMorvaneProcess();

// Names the application, gives it the light look, the keyboard's manners and the Russian texts of
// Qt, and clears the working folders of runs that were killed.
void setUpMorvaneApplication(QApplication &application);

class MorvaneProgram;

// The process's end, once the event loop has ended: the open book is saved and its working folder
// closed (the quit does both before the loop ends; a loop ended some other way closes it here),
// every worker has stopped (the long ones at their next step, having heard the stop as the quit
// began), and the output is flushed. The objects are then left as they are: taking them apart one
// by one (the screen's services, the dictionaries, the caches, the pools) would only free memory
// the process gives back whole, and takes seconds on a busy machine.
// When the program holds the clipboard, the application object itself is taken apart last, for
// what the window system keeps after the process; it must not be used, nor destroyed again,
// afterwards.
[[noreturn]] void endMorvaneProcess(QApplication &application, MorvaneProgram &program, int code);

class MorvaneProgram
{
public:
    // Shows the splash and starts the preparation in a turn after the splash was drawn; the main
    // window follows once the preparation has finished and the splash was shown long enough.
    MorvaneProgram();
    ~MorvaneProgram();
    MorvaneProgram(const MorvaneProgram &) = delete;
    MorvaneProgram &operator=(const MorvaneProgram &) = delete;

    QMainWindow &window() { return m_window; }
    // Null until the main window is made.
    MorvaneApp *app() const { return m_app.get(); }
    // Finished once the book left open at the last close is opened (or not) behind the splash.
    MorvaneStartupPreparation &preparation() { return m_preparation; }

private:
    void reveal();

    MorvaneSplashScreen m_splash;
    // Declared in this order so that the application goes before its window, and the window
    // before the stores the application was given. The updater lives as long as the program; it
    // is started a while after launch, so that the first minutes belong to the book.
    NetworkUpdaterAdapter m_updaterAdapter;
    AppUpdater m_updater;
    MorvaneStartup m_startup;
    QMainWindow m_window;
    std::unique_ptr<ProjectCreationCoordinator> m_creator;
    std::unique_ptr<LocalProjectRepository> m_repository;
    std::unique_ptr<MorvaneApp> m_app;
    MorvaneStartupPreparation m_preparation;
    SplashGate m_gate;
};

} // namespace morvane
