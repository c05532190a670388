// Starts the real program, and the window surface's test, on the desktops an author's machine
// gives them: X11 at the scales a screen asks for and without the X server's shared memory, and a
// Wayland compositor (weston on its headless output) at the same scales and at its own; and the
// author typing into it and leaving it on a Wayland compositor that takes a keyboard (sway). Each
// run has a server of its own; a row whose server is not installed is skipped.
#include "core/model/document_json_codec.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "support/program_run.h"
#include "support/test_paths.h"
#include "support/test_registry.h"
#include "support/verify_said.h"

#include <QFile>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The server of a row and the environment its programs run in.
class RowDesktop
{
public:
    std::optional<QProcessEnvironment> start(
        bool wayland, int outputScale, const QStringList &settings)
    {
        std::optional<QProcessEnvironment> environment;
        if (wayland) {
            environment = m_wayland.start(outputScale);
        } else if (const std::optional<QString> display = m_x11.start()) {
            environment = QProcessEnvironment::systemEnvironment();
            environment->remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment->remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment->insert(QStringLiteral("DISPLAY"), *display);
        }
        if (environment) {
            for (const QString &setting : settings) {
                const qsizetype equals = setting.indexOf(u'=');
                environment->insert(setting.left(equals), setting.mid(equals + 1));
            }
        }
        return environment;
    }
    QString serverOutput() { return m_wayland.output(); }

private:
    PrivateXServer m_x11;
    PrivateWaylandCompositor m_wayland;
};

const QString kDesktopProgram = QStringLiteral(MORVANE_BINARY_DIR "/src/morvane");
const QString kFrameAnswerRace = QStringLiteral(MORVANE_BINARY_DIR "/tests/frame_answer_race.so");

// Starts the program on a desktop, with the home's per-user folders.
bool startProgram(ProgramRun &run, QProcessEnvironment environment, const RememberedBookHome &home)
{
    const QProcessEnvironment homeEnvironment = home.environment();
    for (const QString &name : { QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CONFIG_HOME"),
             QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("QT_LOGGING_RULES") })
        environment.insert(name, homeEnvironment.value(name));
    QProcess &process = run.process();
    process.setProgram(kDesktopProgram);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    return process.waitForStarted(-1);
}

} // namespace

class TestProgramDesktops : public QObject
{
    Q_OBJECT

private slots:
    void theProgramShowsTheBookAndStaysUp_data() { desktops(); }

    // Started with the book it was left with, the program shows it and stays up until it is
    // asked to end: it never ends by itself on the way (it crashed before its first window on
    // Wayland, asking for a surface Qt had not made yet).
    void theProgramShowsTheBookAndStaysUp()
    {
        QFETCH(bool, wayland);
        QFETCH(int, outputScale);
        QFETCH(QStringList, settings);
        if (!QFile::exists(kDesktopProgram))
            QSKIP("the program is not built");
        RememberedBookHome home;
        QVERIFY(home.isValid());
        RowDesktop server;
        std::optional<QProcessEnvironment> environment
            = server.start(wayland, outputScale, settings);
        if (!environment)
            QSKIP("this desktop's server is not installed");
        ProgramRun run;
        QProcess &process = run.process();
        QVERIFY(startProgram(run, *environment, home));

        const bool shown = run.waitFor(QStringLiteral("Книга показана через"));
        const auto said = [&] {
            return run.output() + QStringLiteral("\n[the server]\n") + server.serverOutput();
        };
        MORVANE_VERIFY_SAID(shown, said());
        MORVANE_VERIFY_SAID(run.output().contains(QStringLiteral("Экран: /workspace")), said());
        // Once a frame showing it is drawn, the book goes first on the shelf.
        const auto rememberedAgain = [&home] {
            SqliteRecentProjectsRepository recent(
                home.databasePath(), std::make_unique<NativeProjectFileAccess>());
            return recent.load().value(0).openedAt() > UtcTime::fromMicroseconds(1'700'000'000'000'000);
        };
        while (!rememberedAgain() && process.state() == QProcess::Running)
            process.waitForReadyRead(100);
        MORVANE_VERIFY_SAID(rememberedAgain(), said());
        MORVANE_VERIFY_SAID(process.state() == QProcess::Running, said());
    }

    void theWindowSurfaceTestHolds_data() { desktops(); }

    // What is made ahead of the window's first frame is made only where the platform has it, and
    // the window shows as it would have everywhere.
    void theWindowSurfaceTestHolds()
    {
        QFETCH(bool, wayland);
        QFETCH(int, outputScale);
        QFETCH(QStringList, settings);
        const QString tests = QStringLiteral(MORVANE_BINARY_DIR "/tests/tst_core_ui");
        if (!QFile::exists(tests))
            QSKIP("the interface's tests are not built");
        RowDesktop server;
        std::optional<QProcessEnvironment> environment
            = server.start(wayland, outputScale, settings);
        if (!environment)
            QSKIP("this desktop's server is not installed");
        ProgramRun run;
        QProcess &process = run.process();
        process.setProgram(tests);
        process.setArguments({ QStringLiteral("tst_window_surface_ahead") });
        process.setProcessEnvironment(*environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        QVERIFY(process.waitForStarted(-1));
        MORVANE_VERIFY_SAID(run.waitForCleanEnd(), run.output());
    }

    void theAuthorTypesSavesAndQuits_data()
    {
        QTest::addColumn<int>("outputScale");
        QTest::addColumn<int>("frameAnswerHoldMs");
        QTest::newRow("wayland") << 1 << 0;
        QTest::newRow("wayland on an output of scale 2") << 2 << 0;
        // The window closes as the quit ends with the answer to the frame that showed the last
        // key still outstanding: held for less than Qt waits for it, and for longer.
        QTest::newRow("wayland, a frame answered as the window closes") << 1 << 50;
        QTest::newRow("wayland, a frame answered after Qt stopped waiting") << 1 << 150;
    }

    // Keys pressed on the compositor's keyboard, as the author presses them, reach the page: the
    // letters as Cyrillic, Backspace, Enter and Ctrl+Z edit it, Ctrl+S saves it, and Ctrl+Q saves
    // what came after and ends the program cleanly, even with the compositor's answer to a frame
    // coming in as the window closes (a window freed twice then aborted the program).
    void theAuthorTypesSavesAndQuits()
    {
        QFETCH(int, outputScale);
        QFETCH(int, frameAnswerHoldMs);
        if (!QFile::exists(kDesktopProgram))
            QSKIP("the program is not built");
        if (frameAnswerHoldMs > 0 && !QFile::exists(kFrameAnswerRace))
            QSKIP("the frame answers' hold is not built");
        RememberedBookHome home;
        QVERIFY(home.isValid());
        PrivateSwayCompositor compositor;
        std::optional<QProcessEnvironment> environment = compositor.start(outputScale);
        if (!environment)
            QSKIP("sway, wtype or Qt's Wayland platform is not installed, or sway did not start");
        if (frameAnswerHoldMs > 0) {
            environment->insert(QStringLiteral("LD_PRELOAD"), kFrameAnswerRace);
            environment->insert(
                QStringLiteral("MORVANE_FRAME_HOLD_MS"), QString::number(frameAnswerHoldMs));
        }
        ProgramRun run;
        QProcess &process = run.process();
        QVERIFY(startProgram(run, *environment, home));
        const auto said = [&] {
            return run.output() + QStringLiteral("\n[the compositor]\n") + compositor.output();
        };
        MORVANE_VERIFY_SAID(run.waitFor(QStringLiteral("Книга показана через")), said());
        // Keys go to the window the compositor has given the keyboard to; it is the program's
        // once its window is up and mapped.
        while (!compositor.focuses(process.processId()) && process.state() == QProcess::Running)
            process.waitForReadyRead(100);
        MORVANE_VERIFY_SAID(compositor.focuses(process.processId()), said());

        const QString saved = QStringLiteral("Проект сохранён");
        MORVANE_VERIFY_SAID(!run.output().contains(saved), said());
        QVERIFY(compositor.type({ QStringLiteral("Садп"), QStringLiteral("-k"),
            QStringLiteral("BackSpace"), QStringLiteral("-k"), QStringLiteral("Return"),
            QStringLiteral("Ночь"), QStringLiteral("-M"), QStringLiteral("ctrl"),
            QStringLiteral("z"), QStringLiteral("-m"), QStringLiteral("ctrl"),
            QStringLiteral("Утро"), QStringLiteral("-M"), QStringLiteral("ctrl"),
            QStringLiteral("s"), QStringLiteral("-m"), QStringLiteral("ctrl") }));
        MORVANE_VERIFY_SAID(run.waitFor(saved), said());
        const QStringList typed { QStringLiteral("ГЛАВА I"), QStringLiteral("Новая глава"),
            QStringLiteral("Сад"), QStringLiteral("Утро") };
        const QStringList afterSave = blocksOf(home.bookPath());
        QVERIFY2(afterSave == typed, qPrintable(afterSave.join(QStringLiteral(" | "))));

        QVERIFY(compositor.type({ QStringLiteral("!"), QStringLiteral("-M"), QStringLiteral("ctrl"),
            QStringLiteral("q"), QStringLiteral("-m"), QStringLiteral("ctrl") }));
        MORVANE_VERIFY_SAID(run.waitForCleanEnd(), said());
        // The hold was in the program, or the row tested nothing.
        MORVANE_VERIFY_SAID(frameAnswerHoldMs == 0
                || run.output().contains(QStringLiteral("frame_answer_race: a frame answered")),
            said());
        QStringList quit = typed;
        quit.last() += u'!';
        const QStringList afterQuit = blocksOf(home.bookPath());
        QVERIFY2(afterQuit == quit, qPrintable(afterQuit.join(QStringLiteral(" | "))));
    }

private:
    // The texts of the blocks of the book's one chapter, as the file holds them.
    static QStringList blocksOf(const QString &bookPath)
    {
        QFile book(bookPath);
        if (!book.open(QIODevice::ReadOnly))
            return {};
        const MorvaneProjectBundle bundle = MrvContainerCodec().decode(
            book.readAll(), PrototypeProjectKeyProvider().projectKey());
        const std::optional<QByteArray> chapter
            = bundle.bytesAt(QStringLiteral("content/documents/chapter-e2e-001.json"));
        if (!chapter)
            return {};
        QStringList texts;
        const MorvaneDocument document = DocumentJsonCodec::decodeText(*chapter);
        for (const MorvaneBlock &block : document.blocks())
            texts.append(block.text());
        return texts;
    }

    static void desktops()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<int>("outputScale");
        QTest::addColumn<QStringList>("settings");
        const QString half = QStringLiteral("QT_SCALE_FACTOR=1.5");
        const QString twice = QStringLiteral("QT_SCALE_FACTOR=2");
        QTest::newRow("x11 at scale 1.5") << false << 1 << QStringList { half };
        QTest::newRow("x11 at scale 2") << false << 1 << QStringList { twice };
        QTest::newRow("x11 without shared memory")
            << false << 1 << QStringList { QStringLiteral("QT_XCB_NO_MITSHM=1") };
        QTest::newRow("wayland") << true << 1 << QStringList {};
        QTest::newRow("wayland at scale 1.5") << true << 1 << QStringList { half };
        QTest::newRow("wayland at scale 2") << true << 1 << QStringList { twice };
        QTest::newRow("wayland on an output of scale 2") << true << 2 << QStringList {};
    }
};

MORVANE_TEST(TestProgramDesktops)
#include "tst_program_desktops.moc"
