// The history and the corrections in the workspace of a real book: saving a version, the list and
// its summary, the changes sheets and what is done from them, and the cards of pending
// corrections.
#include "app/morvane_book_sections.h"
#include "core/ui/morvane_side_sheet.h"
#include "core/ui/morvane_wrapped_text.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edits_service.h"
#include "features/edits/presentation/edits_section.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/history/presentation/versions_panel.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "scripted_repository.h"
#include "structure_clicks.h"
#include "support/book_section_of.h"
#include "support/file_bytes.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

struct HistoryFixture
{
    // `held`: operations of the repository that wait for release() from the start.
    explicit HistoryFixture(const QStringList &held = {})
        : repository(book.repository())
    {
        for (const QString &operation : held)
            repository.hold(operation);
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &repository;
        inputs.sections = morvaneBookSections();
        inputs.leave = [](const QString &) {};
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1400, 850);
        screen->show();
        QTRY_VERIFY(screen->isRevealed());
    }

    MorvaneEditorController &editor() const
    {
        return *screen->state().bookSession()->documentController();
    }
    QString firstBlockId() const { return editor().blocks().constFirst().id(); }
    QString firstText() const { return editor().blocks().constFirst().text(); }
    // Types Cyrillic text at the start of the first paragraph as the keyboard sends it.
    void typeAtStart(const QString &text) const
    {
        editor().selectTextRange(firstBlockId(), 0, 0);
        screen->pageEditor()->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(screen->pageEditor(), &press);
        }
    }
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        for (T *found : screen->window()->findChildren<T *>(key)) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }
    void click(const QString &key) const
    {
        QTRY_VERIFY2(find<QAbstractButton>(key), qPrintable(key));
        find<QAbstractButton>(key)->click();
    }
    bool shown(const QString &text) const
    {
        for (QLabel *label : screen->window()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == text)
                return true;
        }
        return false;
    }
    VersionsPanel *panel() const { return find<VersionsPanel>(QStringLiteral("versions-panel")); }
    // The history section open with its list read.
    void openHistory() const
    {
        screen->openHistory();
        QTRY_VERIFY(panel() && !panel()->inputs().entries.isEmpty()
                                     && !panel()->inputs().loading);
    }
    QList<ProjectHistoryEntry> history() const
    {
        return resultOf(book.repository().readHistory(book.session()));
    }

    test::ProjectBookFixture book;
    test::ScriptedRepository repository;
    std::unique_ptr<WorkspaceScreen> screen;
};

// A long paragraph of narration, words separated by single blanks.
QStringList narrationWords(int count)
{
    const QStringList sentences = {
        QStringLiteral("Марина шла по мокрой дороге к старому дому и думала о брате."),
        QStringLiteral("Ветер гнал по двору жёлтые листья, и ставни стучали всю ночь."),
        QStringLiteral("— Не жди меня к ужину, — сказала она, не оборачиваясь."),
        QStringLiteral("Отец молча смотрел в окно, за которым темнели поля и дальний лес."),
        QStringLiteral("В сенях пахло яблоками, сырыми досками и печным дымом."),
    };
    QStringList words;
    for (int i = 0; words.size() < count; ++i)
        words += sentences.at((i * 3) % sentences.size()).split(u' ');
    return words.mid(0, count);
}

} // namespace

class TestWorkspaceScreenHistory : public QObject
{
    Q_OBJECT

private slots:
    // A version keeps the text typed so far under its name and is found again in the list; the
    // summary of the current text counts from it.
    void savingAVersion()
    {
        HistoryFixture f;
        f.openHistory();
        QTRY_COMPARE(f.panel()->inputs().nowSubtitle, std::optional<QString>("Сохранено · без изменений"));
        f.typeAtStart(QStringLiteral("Утром "));
        QFuture<void> saved = f.screen->saveVersion();
        QTRY_VERIFY(f.find<QLineEdit>("version-name"));
        f.find<QLineEdit>("version-name")->setText(QStringLiteral("Черновик"));
        f.find<QLineEdit>("version-comment")->setText(QStringLiteral("для редактора"));
        f.click("confirm-save-version");
        resultOf(saved);
        QVERIFY(f.shown(QStringLiteral("Версия «Черновик» сохранена.")));

        const ProjectHistoryEntry newest = f.history().constFirst();
        QCOMPARE(newest.version(), std::optional<QString>("Черновик"));
        QCOMPARE(newest.description(), QStringLiteral("для редактора"));
        const std::optional<MorvaneDocument> kept = resultOf(
            f.book.repository().readChapterAt(f.book.session(), newest.id(), "c1"));
        QCOMPARE(kept->blocks().constFirst().text(), QStringLiteral("Утром Текст c1"));
        QTRY_COMPARE(f.panel()->inputs().entries.constFirst().version(),
                     std::optional<QString>("Черновик"));

        f.typeAtStart(QStringLiteral("Ранним "));
        f.screen->openHistory();
        QTRY_COMPARE(f.panel()->inputs().nowSubtitle,
                     std::optional<QString>("Сохранено · +1 слово"));
    }

    // The open list follows the history whoever adds to it: the changes fixed from their panel,
    // or by another hand (the agent fixes them through the same repository).
    void theOpenListFollowsTheHistory_data()
    {
        QTest::addColumn<bool>("fromThePanel");
        QTest::newRow("fixed from the changes panel") << true;
        QTest::newRow("fixed by another hand") << false;
    }
    void theOpenListFollowsTheHistory()
    {
        QFETCH(bool, fromThePanel);
        HistoryFixture f;
        f.openHistory();
        const QString newestBefore = f.panel()->inputs().entries.constFirst().id();
        f.typeAtStart(QStringLiteral("Ночью "));
        QVERIFY(resultOf(f.screen->state().save()));
        if (fromThePanel) {
            f.screen->toggleChanges();
            auto *changes = f.find<WorkingChangesPanel>(QStringLiteral("working-changes-panel"));
            QVERIFY(changes);
            QTRY_COMPARE(changes->total(), 1);
            changes->commentField()->setPlainText(QStringLiteral("Ночная правка"));
            QTest::mouseClick(changes->fixateButton(), Qt::LeftButton);
        } else {
            QVERIFY(resultOf(f.screen->state().inputs().repository->fixateChanges(
                f.screen->state().project(), QStringLiteral("Ночная правка"))));
        }
        QTRY_VERIFY(f.history().constFirst().id() != newestBefore);
        // Still open, never closed and opened again.
        QVERIFY(f.panel());
        QTRY_COMPARE(
            f.panel()->inputs().entries.constFirst().id(), f.history().constFirst().id());
    }

    // Two words edited in a chapter of 5,000: the version's tile and its sheet both count those
    // two words, and the sheet shows them, not the whole middle of the chapter rewritten.
    void aVersionOfALongChapterShowsItsTwoEdits()
    {
        HistoryFixture f;
        QStringList words = narrationWords(5000);
        const QString first = words.join(u' ');
        f.editor().replaceText(f.firstBlockId(), first, 0, 0);
        const auto saveVersion = [&f](const QString &name) {
            // The sheet of the version before has gone.
            QTRY_VERIFY(!f.find<QLineEdit>("version-name"));
            QFuture<void> saved = f.screen->saveVersion();
            QTRY_VERIFY(f.find<QLineEdit>("version-name"));
            f.find<QLineEdit>("version-name")->setText(name);
            f.click("confirm-save-version");
            resultOf(saved);
        };
        saveVersion(QStringLiteral("Первая"));
        words[1200] = QStringLiteral("ненастной");
        words[3800] = QStringLiteral("усталому");
        f.editor().replaceText(f.firstBlockId(), words.join(u' '), 0, 0);
        saveVersion(QStringLiteral("Вторая"));

        f.openHistory();
        QTRY_VERIFY(f.panel()->inputs().entries.constFirst().measured());
        const ProjectHistoryEntry version = f.panel()->inputs().entries.constFirst();
        QCOMPARE(version.version(), std::optional<QString>("Вторая"));
        QTRY_COMPARE(f.find<QLabel>("versions-chip-added")->text(), QStringLiteral("+2"));
        QCOMPARE(f.find<QLabel>("versions-chip-removed")->text(), QStringLiteral("−2"));
        f.click("versions-open-" + version.id());
        QTRY_VERIFY(f.find("version-changes-dialog"));
        QTRY_VERIFY(f.shown(QStringLiteral("Добавлено 2 слова · удалено 2 слова")));
    }

    // A word moved from one paragraph to another, and a sentence added: the version added four
    // words and took none away. Its row and the summary of its sheet give that one count, where
    // the sheet's changes, paragraph by paragraph, see the moved word taken from one and given
    // to the other.
    void aVersionsRowAndItsSheetGiveOneCount()
    {
        HistoryFixture f;
        const auto saveVersion = [&f](const QString &name) {
            QTRY_VERIFY(!f.find<QLineEdit>("version-name"));
            QFuture<void> saved = f.screen->saveVersion();
            QTRY_VERIFY(f.find<QLineEdit>("version-name"));
            f.find<QLineEdit>("version-name")->setText(name);
            f.click("confirm-save-version");
            resultOf(saved);
        };
        f.editor().replaceText(f.firstBlockId(), QStringLiteral("Марина шла домой."), 0, 0);
        const std::optional<QString> second
            = f.editor().insertBlockAfter(f.firstBlockId(), QStringLiteral("Ветер гнал листья."));
        QVERIFY(second);
        saveVersion(QStringLiteral("Первая"));
        f.editor().replaceText(f.firstBlockId(), QStringLiteral("Марина шла."), 0, 0);
        f.editor().replaceText(
            *second, QStringLiteral("Ветер гнал домой листья. Ставни стучали всю ночь."), 0, 0);
        saveVersion(QStringLiteral("Вторая"));

        f.openHistory();
        QTRY_VERIFY(f.panel()->inputs().entries.constFirst().measured());
        const ProjectHistoryEntry version = f.panel()->inputs().entries.constFirst();
        QCOMPARE(version.version(), std::optional<QString>("Вторая"));
        QTRY_VERIFY(f.find("versions-tile-" + version.id()));
        QWidget *tile = f.find("versions-tile-" + version.id());
        QTRY_VERIFY(tile->findChild<QLabel *>("versions-chip-added"));
        QCOMPARE(tile->findChild<QLabel *>("versions-chip-added")->text(), QStringLiteral("+4"));
        QVERIFY(!tile->findChild<QLabel *>("versions-chip-removed"));
        f.click("versions-open-" + version.id());
        QTRY_VERIFY(f.find("version-changes-dialog"));
        QTRY_VERIFY(f.find("version-changes-summary"));
        QStringList summary;
        for (QLabel *label : f.find("version-changes-summary")->findChildren<QLabel *>())
            summary.append(label->text());
        QCOMPARE(summary.value(1), QStringLiteral("Добавлено 4 слова"));
    }

    // The rows come from the commits alone; their word counts follow when the snapshots are
    // measured, and a row opened before that shows its changes once they are known.
    void rowsShowBeforeTheirCounts()
    {
        // The measuring listing (the statistics' at the reveal, the panel's after its rows)
        // waits; the outline of the rows does not.
        HistoryFixture f({ QStringLiteral("readHistory") });
        f.screen->openHistory();
        QTRY_VERIFY(f.panel() && !f.panel()->inputs().entries.isEmpty());
        // The snapshot that wrote the three chapters.
        const ProjectHistoryEntry written = f.panel()->inputs().entries.constFirst();
        QVERIFY(!written.measured());
        QCOMPARE(written.wordsAdded(), 0);
        QVERIFY(!f.find("versions-chip-added"));

        f.click("versions-open-" + written.id());
        QCoreApplication::processEvents();
        QVERIFY(!f.find("version-changes-dialog"));
        f.repository.release("readHistory");
        QTRY_VERIFY(f.find("version-changes-dialog"));
        for (const QString chapter : { "c1", "c2", "c3" })
            QTRY_VERIFY2(f.find(QStringLiteral("versions-edit-%1-b1").arg(chapter)), qPrintable(chapter));
        QTRY_VERIFY(f.panel()->inputs().entries.constFirst().measured());
        QCOMPARE(f.panel()->inputs().entries.constFirst().wordsAdded(), 6);
        QVERIFY(f.find("versions-chip-added"));
    }

    // Of two changes asked for one after the other, only the second is shown.
    void aLaterChangesRequestWins()
    {
        HistoryFixture f;
        f.openHistory();
        f.typeAtStart(QStringLiteral("Вдруг "));
        f.repository.hold("readChapterAt");
        const QString group = f.panel()->inputs().entries.constFirst().id();
        f.click("versions-open-" + group);
        f.click("versions-open-now");
        QTest::qWait(50);
        QVERIFY(!f.find("version-changes-dialog"));
        f.repository.release("readChapterAt");
        QTRY_VERIFY(f.find("version-changes-dialog"));
        QTest::qWait(100);
        QCOMPARE(f.screen->window()->findChildren<QWidget *>("version-changes-dialog").size(), 1);
        QVERIFY(f.shown(QStringLiteral("Изменения после последней версии")));
        QVERIFY(f.find(QStringLiteral("versions-edit-") + f.firstBlockId()));
    }

    // A change is put back after the author confirms; one rewritten since is left alone, and
    // the author hears why.
    void revertingOneChange_data()
    {
        QTest::addColumn<bool>("rewrittenSince");
        QTest::newRow("as it was shown") << false;
        QTest::newRow("rewritten since") << true;
    }
    void revertingOneChange()
    {
        QFETCH(bool, rewrittenSince);
        HistoryFixture f;
        f.openHistory();
        f.typeAtStart(QStringLiteral("Вдруг "));
        f.click("versions-open-now");
        const QString block = f.firstBlockId();
        QTRY_VERIFY(f.find("versions-revert-" + block));
        if (rewrittenSince)
            f.typeAtStart(QStringLiteral("И "));
        const QString before = f.firstText();
        f.click("versions-revert-" + block);
        f.click("confirm-revert-change");
        if (rewrittenSince) {
            QTRY_VERIFY(f.shown(QStringLiteral("Этот текст переписан позже. Вернуть его отсюда — "
                                               "значит потерять более поздние правки.")));
            QCOMPARE(f.firstText(), before);
            return;
        }
        QTRY_COMPARE(f.firstText(), QStringLiteral("Текст c1"));
        QTRY_VERIFY(f.shown(QStringLiteral("Прежний текст возвращён. Действие можно отменить.")));
        QTRY_COMPARE(f.panel()->inputs().nowSubtitle,
                     std::optional<QString>("Сохранено · без изменений"));
    }

    // A version saved from the panel's button: the author writes on, and the keys typed next
    // land in the text rather than on the button or in the list read again.
    void savingAVersionGivesTheKeyboardBackToTheText()
    {
        HistoryFixture f;
        f.screen->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.screen->window()));
        f.typeAtStart(QStringLiteral("Утром "));
        f.openHistory();
        QTRY_VERIFY(f.find<QAbstractButton>("versions-save"));
        QAbstractButton *save = f.find<QAbstractButton>("versions-save");
        save->setFocus();
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(f.find<QLineEdit>("version-name"));
        f.find<QLineEdit>("version-name")->setText(QStringLiteral("Черновик"));
        f.click("confirm-save-version");
        QTRY_VERIFY(f.shown(QStringLiteral("Версия «Черновик» сохранена.")));
        // The window's own keyboard widget: the window need not stay active here meanwhile.
        QTRY_COMPARE(f.screen->window()->focusWidget(), f.screen->pageEditor());
    }

    // The whole chapter goes back to a version; the text typed since stays in the history.
    void restoringAChapterFromAVersion()
    {
        HistoryFixture f;
        f.typeAtStart(QStringLiteral("Сначала "));
        QFuture<void> saved = f.screen->saveVersion();
        QTRY_VERIFY(f.find<QLineEdit>("version-name"));
        f.find<QLineEdit>("version-name")->setText(QStringLiteral("Первая"));
        f.click("confirm-save-version");
        resultOf(saved);
        f.typeAtStart(QStringLiteral("Потом "));
        f.openHistory();
        const QString version = f.panel()->inputs().entries.constFirst().id();
        f.click("versions-open-" + version);
        QTRY_VERIFY(f.find("version-changes-dialog"));
        {
            QStringList texts;
            for (QLabel *label : f.find("version-changes-dialog")->findChildren<QLabel *>())
                texts.append(label->text());
            qWarning() << "SHEET" << texts << f.screen->state().bookSession()->openChapterId();
        }
        f.click("restore-document-from-version");
        // One word of four stands between the chapter now and the version, though the version
        // itself changed the chapter's only paragraph.
        QTRY_VERIFY(f.find("restore-document-confirmation"));
        QTRY_VERIFY(f.shown(QStringLiteral("Изменено 25% текста. После восстановления можно будет "
                                           "вернуться к нынешнему варианту через историю.")));
        f.click("confirm-restore-document");
        QTRY_VERIFY(f.shown(QStringLiteral("Текст восстановлен. Предыдущий вариант "
                                                        "остался в истории.")));
        QCOMPARE(f.firstText(), QStringLiteral("Сначала Текст c1"));
        const ProjectHistoryEntry safety = f.history().constFirst();
        // The list on screen shows the snapshot the notice speaks of.
        QTRY_COMPARE(f.panel()->inputs().entries.constFirst().id(), safety.id());
        const std::optional<MorvaneDocument> kept = resultOf(
            f.book.repository().readChapterAt(f.book.session(), safety.id(), "c1"));
        QCOMPARE(kept->blocks().constFirst().text(), QStringLiteral("Потом Сначала Текст c1"));
    }

    // The history of a chapter that cannot be read offers that chapter's own last readable text,
    // passing over the moments where it was already damaged, and gives it back to that chapter:
    // the chapter open keeps what the author typed.
    void aDamagedChaptersHistoryGivesItsOwnTextBack()
    {
        HistoryFixture f;
        BookSession &book = *f.screen->state().bookSession();
        resultOf(f.book.repository().save(f.book.session(),
            test::oneParagraphChapter(QStringLiteral("c2"), QStringLiteral("Глава c2"),
                QStringLiteral("Последний целый текст"))));
        QVERIFY(
            resultOf(f.book.repository().fixateChanges(f.book.session(), QStringLiteral("Целая"))));
        const QString file
            = ProjectWorkspace(f.book.session().workspacePath())
                  .absolutePath(ProjectWorkspace::documentPath(QStringLiteral("c2")));
        QVERIFY(test::writeFileBytes(file, "[]"));
        QVERIFY(resultOf(
            f.book.repository().fixateChanges(f.book.session(), QStringLiteral("Сломана"))));
        // Damaged again, otherwise: this form is not in the history yet.
        const QByteArray cut = "{\"id\": \"c2\", \"blo";
        QVERIFY(test::writeFileBytes(file, cut));
        resultOf(book.reloadFromDisk());
        QVERIFY(book.outline().isUnreadable(QStringLiteral("c2")));
        f.typeAtStart(QStringLiteral("Сначала "));

        QVERIFY(test::chooseInRowMenu(*f.screen, QStringLiteral("chapter-tile-c2"),
            QStringLiteral("chapter-menu-c2"), QStringLiteral("history-chapter-c2")));
        QTRY_VERIFY(f.find("version-changes-dialog"));
        QStringList texts;
        for (QLabel *label : f.find("version-changes-dialog")->findChildren<QLabel *>())
            texts.append(label->text());
        for (MorvaneWrappedText *shown :
            f.find("version-changes-dialog")->findChildren<MorvaneWrappedText *>())
            texts.append(shown->plainText());
        QVERIFY2(texts.join(u'|').contains(QStringLiteral("Последний целый текст")),
            qPrintable(texts.join(u'|')));
        f.click("restore-document-from-version");
        QTRY_VERIFY(f.find("restore-document-confirmation"));
        bool named = false;
        for (QLabel *label : f.find("restore-document-confirmation")->findChildren<QLabel *>())
            named = named || label->text().contains(QStringLiteral("«Глава c2»"));
        QVERIFY(named);
        f.click("confirm-restore-document");
        QTRY_VERIFY(f.shown(QStringLiteral("Текст восстановлен. Предыдущий вариант "
                                                        "остался в истории.")));

        QCOMPARE(f.book.storedChapter(QStringLiteral("c2")).blocks().constFirst().text(),
            QStringLiteral("Последний целый текст"));
        QVERIFY(!book.outline().isUnreadable(QStringLiteral("c2")));
        // The damaged bytes stay in the history, under the safety snapshot.
        const ProjectHistoryEntry safety = f.history().constFirst();
        QCOMPARE(safety.description(), QStringLiteral("перед восстановлением главы «Глава c2»"));
        QCOMPARE(resultOf(LibGit2Service().readBytesAt(f.book.session().workspacePath(),
                     safety.id(), ProjectWorkspace::documentPath(QStringLiteral("c2")))),
            std::optional(cut));
        // The restored chapter is the one shown now; the one left keeps what was typed in it.
        QTRY_COMPARE(book.openChapterId(), QStringLiteral("c2"));
        QCOMPARE(f.firstText(), QStringLiteral("Последний целый текст"));
        QTRY_COMPARE(
            f.book.storedChapter(QStringLiteral("c1")).blocks().constFirst().text(),
            QStringLiteral("Сначала Текст c1"));
    }

    // The current text's line in the list counts the words typed since the last version as the
    // author types them, not only when the list is read.
    void theCurrentTextsSummaryFollowsTheText()
    {
        HistoryFixture f;
        QFuture<void> saved = f.screen->saveVersion();
        QTRY_VERIFY(f.find<QLineEdit>("version-name"));
        f.find<QLineEdit>("version-name")->setText(QStringLiteral("Первая"));
        f.click("confirm-save-version");
        resultOf(saved);
        f.openHistory();
        QTRY_COMPARE(f.panel()->inputs().nowSubtitle,
            std::optional(QStringLiteral("Сохранено · без изменений")));
        f.typeAtStart(QStringLiteral("Потом "));
        QTRY_COMPARE(f.panel()->inputs().nowSubtitle,
            std::optional(QStringLiteral("Сохранено · +1 слово")));
        f.editor().undo();
        QTRY_COMPARE(f.panel()->inputs().nowSubtitle,
            std::optional(QStringLiteral("Сохранено · без изменений")));
    }

    // A version that changed two chapters gives back the open one, and only it, even when it
    // comes second in the book; Escape puts the sheet away.
    void restoringTheOpenChapterOfAVersionOfTwo()
    {
        HistoryFixture f;
        // The open chapter c1 goes after c2, and both change before the version.
        QVERIFY(resultOf(f.screen->state().bookSession()->moveChapter(QStringLiteral("c1"), 1)));
        f.typeAtStart(QStringLiteral("Сначала "));
        resultOf(f.book.repository().save(f.book.session(),
            test::oneParagraphChapter(QStringLiteral("c2"), QStringLiteral("Глава c2"),
                QStringLiteral("Сначала Текст c2"))));
        QFuture<void> saved = f.screen->saveVersion();
        QTRY_VERIFY(f.find<QLineEdit>("version-name"));
        f.find<QLineEdit>("version-name")->setText(QStringLiteral("Обе главы"));
        f.click("confirm-save-version");
        resultOf(saved);
        f.typeAtStart(QStringLiteral("Потом "));
        resultOf(f.book.repository().save(f.book.session(),
            test::oneParagraphChapter(QStringLiteral("c2"), QStringLiteral("Глава c2"),
                QStringLiteral("Потом Сначала Текст c2"))));
        f.openHistory();
        const QString version = f.panel()->inputs().entries.constFirst().id();

        f.click("versions-open-" + version);
        QTRY_VERIFY(f.find("version-changes-dialog"));
        QWidget *keyboard = f.screen->window()->focusWidget();
        QVERIFY(f.find("version-changes-dialog")->isAncestorOf(keyboard));
        QTest::keyClick(keyboard, Qt::Key_Escape);
        QTRY_VERIFY(!f.find("version-changes-dialog"));

        f.click("versions-open-" + version);
        f.click("restore-document-from-version");
        QTRY_VERIFY(f.find("restore-document-confirmation"));
        // The confirmation names the chapter it restores.
        QStringList named;
        for (QLabel *label : f.find("restore-document-confirmation")->findChildren<QLabel *>()) {
            if (label->text().contains(QStringLiteral("«Глава c")))
                named.append(label->text());
        }
        QCOMPARE(named.size(), 1);
        QVERIFY2(named.constFirst().contains(QStringLiteral("«Глава c1»")),
            qPrintable(named.constFirst()));
        f.click("confirm-restore-document");
        QTRY_VERIFY(f.shown(QStringLiteral("Текст восстановлен. Предыдущий вариант "
                                                        "остался в истории.")));
        QCOMPARE(f.firstText(), QStringLiteral("Сначала Текст c1"));
        QCOMPARE(f.book.storedChapter(QStringLiteral("c2")).blocks().constFirst().text(),
            QStringLiteral("Потом Сначала Текст c2"));
    }

    // A tap on a pending correction opens its card; the author's choice is carried out. A mark
    // whose correction is gone is dropped when the chapter is opened again.
    void correctionsInTheText()
    {
        HistoryFixture f;
        QTRY_VERIFY(test::section<EditsSection>(f.screen->state())->edits()->isLoaded());
        BookEdits &edits = *test::section<EditsSection>(f.screen->state())->edits();
        const auto propose = [&](const QString &id) {
            resultOf(edits.add(BookEdit(id, "c1", BookEditKind::replace, "Текст", "Слово",
                                        "Короче.", UtcTime::now())));
            QVERIFY(f.editor().addAnchorAtQuote("edit:" + id, "Текст"));
        };
        const QPoint somewhere = f.screen->mapToGlobal(QPoint(500, 300));

        propose("edit-1");
        emit f.screen->pageEditor()->editTapped("edit-1", somewhere);
        f.click("edit-card-reject");
        QTRY_VERIFY(!edits.byId("edit-1"));
        QCOMPARE(f.firstText(), QStringLiteral("Текст c1"));
        QVERIFY(!f.editor().findAnchor("edit:edit-1"));

        propose("edit-2");
        emit f.screen->pageEditor()->editTapped("edit-2", somewhere);
        f.click("edit-card-accept");
        QTRY_COMPARE(f.firstText(), QStringLiteral("Слово c1"));
        QVERIFY(!edits.byId("edit-2"));

        QVERIFY(f.editor().addAnchorAtQuote("edit:gone", "Слово"));
        resultOf(f.screen->state().bookSession()->openChapter("c2"));
        resultOf(f.screen->state().bookSession()->openChapter("c1"));
        QTRY_VERIFY(f.screen->state().bookSession()->documentController());
        QTRY_VERIFY(!f.editor().findAnchor("edit:gone"));
        QCOMPARE(f.firstText(), QStringLiteral("Слово c1"));
    }
};

MORVANE_TEST(TestWorkspaceScreenHistory)

#include "tst_workspace_screen_history.moc"
