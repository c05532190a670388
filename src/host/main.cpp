// The Morvane program: the application object, then the program's windows and services
// (morvane_program.h), and at the end the process ended once the book and the workers are done.
#include "morvane_program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    using namespace morvane;

    setUpMorvaneProcess();
    QApplication application(argc, argv);
    setUpMorvaneApplication(application);
    MorvaneProgram program;
    endMorvaneProcess(application, program, application.exec());
}
