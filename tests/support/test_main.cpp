// Runs the test file named by the first argument (its stem), or every registered file.
#include "support/test_registry.h"

#include "core/base/worker_pools.h"
#include "core/ui/morvane_fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace morvane::test {
namespace {

// Held inside a function because tests register while static objects are being initialised, in no
// fixed order between source files; the map is made on first use.
QMap<QString, std::function<std::unique_ptr<QObject>()>> &registry()
{
    static QMap<QString, std::function<std::unique_ptr<QObject>()>> tests;
    return tests;
}

QString &runningFile()
{
    static QString stem;
    return stem;
}

} // namespace

// A second file with the same stem replaces the first. The result is there so that a static
// variable's initialiser can make the call.
bool registerTest(const char *file, std::function<std::unique_ptr<QObject>()> make)
{
    registry().insert(QFileInfo(QString::fromUtf8(file)).completeBaseName(), std::move(make));
    return true;
}

QString currentTestFile()
{
    return runningFile();
}

} // namespace morvane::test

int main(int argc, char *argv[])
{
    morvane::keepCryptoThroughExit();
    // Must come before the QApplication, which picks its platform as it is constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QStandardPaths::setTestModeEnabled(true);
    morvane::loadMorvaneFonts();

    auto &tests = morvane::test::registry();
    QStringList arguments = application.arguments();
    QStringList selected;
    // The stem is taken out so that Qt Test does not read it as a test function. A name that is
    // not registered stays in, and every file is run.
    if (arguments.size() > 1 && tests.contains(arguments.at(1)))
        selected.append(arguments.takeAt(1));
    else
        selected = tests.keys();

    int failures = 0;
    for (const QString &name : selected) {
        morvane::test::runningFile() = name;
        std::unique_ptr<QObject> test = tests.value(name)();
        failures += QTest::qExec(test.get(), arguments);
    }
    // Workers still running would outlive the application and the statics they use (queues,
    // registries).
    morvane::stopAllWorkers();
    // The sum itself is not returned: Unix keeps eight bits of an exit code, and 256 failures
    // would read as 0.
    return failures == 0 ? 0 : 1;
}
