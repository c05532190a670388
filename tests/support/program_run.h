// The real program run as an author starts it, for the host's tests: an X server of the test's
// own, a per-user folder that remembers a small book as the one open when the program last ran,
// and the program's process with what it writes.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace morvane::test {

// An X server of the test's own. The server takes the first free display itself and says which
// (-displayfd): two tests choosing a number by looking for a free one at once, as "xvfb-run -a"
// does, could both take the same, and one's program then loses its display when the other ends.
class PrivateXServer
{
public:
    ~PrivateXServer();

    // The DISPLAY value, or nothing when Xvfb is not installed or did not start.
    std::optional<QString> start();

private:
    QProcess m_server;
};

// A Wayland compositor of the test's own, as a Wayland desktop gives it to the program: weston on
// its headless output, drawing with its software renderer, with a folder of its own for its
// socket, so that tests running at once never share one.
class PrivateWaylandCompositor
{
public:
    ~PrivateWaylandCompositor();

    // Starts it with an output of this scale; the environment a program needs to be a client of
    // it (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, QT_QPA_PLATFORM), or nothing when weston or Qt's
    // Wayland platform is not installed or the compositor did not start.
    std::optional<QProcessEnvironment> start(int outputScale = 1);
    // What it wrote, for a failing test's message.
    QString output();

private:
    QTemporaryDir m_runtime;
    QProcess m_compositor;
    QByteArray m_output;
};

// A wlroots compositor of the test's own, sway on its headless output, drawing with its software
// renderer: unlike weston it takes a keyboard from a client (the virtual keyboard protocol), so
// that keys reach the program through the compositor as from the author's keyboard. Sway will not
// run as root; a test run as root runs it as nobody.
//
// A keyboard stays plugged in from the start, as on a desktop: a seat without one tells its
// clients it has none, and a client then binds the keyboard that comes with the first keys only
// after they have been sent, and loses them.
class PrivateSwayCompositor
{
public:
    ~PrivateSwayCompositor();

    // As PrivateWaylandCompositor::start: nothing when sway, wtype or Qt's Wayland platform is
    // not installed or the compositor did not start.
    std::optional<QProcessEnvironment> start(int outputScale = 1);
    QString output();
    // Whether the window the compositor gives the keyboard to is one of this process's.
    bool focuses(qint64 processId);
    // Keys pressed on a keyboard of the compositor's seat, in wtype's words ("-M ctrl q -m
    // ctrl", text); false when wtype is missing or failed. Its keymap holds whatever the text
    // needs, Cyrillic included.
    bool type(const QStringList &arguments);

private:
    bool seatHasKeyboard();
    bool run(const QString &program, const QStringList &arguments, QByteArray *said = nullptr);

    QTemporaryDir m_runtime;
    QProcess m_compositor;
    QProcess m_keyboard;
    QProcessEnvironment m_environment;
    QByteArray m_output;
};

// A process in a process group of its own, so that it and what it starts always go down with the
// test, whatever the test's outcome.
class ProgramRun
{
public:
    ProgramRun();
    ~ProgramRun();

    QProcess &process() { return m_process; }

    // Collects the output until `text` appears or the program ends, however long a busy machine
    // takes.
    bool waitFor(const QString &text);
    // Waits as long as it runs and collects all it wrote; true when it ended by itself with 0.
    bool waitForCleanEnd();
    // What it wrote, and how it ended once it has.
    QString output() const;
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
};

// A per-user folder (data, configuration, cache) whose database remembers the book "Тихий сад"
// (one new chapter, as the program makes it) as recent and current.
class RememberedBookHome
{
public:
    RememberedBookHome();

    bool isValid() const { return m_valid; }
    QString bookPath() const { return m_book; }
    QString databasePath() const { return m_database; }
    // The system's environment with the per-user folders set to this home's and the program's
    // own log lines on.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_home;
    QString m_book;
    QString m_database;
    bool m_valid = false;
};

} // namespace morvane::test
