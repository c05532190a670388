// Editing the open book's settings from the menu: the sheet opens with the book's values, the
// repository receives what the author saved, and the next opening shows it.
#include "app/morvane_app.h"
#include "features/project/application/project_repository.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/presentation/project_settings_sheet.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

template<typename T>
QFuture<T> unused()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::logic_error("unused")));
}

// Keeps the saved settings; everything else is out of this flow.
class SettingsRepository : public ProjectRepository
{
public:
    struct Saved
    {
        QString title;
        PageSetup pageSetup;
    };
    QList<Saved> saved;

    QFuture<void> saveSettings(const ProjectSession &, const QString &title, const QString &,
                               const PageSetup &pageSetup, const DocumentAppearance &,
                               const ProjectCoverChange &) override
    {
        saved.append({title, pageSetup});
        return QtFuture::makeReadyFuture();
    }

    QFuture<MorvaneDocument> readChapter(const ProjectSession &, const QString &) override
    {
        return unused<MorvaneDocument>();
    }
    QFuture<void> save(const ProjectSession &, const MorvaneDocument &) override
    {
        return unused<void>();
    }
    QFuture<BookOutline> readOutline(const ProjectSession &) override
    {
        return unused<BookOutline>();
    }
    QFuture<BookOutline> addChapter(const ProjectSession &, const MorvaneDocument &,
                                    const std::optional<MorvaneDocument> &,
                                    const std::optional<BookOutline> &) override
    {
        return unused<BookOutline>();
    }
    QFuture<BookOutline> deleteChapter(const ProjectSession &, const QString &,
                                       const std::optional<MorvaneDocument> &,
                                       const std::optional<BookOutline> &) override
    {
        return unused<BookOutline>();
    }
    QFuture<BookOutline> reorderChapters(const ProjectSession &, const QStringList &) override
    {
        return unused<BookOutline>();
    }
    QFuture<void> saveChapterTransfer(const ProjectSession &, const MorvaneDocument &,
                                      const MorvaneDocument &) override
    {
        return unused<void>();
    }
    QFuture<std::optional<MorvaneDocument>> readChapterAt(const ProjectSession &, const QString &,
                                                          const QString &) override
    {
        return unused<std::optional<MorvaneDocument>>();
    }
    QFuture<MorvaneDocument> restoreChapter(const ProjectSession &, const QString &,
                                            const QString &) override
    {
        return unused<MorvaneDocument>();
    }
    QFuture<BookOutline> restoreBook(const ProjectSession &, const QString &) override
    {
        return unused<BookOutline>();
    }
    QFuture<QList<ProjectHistoryEntry>> readHistory(const ProjectSession &) override
    {
        return unused<QList<ProjectHistoryEntry>>();
    }
    QFuture<QList<WorkingChange>> readWorkingChanges(const ProjectSession &) override
    {
        return unused<QList<WorkingChange>>();
    }
    QFuture<bool> fixateChanges(const ProjectSession &, const QString &) override
    {
        return unused<bool>();
    }
    QFuture<void> createVersion(const ProjectSession &, const ProjectVersion &) override
    {
        return unused<void>();
    }
};

} // namespace

class TestProjectSettingsFlow : public QObject
{
    Q_OBJECT

private slots:
    void savedSettingsReachTheRepositoryAndShowNextTime()
    {
        QMainWindow window;
        window.resize(1200, 900);
        MemoryRecentProjectsRepository recent;
        MemoryCurrentProjectStore current;
        SettingsRepository repository;
        MorvaneAppInputs inputs;
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        inputs.repository = &repository;
        inputs.initialLocation = kWorkspaceRoute;
        inputs.initialSession = ProjectSession(
            QStringLiteral("p"), QStringLiteral("Книга"), QStringLiteral("Анна"),
            QStringLiteral("/books/p.mrv"), QStringLiteral("/tmp/morvane-open-p"),
            MorvaneDocument(), PageSetup(), DocumentAppearance(), std::nullopt, std::nullopt);
        MorvaneApp app(window, std::move(inputs));
        window.show();
        QVERIFY(app.commands().isBound(AppCommand::openProjectSettings));

        app.commands().openProjectSettings();
        auto *sheet = window.findChild<ProjectSettingsSheet *>();
        QVERIFY(sheet);
        sheet->findChild<QLineEdit *>(QStringLiteral("settings-title-field"))
            ->setText(QStringLiteral("Новое имя"));
        auto *format = sheet->findChild<QComboBox *>(QStringLiteral("settings-format-picker"));
        emit format->activated(int(PageFormat::letter));
        window.findChild<QPushButton *>(QStringLiteral("save-settings-button"))->click();
        QTRY_COMPARE(repository.saved.size(), 1);
        QCOMPARE(repository.saved.first().title, QStringLiteral("Новое имя"));
        QCOMPARE(repository.saved.first().pageSetup.format(), PageFormat::letter);
        QTRY_COMPARE(app.titleController().value().title(), QStringLiteral("Новое имя"));
        QCOMPARE(recent.load().first().title(), QStringLiteral("Новое имя"));

        QTRY_VERIFY(!window.findChild<ProjectSettingsSheet *>());
        app.commands().openProjectSettings();
        auto *again = window.findChild<ProjectSettingsSheet *>();
        QVERIFY(again);
        QCOMPARE(again->pageSetup().format(), PageFormat::letter);
        QCOMPARE(again->findChild<QLineEdit *>(QStringLiteral("settings-title-field"))->text(),
                 QStringLiteral("Новое имя"));
    }
};

MORVANE_TEST(TestProjectSettingsFlow)
#include "tst_project_settings_flow.moc"
