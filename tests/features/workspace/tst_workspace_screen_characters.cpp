// The characters in an open book, as the author meets them: the section of the side panel, a new
// character whose details open beside it, the card over a name in the text, and typing in the
// details that survives leaving the section at once.
#include "app/morvane_book_sections.h"
#include "core/ui/morvane_overlay_layer.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/character_details_sheet.h"
#include "features/characters/presentation/character_overview_tab.h"
#include "features/characters/presentation/characters_section.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/book_section_of.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

struct Book
{
    test::ProjectBookFixture book { 2 };
    ProjectOpenProgress progress;
    std::unique_ptr<WorkspaceScreen> screen;

    Book()
    {
        progress.begin(ProjectOpenIntent::open);
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.progress = &progress;
        inputs.sections = morvaneBookSections();
        inputs.leave = [](const QString &) { };
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1400, 860);
        screen->show();
    }

    QWidget *window() const { return screen->window(); }
    QWidget *find(const QString &key) const { return window()->findChild<QWidget *>(key); }
    bool pressable(const QString &key) const
    {
        auto *button = window()->findChild<QAbstractButton *>(key);
        return button && button->isVisibleTo(window()) && button->isEnabled();
    }
    void press(const QString &key) const
    {
        QTRY_VERIFY2(pressable(key), qPrintable(key));
        window()->findChild<QAbstractButton *>(key)->click();
    }
    CharacterDetailCard *card() const { return window()->findChild<CharacterDetailCard *>(); }
    WorkspaceCharactersService &characters() const
    {
        return *test::section<CharactersSection>(screen->state())->service();
    }
};

} // namespace

class TestWorkspaceScreenCharacters : public QObject
{
    Q_OBJECT

private slots:
    void aNewCharacterOpensBesideTheSectionAndKeepsWhatIsTyped()
    {
        Book f;
        QTRY_VERIFY(f.screen->isRevealed());
        QVERIFY(test::section<CharactersSection>(f.screen->state())->service());
        f.screen->togglePanelSection(QStringLiteral("characters"));
        QTRY_VERIFY(f.find(QStringLiteral("characters-panel")));

        f.press(QStringLiteral("create-character"));
        QTRY_VERIFY(f.find(QStringLiteral("character-create-name")));
        qobject_cast<QLineEdit *>(f.find(QStringLiteral("character-create-name")))
            ->setText(QStringLiteral("Текст"));
        f.press(QStringLiteral("character-create-submit"));
        QTRY_VERIFY(f.card());
        QCOMPARE(f.characters().list().size(), 1);
        const QString id = f.characters().list().first().id();
        QCOMPARE(f.card()->character().id(), id);
        QCOMPARE(f.screen->openSectionId(), std::optional(QStringLiteral("characters")));

        // The sheet stands left of the section, level with it.
        QWidget *panel = f.find(QStringLiteral("characters-panel"));
        QWidget *surface = f.find(QStringLiteral("character-details-sheet-surface"));
        const auto besidePanel = [&] {
            const int panelLeft = panel->mapTo(f.window(), QPoint()).x();
            const QRect sheet(surface->mapTo(f.window(), QPoint()), surface->size());
            return surface->isVisible() && sheet.right() < panelLeft
                && sheet.right() >= panelLeft - 8
                && sheet.top() == panel->mapTo(f.window(), QPoint()).y();
        };
        // Once its entrance has ended.
        QTRY_VERIFY(besidePanel());

        // An earlier write of the cast is still on its way when the author types and closes:
        // the typed goal can only be written after it, and the last packing must wait for that.
        const QString folder = f.screen->project().workspacePath();
        ProjectWriteQueue &writes = ProjectWriteQueue::of(folder);
        writes.hold();
        BookCharacter earlier = *f.characters().get(id);
        f.characters().update(earlier.copyWith({ .summary = QStringLiteral("Садовник") }));

        auto *overview = qobject_cast<CharacterOverviewTab *>(f.card()->tabContent());
        GrowingTextEdit *goal = overview->field(QStringLiteral("goal"))->editor();
        goal->setFocus();
        for (const QChar c : QStringLiteral("Найти сад")) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(goal, &key);
        }
        // The final save takes what was typed a moment ago: written ahead of the save itself.
        QFuture<bool> saved = f.screen->saveBeforeClosing();
        QCOMPARE(f.characters().get(id)->goal(), QStringLiteral("Найти сад"));
        writes.release();
        QVERIFY(test::resultOf(saved));
        QFile cast(folder + QStringLiteral("/content/characters.json"));
        QVERIFY(cast.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(cast.readAll()).contains(QStringLiteral("Найти сад")));

        for (const QChar c : QStringLiteral(" весной")) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(goal, &key);
        }
        // Another section at once: the sheet goes, the typing is kept.
        f.screen->togglePanelSection(QStringLiteral("notes"));
        QCOMPARE(f.characters().get(id)->goal(), QStringLiteral("Найти сад весной"));
        QTRY_VERIFY(!f.card());

        // The book left without another save: the project file holds what the final save packed.
        f.screen.reset();
        test::resultOf(writes.whenIdle());
        {
            LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
            const ProjectSession reopened = test::resultOf(opener.open(f.book.session().filePath()));
            test::resultOf(WorkspaceHistoryRestore::whenReady(reopened.workspacePath()));
            test::resultOf(ProjectWriteQueue::of(reopened.workspacePath()).whenIdle());
            QFile packed(reopened.workspacePath() + QStringLiteral("/content/characters.json"));
            QVERIFY(packed.open(QIODevice::ReadOnly));
            const QString stored = QString::fromUtf8(packed.readAll());
            packed.close();
            ProjectWorkspace::removeFolder(reopened.workspacePath());
            QVERIFY2(stored.contains(QStringLiteral("Найти сад")), qPrintable(stored));
        }
    }

    void aNameInTheTextOpensItsCardAndThenItsDetails()
    {
        Book f;
        QTRY_VERIFY(f.screen->isRevealed());
        // The chapters read "Текст c1" and "Текст c2".
        QFuture<BookCharacter> made = f.characters().create(QStringLiteral("Текст"));
        const BookCharacter other = test::resultOf(f.characters().create(QStringLiteral("Сад")));
        const BookCharacter named = test::resultOf(made);
        MorvaneEditorController &controller
            = *f.screen->state().bookSession()->documentController();
        QTRY_VERIFY(
            std::any_of(controller.transientHighlights().begin(),
                controller.transientHighlights().end(),
                [&](const DocumentTextHighlight &h) {
                    return h.kind() == QStringLiteral("character") && h.id() == named.id();
                }));

        const QPoint at = f.screen->pageEditor()->mapToGlobal(QPoint(200, 200));
        emit f.screen->pageEditor()->characterTapped(named.id(), at);
        QTRY_VERIFY(f.find(QStringLiteral("character-canvas-card")));
        f.press(QStringLiteral("character-canvas-open"));
        QTRY_VERIFY(f.card());
        QCOMPARE(f.card()->character().id(), named.id());
        QCOMPARE(f.screen->openSectionId(), std::optional(QStringLiteral("characters")));
        QCOMPARE(qobject_cast<QLabel *>(f.find(QStringLiteral("character-mention-count")))->text(),
            QStringLiteral("2 упоминания"));

        // Two rows chosen one after the other before a frame passes: only the second shows.
        QTRY_VERIFY(f.find(QStringLiteral("character-inspector-") + other.id()));
        QTest::mouseClick(f.find(QStringLiteral("character-inspector-") + named.id()), Qt::LeftButton);
        QTest::mouseClick(f.find(QStringLiteral("character-inspector-") + other.id()), Qt::LeftButton);
        QTRY_COMPARE(f.card() ? f.card()->character().id() : QString(), other.id());
        QTest::qWait(50);
        QCOMPARE(f.window()->findChildren<CharacterDetailCard *>().size(), 1);

        // Asking the agent about the character leaves the details for the agent.
        f.press(QStringLiteral("character-ask-agent"));
        QTRY_VERIFY(!f.card());
    }

    // The mentions follow the chapters of the book shown: a chapter deleted leaves them.
    void aDeletedChapterLeavesTheMentions()
    {
        Book f;
        QTRY_VERIFY(f.screen->isRevealed());
        // The chapters read "Текст c1" and "Текст c2".
        const BookCharacter named = test::resultOf(f.characters().create(QStringLiteral("Текст")));
        QTRY_COMPARE(f.characters().mentionIndex().totalFor(named.id()), 2);
        QVERIFY(test::resultOf(f.screen->state().bookSession()->deleteChapter("c2")));
        QTRY_COMPARE(
            f.characters().mentionIndex().chapters(), QStringList { "c1" });
        QCOMPARE(f.characters().mentionIndex().totalFor(named.id()), 1);
    }
};

MORVANE_TEST(TestWorkspaceScreenCharacters)
#include "tst_workspace_screen_characters.moc"
