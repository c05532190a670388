/*
 * Drives the open and save location services through real modal file dialogs. Each test first
 * schedules an answer with whenDialogShows, then calls choose, which blocks until that answer
 * accepts or rejects the dialog. The answers run inside the dialog's own event loop and pass what
 * they saw back through captured locals, which the test checks once choose has returned.
 */
#include "features/project/presentation/native_project_open_location_service.h"
#include "features/project/presentation/native_project_save_location_service.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace morvane;

namespace {

// Waits for the modal file dialog, lets `act` inspect and answer it.
void whenDialogShows(std::function<void(QFileDialog *)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        // The cast gives null both when nothing modal is up and when the modal widget is of
        // another type; either way polling goes on.
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            act(dialog);
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    // A zero timer fires only once an event loop runs, here the one the dialog starts. That is why
    // this must be called before choose: afterwards the test would already be blocked with nobody
    // to answer.
    QTimer::singleShot(0, *poll);
}

// Opening for writing creates an empty file, or empties one already there, and the destructor
// closes it. A failed QVERIFY marks the test failed but returns only from this helper.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestNativeProjectLocationServices : public QObject
{
    Q_OBJECT

private slots:
    void saveDialogOffersOneTypeAndAddsTheExtension()
    {
        QTemporaryDir folder;
        QString suggested;
        whenDialogShows([&](QFileDialog *dialog) {
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(dialog->nameFilters(), QStringList{"Проект Морвейна (*.mrv)"});
            QCOMPARE(dialog->defaultSuffix(), QStringLiteral("mrv"));
            QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Создать проект"));
            // Read before selectFile below replaces the suggested name; value(0) gives an empty
            // string if nothing is selected.
            suggested = dialog->selectedFiles().value(0);
            // The folder is set first so that the bare name that follows is taken relative to it.
            dialog->setDirectory(folder.path());
            dialog->selectFile(QStringLiteral("Роман"));
            // QFileDialog::accept is protected while QDialog's is public; the call is virtual, so
            // the file dialog's own handling, including the default suffix, still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        NativeProjectSaveLocationService service;
        const auto chosen = service.choose(QStringLiteral("Тихий сад.mrv"));
        QVERIFY(suggested.endsWith(QStringLiteral("Тихий сад.mrv")));
        QCOMPARE(chosen, std::optional(folder.filePath(QStringLiteral("Роман.mrv"))));
    }

    void aChangedNameThatExistsIsReplacedOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }

    void aChangedNameThatExistsIsReplacedOnlyWhenConfirmed()
    {
        QFETCH(bool, confirm);
        QTemporaryDir folder;
        // "Книга.MRV" keeps its own extension in the dialog; ours is added afterwards.
        const QString existing = folder.filePath(QStringLiteral("Книга.MRV.mrv"));
        touch(existing);
        QStringList asked;
        whenDialogShows([&](QFileDialog *dialog) {
            dialog->setDirectory(folder.path());
            dialog->selectFile(QStringLiteral("Книга.MRV"));
            static_cast<QDialog *>(dialog)->accept();
        });
        // The callback stands in for the question to the user, recording each path asked about and
        // giving the row's answer.
        NativeProjectSaveLocationService service(nullptr, [&](const QString &path) {
            asked.append(path);
            return confirm;
        });
        const auto chosen = service.choose(QStringLiteral("Книга.mrv"));
        // Comparing the whole list checks that the question came exactly once and named the final
        // path. The dialog itself only knew "Книга.MRV", which is not in the folder, so it had no
        // reason to ask about replacing anything.
        QCOMPARE(asked, QStringList{existing});
        QCOMPARE(chosen, confirm ? std::optional(existing) : std::nullopt);
    }

    void cancellingTheSaveDialogGivesNothing()
    {
        whenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
        NativeProjectSaveLocationService service;
        QCOMPARE(service.choose(QStringLiteral("Книга.mrv")), std::nullopt);
    }

    void openDialogStartsInTheGivenFolder()
    {
        QTemporaryDir folder;
        const QString project = folder.filePath(QStringLiteral("Роман.mrv"));
        // The dialog is in ExistingFile mode, so the file must be there before it can be accepted.
        touch(project);
        whenDialogShows([&](QFileDialog *dialog) {
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(dialog->nameFilters(), QStringList{"Проект Морвейна (*.mrv)"});
            QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Открыть"));
            // Both sides are made canonical because the temporary folder may be reached through a
            // link, which would make equal folders differ as text.
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
            dialog->selectFile(project);
            static_cast<QDialog *>(dialog)->accept();
        });
        NativeProjectOpenLocationService service;
        QCOMPARE(service.choose(folder.path(), std::nullopt), std::optional(project));
    }

    // Looking for a book whose file was moved, the dialog says first that it is not where it was.
    void openDialogNamesTheMissingFile()
    {
        QTemporaryDir folder;
        // The file is deliberately never created; only its path is passed on.
        const QString missing = folder.filePath(QStringLiteral("Роман.mrv"));
        QString said;
        bool plainDialogSaysNothing = false;
        whenDialogShows([&](QFileDialog *dialog) {
            // A label that is absent or hidden leaves the text empty, so the comparison below
            // fails in both cases. isVisibleTo asks whether the label would show along with the
            // dialog, whatever the dialog's own state.
            if (auto *notice = dialog->findChild<QLabel *>(QStringLiteral("project-open-missing")))
                said = notice->isVisibleTo(dialog) ? notice->text() : QString();
            dialog->reject();
        });
        NativeProjectOpenLocationService service;
        QCOMPARE(service.choose(folder.path(), missing), std::nullopt);
        QCOMPARE(said, QStringLiteral("Файл проекта не найден: ") + missing);

        // One call answers one dialog, so the second needs its own. The same service is used
        // again, which also shows that the notice does not carry over from the first choice.
        whenDialogShows([&](QFileDialog *dialog) {
            plainDialogSaysNothing
                = !dialog->findChild<QLabel *>(QStringLiteral("project-open-missing"));
            dialog->reject();
        });
        QCOMPARE(service.choose(folder.path(), std::nullopt), std::nullopt);
        // The flag starts as false, so this also fails if the second dialog was never seen.
        QVERIFY(plainDialogSaysNothing);
    }
};

MORVANE_TEST(TestNativeProjectLocationServices)
#include "tst_native_project_location_services.moc"
