#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/edits/application/edits_service.h"
#include "features/edits/domain/edit_proposal_result.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

class StoredSettings : public AgentSettingsRepository
{
public:
    AgentSettings stored;
    QFuture<AgentSettings> load() override { return QtFuture::makeReadyFuture(stored); }
    QFuture<void> save(const AgentSettings &settings) override
    {
        stored = settings;
        emit changed();
        return QtFuture::makeReadyFuture();
    }
    QFuture<QList<AgentModelOption>> listModels(const AgentSettings &) override
    {
        return QtFuture::makeReadyFuture(QList<AgentModelOption>());
    }
    AgentKeyPlace keyPlace() const override { return AgentKeyPlace::unknown; }
    void close() override { }
};

struct Fixture
{
    test::ProjectBookFixture book { 2 };
    ProjectRepository &repository = book.repository();
    ProjectOpenProgress progress;
    StoredSettings settings;
    std::unique_ptr<WorkspaceScreen> screen;

    WorkspaceScreen &open()
    {
        progress.begin(ProjectOpenIntent::open);
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &repository;
        inputs.progress = &progress;
        inputs.autosaveDebounce = 60000ms;
        inputs.agentSettings = &settings;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1300, 800);
        screen->show();
        return *screen;
    }
    // Closed as the author closes a book, with every write of the folder over before the end.
    ~Fixture()
    {
        if (screen && screen->isRevealed())
            test::resultOf(screen->saveBeforeClosing());
        screen.reset();
        test::resultOf(ProjectWriteQueue::of(book.session().workspacePath()).whenIdle());
        QCoreApplication::sendPostedEvents();
    }
    bool revealed() const { return QTest::qWaitFor([this] { return screen->isRevealed(); }, 20000); }
    template<class T = QWidget>
    T *find(const QString &key) const
    {
        return screen->findChild<T *>(key);
    }
};

} // namespace

class TestWorkspaceScreenAgentPanel : public QObject
{
    Q_OBJECT

private slots:
    // Without a chat the section shows its placeholder, naming the provider the settings choose,
    // and follows a change of provider.
    void placeholderNamesTheProvider()
    {
        Fixture f;
        f.settings.stored = AgentSettings(std::nullopt, kGigaChatProviderId, QString(), true);
        f.open();
        QVERIFY(f.revealed());
        f.screen->openSection(QStringLiteral("agent"));
        QTRY_VERIFY(f.find("agent-inspector-placeholder"));
        QTRY_COMPARE(f.find<QLabel>("agent-panel-subtitle")->text(), QStringLiteral("GigaChat"));

        AgentSettings deepSeek(std::nullopt, kDeepSeekProviderId, QString(), true);
        f.settings.save(deepSeek);
        QTRY_COMPARE(f.find<QLabel>("agent-panel-subtitle")->text(), QStringLiteral("DeepSeek"));
    }

    // "Показать в тексте": the chapter of an applied correction opens and its text is selected.
    void showsAnAppliedCorrection()
    {
        Fixture f;
        WorkspaceScreen &screen = f.open();
        QVERIFY(f.revealed());
        const EditProposalResult result = test::resultOf(screen.editsService()->proposeEdit(
            QStringLiteral("c1"), BookEditKind::replace, QStringLiteral("Текст"), QStringLiteral("Новый текст"),
            QString(), 0));
        const QString id = std::get<EditProposed>(result).edit().id();
        QVERIFY(test::settle(screen.bookSession()->openChapter(QStringLiteral("c2"))));
        QTRY_COMPARE(screen.bookSession()->openChapterId(), QStringLiteral("c2"));

        screen.showAgentCorrection(id);
        QTRY_COMPARE(screen.bookSession()->openChapterId(), QStringLiteral("c1"));
        QTRY_COMPARE(screen.bookSession()->documentController()->selectedText(), std::optional(QStringLiteral("Новый текст")));

        // An id the edits service never applied changes nothing.
        screen.showAgentCorrection(QStringLiteral("edit-unknown"));
        QCOMPARE(screen.bookSession()->openChapterId(), QStringLiteral("c1"));
    }
};

MORVANE_TEST(TestWorkspaceScreenAgentPanel)
#include "tst_workspace_screen_agent_panel.moc"
