/*
 * Starts the program and the display servers for it as child processes, and prepares a home folder
 * with a book in it. Each display class looks for its server, starts it, waits until clients can
 * connect and returns the display's name or an environment for clients; an empty optional means
 * that no usable display came up. The compositors and the program lead sessions of their own, so
 * that endGroup() can end them together with their children. The waiting loops poll and watch
 * whether the process still runs, so a server that dies ends the wait.
 */
#include "support/program_run.h"

#include "core/io/user_database.h"
#include "core/model/builtin_chapters.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "support/sealed_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QStandardPaths>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace morvane::test {

namespace {

// Ends a process started in a session of its own, and all it started. A grace to end by itself,
// not a limit of the test: then it is made to.
void endGroup(QProcess &process)
{
    // An ended process has the id 0, and kill() with 0 would signal the test's own group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(process.processId()), SIGTERM);
    // The negative id above addresses the whole group, whose number is the leader's process id
    // because the child called setsid().
    if (!process.waitForFinished(5000)) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(-1);
    }
}

// The environment of a compositor with a folder of its own for its sockets.
QProcessEnvironment compositorEnvironment(const QTemporaryDir &runtime)
{
    // The caller's displays are taken out, so that neither the compositor nor its clients connect
    // to the desktop the tests run on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

bool qtWaylandInstalled()
{
    // Clients are told to use Qt's "wayland" platform, which needs this plugin; without it a
    // compositor would be of no use.
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
        + QStringLiteral("/platforms/libqwayland-generic.so"));
}

} // namespace

PrivateXServer::~PrivateXServer()
{
    // Does nothing when the server was never started.
    m_server.kill();
    m_server.waitForFinished(-1);
}

std::optional<QString> PrivateXServer::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return std::nullopt;
    m_server.setProgram(xvfb);
    // With -displayfd the server picks a free display number itself and writes it to descriptor 1,
    // so servers running side by side do not clash.
    m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"),
        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
        QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    // Standard output carries the display number; messages on standard error must not mix with it.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(-1))
        return std::nullopt;
    QByteArray said;
    // Reads up to the line's end, because the number may come in pieces: "9" and then "9\n" is
    // display 99, not 9.
    while (!said.contains('\n') && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(1000);
        said += m_server.readAllStandardOutput();
    }
    bool number = false;
    const int display = said.trimmed().toInt(&number);
    // Also the way out when the server ended without naming a display, as empty text is no number.
    if (!number)
        return std::nullopt;
    return QStringLiteral(":%1").arg(display);
}

PrivateWaylandCompositor::~PrivateWaylandCompositor()
{
    // Its own clients (the shell's panel, the on-screen keyboard) go with it.
    endGroup(m_compositor);
}

std::optional<QProcessEnvironment> PrivateWaylandCompositor::start(int outputScale)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty() || !qtWaylandInstalled() || !m_runtime.isValid())
        return std::nullopt;
    const QString socket = QStringLiteral("morvane-wayland");
    QProcessEnvironment environment = compositorEnvironment(m_runtime);
    m_compositor.setProcessEnvironment(environment);
    m_compositor.setProgram(weston);
    m_compositor.setArguments({ QStringLiteral("--backend=headless-backend.so"),
        QStringLiteral("--use-pixman"), QStringLiteral("--width=1600"),
        QStringLiteral("--height=1000"), QStringLiteral("--scale=%1").arg(outputScale),
        QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0"),
        QStringLiteral("--no-config") });
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before the program does and makes it the leader of a new group, which
    // endGroup() relies on.
    m_compositor.setChildProcessModifier([] { ::setsid(); });
    m_compositor.start();
    if (!m_compositor.waitForStarted(-1))
        return std::nullopt;
    // The socket is made once the output is up; a client connecting then is answered as soon as
    // the compositor turns its loop.
    const QString path = m_runtime.filePath(socket);
    // Waiting for output is also the pause between two looks at the folder, so a silent compositor
    // is checked about every 100 ms.
    while (!QFile::exists(path) && m_compositor.state() == QProcess::Running) {
        m_compositor.waitForReadyRead(100);
        m_output += m_compositor.readAll();
    }
    // The loop also ends when the compositor does, so the socket has to be looked for once more.
    if (!QFile::exists(path))
        return std::nullopt;
    // Added after the start, so only the clients' copy names the socket; the compositor keeps the
    // environment without a display.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return environment;
}

QString PrivateWaylandCompositor::output()
{
    // Before a start the process is not open for reading, and there is nothing to add.
    if (m_compositor.isOpen())
        m_output += m_compositor.readAll();
    return QString::fromUtf8(m_output);
}

PrivateSwayCompositor::~PrivateSwayCompositor()
{
    // The keyboard was started from here and not by sway, so ending sway's group would not reach
    // it.
    m_keyboard.kill();
    m_keyboard.waitForFinished(-1);
    endGroup(m_compositor);
}

std::optional<QProcessEnvironment> PrivateSwayCompositor::start(int outputScale)
{
    const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
    // wtype is needed from the start, as it plays the keyboard that the seat waits for below.
    if (sway.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty()
        || !qtWaylandInstalled() || !m_runtime.isValid())
        return std::nullopt;
    // No X server beside it, no bar, one output as large as the X server's screen at any scale,
    // as a screen of more pixels is: the window's least size fits on it.
    const QString configuration = m_runtime.filePath(QStringLiteral("sway.conf"));
    // At scale 2 the output has 3200x2000 pixels, which leaves clients the same 1600x1000 logical
    // size as scale 1.
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral("xwayland disable\n"
                                     "output HEADLESS-1 resolution %1x%2 scale %3\n")
                          .arg(1600 * outputScale)
                          .arg(1000 * outputScale)
                          .arg(outputScale)
                          .toUtf8())
            < 0)
        return std::nullopt;
    // Closing writes out the buffered text, which sway reads as it starts.
    file.close();
    QProcessEnvironment environment = compositorEnvironment(m_runtime);
    // One virtual output, no input devices and drawing in software: no graphics card or real
    // screen is needed.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // A fixed path, passed on to swaymsg through the same environment, so that it talks to this
    // sway and to no other.
    environment.insert(QStringLiteral("SWAYSOCK"), m_runtime.filePath(QStringLiteral("sway.sock")));
    m_compositor.setProcessEnvironment(environment);
    const QStringList arguments { QStringLiteral("--config"), configuration };
    if (::geteuid() == 0) {
        // Its folder becomes nobody's, as a user's runtime folder is its user's.
        const passwd *nobody = ::getpwnam("nobody");
        // The temporary folder is open to its owner only, so as nobody sway could neither enter it
        // nor make its sockets there without this change.
        if (!nobody
            || ::chown(QFile::encodeName(m_runtime.path()).constData(), nobody->pw_uid,
                   nobody->pw_gid)
                != 0)
            return std::nullopt;
        // setpriv changes the user and then becomes sway in the same process, so the process id
        // stays that of the group's leader.
        m_compositor.setProgram(QStringLiteral("setpriv"));
        m_compositor.setArguments(
            QStringList { QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                sway }
            + arguments);
    } else {
        m_compositor.setProgram(sway);
        m_compositor.setArguments(arguments);
    }
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    m_compositor.setChildProcessModifier([] { ::setsid(); });
    m_compositor.start();
    if (!m_compositor.waitForStarted(-1))
        return std::nullopt;
    // It names its socket itself, the first free "wayland-N" in its folder, and makes it once the
    // output is up.
    const QDir folder(m_runtime.path());
    // A single character for the number matches "wayland-0" but leaves out "wayland-0.lock" beside
    // it. QDir::System is what lists sockets.
    const QStringList pattern { QStringLiteral("wayland-?") };
    while (folder.entryList(pattern, QDir::System).isEmpty()
        && m_compositor.state() == QProcess::Running) {
        m_compositor.waitForReadyRead(100);
        m_output += m_compositor.readAll();
    }
    const QStringList sockets = folder.entryList(pattern, QDir::System);
    if (sockets.isEmpty())
        return std::nullopt;
    // The bare name is enough, since clients look for it in XDG_RUNTIME_DIR, which the environment
    // names too.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), sockets.constFirst());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // run() starts its helpers with this environment, so it must be set before the first swaymsg.
    m_environment = environment;

    // A keyboard plugged in as soon as the socket was up was seen, once in a thousand runs on a
    // busy machine, never to join the seat. It is plugged in once sway answers its messages,
    // which it does from its running loop, its start-up done.
    while (!run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_seats") })
        && m_compositor.state() == QProcess::Running) {
        m_compositor.waitForReadyRead(100);
        m_output += m_compositor.readAll();
    }
    // The plugged-in keyboard: one that presses nothing for as long as wtype can wait.
    m_keyboard.setProcessEnvironment(environment);
    m_keyboard.setStandardOutputFile(QProcess::nullDevice());
    m_keyboard.setStandardErrorFile(QProcess::nullDevice());
    m_keyboard.start(
        QStringLiteral("wtype"), { QStringLiteral("-s"), QStringLiteral("2000000000") });
    if (!m_keyboard.waitForStarted(-1))
        return std::nullopt;
    // The wtype process may be running before sway has added its keyboard, so the seat itself is
    // asked. The end of either process ends the wait.
    while (!seatHasKeyboard() && m_keyboard.state() == QProcess::Running
        && m_compositor.state() == QProcess::Running) {
        m_compositor.waitForReadyRead(100);
        m_output += m_compositor.readAll();
    }
    if (!seatHasKeyboard())
        return std::nullopt;
    return environment;
}

// Asks sway for its seats; a failed swaymsg counts as no keyboard yet, and the caller's loop asks
// again.
bool PrivateSwayCompositor::seatHasKeyboard()
{
    QByteArray seats;
    if (!run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_seats") },
            &seats))
        return false;
    // The capabilities are a bit mask: 3, a pointer and a keyboard, passes, while 1, a pointer
    // alone, does not.
    constexpr int kKeyboardCapability = 2;
    for (const QJsonValue seat : QJsonDocument::fromJson(seats).array()) {
        if (seat.toObject().value(QStringLiteral("capabilities")).toInt() & kKeyboardCapability)
            return true;
    }
    return false;
}

QString PrivateSwayCompositor::output()
{
    if (m_compositor.isOpen())
        m_output += m_compositor.readAll();
    return QString::fromUtf8(m_output);
}

// Walks sway's window tree with a list as the stack and lets the first focused node decide.
bool PrivateSwayCompositor::focuses(qint64 processId)
{
    QByteArray tree;
    if (!run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") }, &tree))
        return false;
    QList<QJsonObject> nodes { QJsonDocument::fromJson(tree).object() };
    while (!nodes.isEmpty()) {
        const QJsonObject node = nodes.takeLast();
        // A focused node without a pid, such as an empty workspace, gives 0 and so matches no
        // program.
        if (node.value(QStringLiteral("focused")).toBool())
            return node.value(QStringLiteral("pid")).toInteger() == processId;
        // Floating windows hang in a list of their own, so a search of "nodes" alone would miss a
        // floating dialog.
        for (const QString &key : { QStringLiteral("nodes"), QStringLiteral("floating_nodes") }) {
            for (const QJsonValue child : node.value(key).toArray())
                nodes.append(child.toObject());
        }
    }
    return false;
}

bool PrivateSwayCompositor::type(const QStringList &arguments)
{
    return run(QStringLiteral("wtype"), arguments);
}

// Runs a helper to its end in the compositor's environment, blocking without a limit. True only
// for a normal exit with code 0; a helper that cannot be started gives false. What it says on
// standard error joins m_output, so a failure can be read in output().
bool PrivateSwayCompositor::run(
    const QString &program, const QStringList &arguments, QByteArray *said)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return false;
    if (said)
        *said = process.readAllStandardOutput();
    m_output += process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

ProgramRun::ProgramRun()
{
    // A session of its own lets stop() end the program's children as well.
    m_process.setChildProcessModifier([] { ::setsid(); });
}

ProgramRun::~ProgramRun()
{
    stop();
}

// Returns when the text has been written or the program has ended, whichever comes first; it has
// no time limit of its own.
bool ProgramRun::waitFor(const QString &text)
{
    while (!output().contains(text) && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        m_output += m_process.readAll();
    }
    // A program that ended has told why in what it wrote last.
    m_output += m_process.readAll();
    return output().contains(text);
}

bool ProgramRun::waitForCleanEnd()
{
    // Returns at once when the program has ended already, and its exit status and code can still
    // be read.
    m_process.waitForFinished(-1);
    m_output += m_process.readAll();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString ProgramRun::output() const
{
    // The bytes are kept raw and decoded together, so a Cyrillic letter split between two reads
    // still comes out whole.
    QString text = QString::fromUtf8(m_output);
    if (m_process.state() == QProcess::NotRunning) {
        // A program that ended normally with code 1 adds "[the program ended: exit 1]", so a
        // failed search in the output shows why.
        text += QStringLiteral("\n[the program ended: %1 %2]")
                    .arg(m_process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crash")
                                                                       : QStringLiteral("exit"))
                    .arg(m_process.exitCode());
    }
    return text;
}

void ProgramRun::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    endGroup(m_process);
    // Picks up what the program wrote while it was being ended.
    m_output += m_process.readAll();
}

RememberedBookHome::RememberedBookHome()
{
    // environment() names this same "data" folder as XDG_DATA_HOME; the two must be changed
    // together.
    const QString databaseFolder = m_home.filePath(QStringLiteral("data"))
        + QStringLiteral("/Morvane/Morvane/") + kUserDatabaseFolderName;
    // Each early return skips the last line, the only one here that sets m_valid.
    if (!QDir().mkpath(databaseFolder))
        return;
    m_database = databaseFolder + u'/' + kUserDatabaseFileName;
    m_book = m_home.filePath(QStringLiteral("Книги/Тихий сад.mrv"));
    // QFile does not create folders, so the book's own must be there first.
    if (!QDir().mkpath(QFileInfo(m_book).path()))
        return;
    QFile file(m_book);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(sealedBook(QStringLiteral("e2e-book"), QStringLiteral("Тихий сад"),
               { blankChapter(QStringLiteral("e2e")) }))
            < 0)
        return;
    // The book is written out in full before the databases name it.
    file.close();
    SqliteRecentProjectsRepository recent(m_database, std::make_unique<NativeProjectFileAccess>());
    // The id and the title are those sealed into the book, and the path is the one saved as
    // current below, so all three records agree. The fixed time makes each run store the same
    // entry.
    recent.save({ RecentProject(QStringLiteral("e2e-book"), QStringLiteral("Тихий сад"),
        QStringLiteral("Анна"), m_book, UtcTime::fromMicroseconds(1'700'000'000'000'000)) });
    SqliteCurrentProjectStore(m_database).save(m_book);
    m_valid = true;
}

QProcessEnvironment RememberedBookHome::environment() const
{
    // Data, settings and cache all go to the temporary home, so a run leaves the user's own alone;
    // the rest of the environment is inherited. The logging rule turns on the program's debug
    // lines, which waitFor() can then look for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(
        QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("morvane.*=true"));
    return environment;
}

} // namespace morvane::test
