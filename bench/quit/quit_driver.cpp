// The program as main() makes it, with a long work of the author's under way when the author quits,
// for bench/quit/run, which presses Ctrl+Q on the real window system and times the process's end.
//
//   quit_driver prepare <folder>     writes <folder>/Роман.mrv (500,000 words in 200 chapters
//                                    with a history of 300 snapshots, its objects loose) and
//                                    <folder>/Роман.docx (the same novel as a Word document)
//   quit_driver run <case> <book.mrv> [<book.docx>]
//                                    stores the book as the one to reopen (in the per-user folder
//                                    the environment names), starts the program, and once the book
//                                    is typeable starts the case's work; prints "ready <window id>"
//                                    when that work is under way, then runs on until the program
//                                    ends as main() ends it
//
// Cases: idle (nothing but the book open), count (the statistics' count of the history, which the
// open starts), gathering (a fixation, after which the history's loose objects are gathered into a
// pack), word-export, pdf-export, word-import (the document of the prepare step), print (to a PDF
// file through the print dialog). The quit comes once the work has run for a while
// (MORVANE_QUIT_INTO_WORK_MS, 300 ms); a work that ends before then never makes the driver ready,
// and bench/quit/run counts the trial as missed.
#include "morvane_program.h"

#include "app/morvane_app.h"
#include "core/base/background.h"
#include "core/base/worker_pools.h"
#include "core/io/user_database.h"
#include "core/model/document_json_codec.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/native_project_file_access.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/novel_book.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <random>

using namespace morvane;

namespace {

constexpr int kSnapshots = 300;

// Three more snapshots of every chapter, made as the history engine makes them and sealed into the
// file as a save seals them: loose, as an author's fixations leave them until the next gathering,
// which the driver's fixation then starts.
void loosenHistory(const QString &file)
{
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = bench::await(opener.open(file));
    bench::await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    const ProjectWorkspace workspace(session.workspacePath());
    LibGit2Service engine;
    std::mt19937 random(20261216);
    MorvaneDocument last;
    for (int round = 0; round < 3; ++round) {
        for (const QString &id : workspace.readOrder()) {
            last = bench::editedChapter(*workspace.readDocument(id), round, random);
            workspace.writeJson(
                ProjectWorkspace::documentPath(id), DocumentJsonCodec::encode(last));
        }
        bench::await(engine.commitSnapshot(session.workspacePath(), QStringLiteral("Правка")));
    }
    const std::unique_ptr<LocalProjectRepository> repository = createDefaultProjectRepository();
    bench::await(repository->save(session, last));
    bench::closeFolder(session.workspacePath());
}

int prepare(int argc, char **argv, const QString &folder)
{
    QApplication application(argc, argv);
    const int code = [&] {
        QDir().mkpath(folder);
        bench::HistoryBook book(kSnapshots);
        const QString file = QDir(folder).filePath(QStringLiteral("Роман.mrv"));
        QFile::remove(file);
        if (!QFile::copy(book.file, file))
            return 1;
        loosenHistory(file);
        std::mt19937 random(20261215);
        QList<MorvaneDocument> chapters;
        for (int i = 0; i < bench::kChapters; ++i)
            chapters.append(bench::makeChapter(i, random));
        QFile docx(QDir(folder).filePath(QStringLiteral("Роман.docx")));
        if (!docx.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || docx.write(DocxWordDocumentCodec().encode(chapters, QStringLiteral("Роман"))) < 0)
            return 1;
        return 0;
    }();
    stopAllWorkers();
    return code;
}

// The book on the shelf and stored as the one to reopen at the start, through the program's own
// stores.
void reopenAtStart(const QString &file)
{
    const RecentProject recent(QStringLiteral("quit"), QStringLiteral("Роман"), QString(), file,
        UtcTime::now(), std::nullopt, QFileInfo(file).canonicalFilePath());
    const QString database = userDatabasePath();
    SqliteRecentProjectsRepository shelf(database, std::make_unique<NativeProjectFileAccess>());
    SqliteCurrentProjectStore current(database);
    bench::await(shelf.save({ recent }));
    bench::await(current.save(file));
}

WorkspaceScreen *typeableScreen(MorvaneProgram &program)
{
    MorvaneApp *app = program.app();
    auto *screen = app ? qobject_cast<WorkspaceScreen *>(app->router().currentPage()) : nullptr;
    const QWidget *focus = QApplication::focusWidget();
    if (!screen || !screen->isRevealed() || !focus || !screen->pageEditor())
        return nullptr;
    if (focus != screen->pageEditor() && !screen->pageEditor()->isAncestorOf(focus))
        return nullptr;
    return screen;
}

void trigger(MorvaneProgram &program, const QString &command)
{
    auto *action = program.window().findChild<QAction *>(command);
    if (!action || !action->isEnabled())
        qFatal("Команда недоступна: %s", qPrintable(command));
    // From an event of its own: a command that opens a dialog runs the dialog's loop, and a
    // timer is not heard again while its own handler runs.
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}

// The dialog of that kind on screen, if any.
template <typename Dialog> Dialog *shownDialog()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<Dialog *>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

bool poolsBusy()
{
    return workerPool()->activeThreadCount() > 0;
}

bool historyBusy()
{
    return history::historyCountingPool().activeThreadCount() > 0;
}

// One step of the case after another, each tried every few milliseconds until it holds.
class Drive : public QObject
{
public:
    Drive(MorvaneProgram &program, QString kind, QString docx)
        : m_program(program)
        , m_kind(std::move(kind))
        , m_docx(std::move(docx))
    {
        m_steps.append([this] {
            m_screen = typeableScreen(m_program);
            return m_screen != nullptr;
        });
        // The deferred loads of the open have started, the frames after the reveal drawn.
        m_steps.append([this] { return m_screen->hasStartedDeferredLoads(); });
        if (m_kind == QLatin1String("count")) {
            m_steps.append([this] { return underWay([] { return historyBusy(); }); });
        } else if (m_kind == QLatin1String("gathering")) {
            m_steps.append([this] { return settledFor(500, [] { return !historyBusy(); }); });
            m_steps.append([this] {
                MorvaneEditorController *editor
                    = m_screen->state().bookSession()->documentController();
                const MorvaneBlock &block = editor->blocks().constFirst();
                editor->replaceTextRange(block.id(), 0, 0, QStringLiteral("Утром "));
                m_fixed = m_screen->state().sections().screenParts.changes->changes()->fixate(
                    QStringLiteral("Правка"));
                return true;
            });
            m_steps.append([this] {
                return underWay([this] { return m_fixed.isFinished() && historyBusy(); });
            });
        } else if (m_kind == QLatin1String("word-export")) {
            m_steps.append([this] {
                return underWay([this] { return exported(QStringLiteral("menu-export-word")); });
            });
        } else if (m_kind == QLatin1String("pdf-export")) {
            m_steps.append([this] {
                return underWay([this] { return exported(QStringLiteral("menu-export-pdf")); });
            });
        } else if (m_kind == QLatin1String("word-import")) {
            m_steps.append([this] {
                trigger(m_program, QStringLiteral("menu-import-word"));
                return true;
            });
            m_steps.append([this] {
                auto *dialog = shownDialog<QFileDialog>();
                if (!dialog)
                    return false;
                dialog->selectFile(m_docx);
                static_cast<QDialog *>(dialog)->accept();
                return true;
            });
            m_steps.append([this] { return underWay([] { return poolsBusy(); }); });
        } else if (m_kind == QLatin1String("print")) {
            m_steps.append([this] {
                trigger(m_program, QStringLiteral("menu-print-book"));
                return true;
            });
            m_steps.append([] {
                auto *dialog = shownDialog<QPrintDialog>();
                if (!dialog)
                    return false;
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(
                    QDir::temp().filePath(QStringLiteral("quit-print.pdf")));
                dialog->accept();
                return true;
            });
            m_steps.append([this] { return underWay([] { return poolsBusy(); }); });
        } else if (m_kind != QLatin1String("idle")) {
            qFatal("Нет такого случая: %s", qPrintable(m_kind));
        }
        connect(&m_tick, &QTimer::timeout, this, [this] { step(); });
        m_tick.start(5);
    }

private:
    bool exported(const QString &command)
    {
        if (!m_exportStarted) {
            trigger(m_program, command);
            m_exportStarted = true;
        }
        return poolsBusy();
    }

    // The work seen running without a break for a while (MORVANE_QUIT_INTO_WORK_MS, 300 ms): the
    // quit comes in the midst of it, not at its first step.
    bool underWay(const std::function<bool()> &running)
    {
        static const int intoWork = qEnvironmentVariableIsSet("MORVANE_QUIT_INTO_WORK_MS")
            ? qEnvironmentVariableIntValue("MORVANE_QUIT_INTO_WORK_MS")
            : 300;
        return settledFor(intoWork, running);
    }

    // True once `holds` has held for `millis` without a break.
    bool settledFor(int millis, const std::function<bool()> &holds)
    {
        if (!holds()) {
            m_since.invalidate();
            return false;
        }
        if (!m_since.isValid())
            m_since.start();
        return m_since.elapsed() >= millis;
    }

    void step()
    {
        if (m_steps.isEmpty())
            return;
        if (!m_steps.constFirst()())
            return;
        m_steps.removeFirst();
        m_since.invalidate();
        if (!m_steps.isEmpty())
            return;
        m_tick.stop();
        qInfo("Выход: работа под ходом, можно выходить");
        std::printf("ready %llu\n", static_cast<unsigned long long>(m_program.window().winId()));
        std::fflush(stdout);
    }

    MorvaneProgram &m_program;
    QString m_kind;
    QString m_docx;
    QList<std::function<bool()>> m_steps;
    WorkspaceScreen *m_screen = nullptr;
    QFuture<bool> m_fixed;
    bool m_exportStarted = false;
    QElapsedTimer m_since;
    QTimer m_tick;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "prepare")
        return prepare(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc < 4 || QByteArray(argv[1]) != "run") {
        std::fprintf(
            stderr, "usage: quit_driver prepare <folder> | run <case> <book.mrv> [<book.docx>]\n");
        return 2;
    }
    setUpMorvaneProcess();
    QApplication application(argc, argv);
    setUpMorvaneApplication(application);
    reopenAtStart(QString::fromLocal8Bit(argv[3]));
    MorvaneProgram program;
    Drive drive(program, QString::fromLocal8Bit(argv[2]),
        argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString());
    endMorvaneProcess(application, program, application.exec());
}
