// A book opened while a working folder of an earlier session, kept after its last save failed,
// holds newer text: the author is asked, the text comes back into the book after a safety
// snapshot or is let go, and until the answer the save indicator does not say all is saved. The
// folder belongs to the book whose id its manifest records, wherever the book's file lies.
#include "app/morvane_book_sections.h"
#include "core/model/document_json_codec.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "scripted_repository.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

using Chapters = QList<std::pair<QString, QString>>;

const Chapters kKeptChapters = { { "c1", "Текст из оставленной папки" }, { "c2", "Текст c2" },
    { "c3", "Глава, которой не было" } };

struct KeptTextFixture
{
    KeptTextFixture()
        : scripted(book.repository())
    {
        // Saved since the last snapshot: only a safety snapshot keeps it in the history.
        resultOf(book.repository().save(
            book.session(), test::oneParagraphChapter("c2", "Глава c2", "Правка после снимка")));
    }
    ~KeptTextFixture()
    {
        screen.reset();
        for (const QString &folder : std::as_const(keptFolders))
            ProjectWorkspace::removeFolder(folder);
    }

    // The folder of a session whose packing failed `age` seconds ago: its chapters, the manifest
    // of the book `projectId` (this book's when none is given), the mark naming `markedFile`.
    QString keep(const Chapters &chapters, const QString &markedFile,
        std::optional<QString> projectId = std::nullopt, int age = 0)
    {
        const QString kept = ProjectWorkspace::createOpenFolder();
        keptFolders.append(kept);
        const ProjectWorkspace folder(kept);
        QStringList order;
        for (const auto &[id, text] : chapters) {
            folder.writeJson(ProjectWorkspace::documentPath(id),
                DocumentJsonCodec::encode(
                    test::oneParagraphChapter(id, QStringLiteral("Глава ") + id, text)));
            order.append(id);
        }
        folder.writeOrder(order);
        const QString id = projectId.value_or(book.session().projectId());
        folder.writeJson("manifest.json", Json { { "projectId", id.toStdString() } });
        WorkingFolderMarks::setUnsaved(kept, true, markedFile);
        QFile mark(kept + ".unsaved");
        mark.open(QIODevice::ReadWrite);
        mark.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime);
        return kept;
    }
    QString bookFile() const { return book.session().filePath(); }

    WorkspaceScreen &open()
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &scripted;
        inputs.sections = morvaneBookSections();
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        QObject::connect(&screen->state(), &WorkspaceScreenState::saveStateChanged,
            [this](SaveStatus status, const std::optional<UtcTime> &) { shownStatus = status; });
        screen->resize(1400, 860);
        screen->show();
        return *screen;
    }
    QPushButton *button(const QString &nameOrText) const
    {
        for (QPushButton *button : screen->window()->findChildren<QPushButton *>()) {
            if (button->isVisible()
                && (button->objectName() == nameOrText || button->text() == nameOrText))
                return button;
        }
        return nullptr;
    }
    QWidget *sheet() const
    {
        auto *shown = screen->window()->findChild<QWidget *>(QStringLiteral("kept-text-sheet"));
        return shown && shown->isVisible() ? shown : nullptr;
    }
    // The kept folder the sheet on screen offers.
    QString offeredFolder() const
    {
        QWidget *shown = sheet();
        auto *where
            = shown ? shown->findChild<QLabel *>(QStringLiteral("kept-text-folder")) : nullptr;
        return where ? QDir::fromNativeSeparators(where->text()) : QString();
    }
    // Answers the sheet on screen and waits until it is gone (the next one may follow it).
    void answer(const QString &nameOrText)
    {
        const QPointer<QWidget> answered = sheet();
        QPushButton *choice = button(nameOrText);
        QVERIFY(answered && choice);
        choice->click();
        QTRY_VERIFY(!answered || !answered->isVisible());
    }
    // The text of a label of the sheet on screen.
    QString sheetText(const QString &key) const
    {
        QWidget *shown = sheet();
        auto *label = shown ? shown->findChild<QLabel *>(key) : nullptr;
        return label ? label->text() : QString();
    }
    // The text of a label on the veil over the text.
    QString busyText(const QString &key) const
    {
        auto *label = screen->findChild<QLabel *>(key);
        return label && label->isVisible() ? label->text() : QString();
    }
    void press(Qt::Key key) const
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(screen->pageEditor(), &press);
    }
    MorvaneEditorController &editor() const { return *screen->state().bookSession()->documentController(); }
    QString openChapterText() const { return editor().blocks().constFirst().text(); }
    // Types Cyrillic text at the start of the open chapter as the keyboard sends it.
    void typeAtStart(const QString &text)
    {
        editor().selectTextRange(editor().blocks().constFirst().id(), 0, 0);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(screen->pageEditor(), &press);
        }
    }

    test::ProjectBookFixture book { 2 };
    test::ScriptedRepository scripted;
    QStringList keptFolders;
    std::unique_ptr<WorkspaceScreen> screen;
    std::optional<SaveStatus> shownStatus;
};

} // namespace

class TestWorkspaceScreenKeptText : public QObject
{
    Q_OBJECT

private slots:
    void theAuthorIsAskedAboutTheKeptText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QStringList>("chaptersAfter");
        QTest::addColumn<bool>("folderStays");
        QTest::newRow("take it back")
            << "take-back-kept-text"
            << "Текст из оставленной папки" << QStringList { "c1", "c2", "c3" } << false;
        QTest::newRow("let it go") << "discard-kept-text"
                                   << "Текст c1" << QStringList { "c1", "c2" } << false;
        QTest::newRow("later") << "Позже"
                               << "Текст c1" << QStringList { "c1", "c2" } << true;
    }
    void theAuthorIsAskedAboutTheKeptText()
    {
        QFETCH(QString, answer);
        QFETCH(QString, textAfter);
        QFETCH(QStringList, chaptersAfter);
        QFETCH(bool, folderStays);
        KeptTextFixture f;
        const QString kept = f.keep(kKeptChapters, f.bookFile());
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(f.sheet());
        QCOMPARE(screen.state().keptText().size(), 1);
        QCOMPARE(screen.state().keptText().constFirst().folder, QDir::cleanPath(kept));
        // The book on screen is the older text: it is not all saved.
        QTRY_COMPARE(f.shownStatus, std::optional(SaveStatus::pending));
        QCOMPARE(f.openChapterText(), QStringLiteral("Текст c1"));

        f.answer(answer);
        QTRY_COMPARE(QFileInfo::exists(kept), folderStays);
        QTRY_COMPARE(f.openChapterText(), textAfter);
        QCOMPARE(f.book.storedOrder(), chaptersAfter);
        // The take-back's own save reports after the folder is gone: wait for its word.
        QTRY_COMPARE(
            f.shownStatus, std::optional(folderStays ? SaveStatus::pending : SaveStatus::saved));
        QCOMPARE(WorkingFolderMarks::isUnsaved(kept), folderStays);
        if (answer == QLatin1String("take-back-kept-text")) {
            // What the book held before stays in the history.
            const QList<ProjectHistoryEntry> history
                = resultOf(f.book.repository().readHistory(f.book.session()));
            QCOMPARE(history.constFirst().description(),
                QStringLiteral("перед возвращением текста из оставленной рабочей папки"));
            const auto before = resultOf(f.book.repository().readChapterAt(
                f.book.session(), history.constFirst().id(), "c2"));
            QCOMPARE(before->blocks().constFirst().text(), QStringLiteral("Правка после снимка"));
            QCOMPARE(f.book.storedChapter("c3").blocks().constFirst().text(),
                QStringLiteral("Глава, которой не было"));
        }
    }

    // The text goes to the book it was typed in, whatever path its file has now, and never to
    // another book saved at the path the folder failed to reach.
    void theKeptTextGoesToItsOwnBook_data()
    {
        QTest::addColumn<bool>("markNamesThisFile");
        QTest::addColumn<bool>("sameBook");
        QTest::newRow("the book, moved since") << false << true;
        QTest::newRow("another book at the old path") << true << false;
        QTest::newRow("another book elsewhere") << false << false;
    }
    void theKeptTextGoesToItsOwnBook()
    {
        QFETCH(bool, markNamesThisFile);
        QFETCH(bool, sameBook);
        KeptTextFixture f;
        const QString markedFile = markNamesThisFile
            ? f.bookFile()
            : QDir(QDir::tempPath()).filePath(QStringLiteral("прежнее место/Книга.mrv"));
        const QString kept = f.keep(kKeptChapters, markedFile,
            sameBook ? std::nullopt : std::optional<QString>(QStringLiteral("книга-другая")));
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(screen.state().isKeptTextKnown());
        QTRY_VERIFY(screen.isRevealed());
        QCOMPARE(screen.state().keptText().size(), sameBook ? 1 : 0);
        // The offer comes a turn after the book is shown, later on a busy machine.
        if (sameBook)
            QTRY_VERIFY(f.sheet());
        else
            QVERIFY(!f.sheet());
        if (!sameBook) {
            QTRY_COMPARE(f.shownStatus, std::optional(SaveStatus::saved));
            // Another book's text is neither offered nor lost.
            QVERIFY(WorkingFolderMarks::isUnsaved(kept));
            return;
        }
        QCOMPARE(f.offeredFolder(), QDir::cleanPath(kept));
        f.answer("take-back-kept-text");
        QTRY_COMPARE(QFileInfo::exists(kept), false);
        QCOMPARE(f.openChapterText(), QStringLiteral("Текст из оставленной папки"));
        QCOMPARE(f.book.storedOrder(), (QStringList { "c1", "c2", "c3" }));
    }

    // Each of two folders kept for one book is offered, the newer first, saying that another
    // waits; the older one is then offered as older than the one just taken back or deleted,
    // never in the same words as if it were the newest. Letting one go or putting it off never
    // touches the other.
    void twoKeptFoldersOfOneBook_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("said");
        QTest::newRow("the newer taken back") << "take-back-kept-text"
                                              << "Текст младшей папки"
                                              << "который вы только что вернули в книгу";
        QTest::newRow("the newer deleted") << "discard-kept-text"
                                           << "Текст c1"
                                           << "который вы только что удалили";
    }
    void twoKeptFoldersOfOneBook()
    {
        QFETCH(QString, answer);
        QFETCH(QString, textAfter);
        QFETCH(QString, said);
        KeptTextFixture f;
        const QString older
            = f.keep({ { "c1", "Текст старшей папки" } }, f.bookFile(), std::nullopt, 3600);
        const QString newer = f.keep({ { "c1", "Текст младшей папки" }, { "c2", "Текст c2" } },
            f.bookFile(), std::nullopt, 60);
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(f.sheet());
        QCOMPARE(screen.state().keptText().size(), 2);
        QCOMPARE(f.offeredFolder(), QDir::cleanPath(newer));
        QCOMPARE(f.sheetText("morvane-sheet-title"), QStringLiteral("Найден несохранённый текст"));
        QVERIFY(
            f.sheetText("kept-text-explanation")
                .contains(QStringLiteral("Оставленных текстов у книги: 2. Этот — самый новый")));
        const QString firstWords = f.sheetText("morvane-sheet-description");

        f.answer(answer);
        QTRY_COMPARE(f.offeredFolder(), QDir::cleanPath(older));
        QVERIFY(!QFileInfo::exists(newer));
        QCOMPARE(f.openChapterText(), textAfter);
        QCOMPARE(f.shownStatus, std::optional(SaveStatus::pending));
        QCOMPARE(f.sheetText("morvane-sheet-title"),
            QStringLiteral("Найден более старый несохранённый текст"));
        const QString olderWords = f.sheetText("morvane-sheet-description");
        QVERIFY(olderWords != firstWords);
        QVERIFY2(olderWords.contains(said), qPrintable(olderWords));
        QVERIFY(!f.sheetText("kept-text-explanation").contains(QStringLiteral("самый новый")));

        f.answer("Позже");
        QVERIFY(WorkingFolderMarks::isUnsaved(older));
        QCOMPARE(f.book.storedChapter("c1").blocks().constFirst().text(), textAfter);
    }

    // Keys typed while the text is being taken back go into none of the texts while it runs: the
    // text is veiled and says what is being done, and what was typed waits on the veil, letters,
    // a Backspace and all, and goes into the text taken back once it is open. The book then holds
    // the kept text as it was, and what was typed before the answer is in the safety snapshot.
    void typingDuringTheTakeBackWaitsAndLandsAfter()
    {
        KeptTextFixture f;
        const QString kept = f.keep(kKeptChapters, f.bookFile());
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(f.sheet());
        f.typeAtStart(QStringLiteral("До ответа. "));
        QCOMPARE(f.openChapterText(), QStringLiteral("До ответа. Текст c1"));
        QVERIFY(!screen.isBookBusyShown());

        f.scripted.hold("takeBackKeptText");
        f.answer("take-back-kept-text");
        QTRY_COMPARE(f.scripted.count("takeBackKeptText"), 1);
        QVERIFY(screen.state().bookSession()->isBusy());
        QVERIFY(screen.isBookBusyShown());
        QCOMPARE(f.busyText("book-busy-heading"), QStringLiteral("Возвращаем оставленный текст"));
        screen.pageEditor()->setFocus();
        f.typeAtStart(QStringLiteral("Во времЯ"));
        f.press(Qt::Key_Backspace);
        f.typeAtStart(QStringLiteral("я. "));
        QCOMPARE(f.openChapterText(), QStringLiteral("До ответа. Текст c1"));
        QCOMPARE(f.busyText("book-busy-typed"), QStringLiteral("Набрано: «Во время. »"));
        f.scripted.release("takeBackKeptText");

        QTRY_COMPARE(QFileInfo::exists(kept), false);
        QTRY_VERIFY(!screen.state().bookSession()->isBusy());
        QVERIFY(!screen.isBookBusyShown());
        QTRY_COMPARE(f.openChapterText(), QStringLiteral("Во время. Текст из оставленной папки"));
        QCOMPARE(f.book.storedChapter("c1").blocks().constFirst().text(),
            QStringLiteral("Текст из оставленной папки"));
        const QList<ProjectHistoryEntry> history
            = resultOf(f.book.repository().readHistory(f.book.session()));
        const auto before = resultOf(
            f.book.repository().readChapterAt(f.book.session(), history.constFirst().id(), "c1"));
        QCOMPARE(before->blocks().constFirst().text(), QStringLiteral("До ответа. Текст c1"));

        // Once it is done the editor takes keys itself again.
        f.typeAtStart(QStringLiteral("После. "));
        QCOMPARE(
            f.openChapterText(), QStringLiteral("После. Во время. Текст из оставленной папки"));
    }

    // A take-back that cannot save what the editor holds first replaces nothing and keeps the
    // folder for another try.
    void aTakeBackThatCannotSaveFirstKeepsBoth()
    {
        KeptTextFixture f;
        const QString kept = f.keep(kKeptChapters, f.bookFile());
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY(f.sheet());
        f.typeAtStart(QStringLiteral("Своё. "));
        f.scripted.failNext("save", QStringLiteral("Диск переполнен."));
        f.answer("take-back-kept-text");
        QTRY_VERIFY(screen.state().bookSession()->lastError().has_value());
        QTRY_VERIFY(!screen.state().bookSession()->isBusy());
        QCOMPARE(f.scripted.count("takeBackKeptText"), 0);
        QCOMPARE(f.openChapterText(), QStringLiteral("Своё. Текст c1"));
        QVERIFY(WorkingFolderMarks::isUnsaved(kept));
        QCOMPARE(screen.state().keptText().size(), 1);
    }
};

MORVANE_TEST(TestWorkspaceScreenKeptText)
#include "tst_workspace_screen_kept_text.moc"
