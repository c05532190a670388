// An open book as the author uses it: making chapters and pages from the structure with a click
// and writing straight away, and the panels coming back as they were left.
#include "app/morvane_book_sections.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/application/project_autosave.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/presentation/search_section.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/presentation/statistics_section.h"
#include "features/word/application/word_document_codec.h"
#include "features/word/application/word_file_gateway.h"
#include "features/word/application/word_import_export_service.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "features/word/infrastructure/docx_zip.h"
#include "features/word/presentation/native_word_file_gateway.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "features/workspace/presentation/navigation_list_view.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "structure_clicks.h"
#include "support/book_section_of.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

// A Word file picked in the dialog, read as one paragraph under its name.
class PickedWordFile : public WordFileGateway, public WordDocumentCodec
{
public:
    bool saveWordFile(const QByteArray &, const QString &) override { return false; }
    std::optional<WordInputFile> pickWordFile() override
    {
        return WordInputFile { QStringLiteral("Письма.docx"),
            [](const std::atomic_bool *, WordImportProgress *) {
                return QByteArrayLiteral("docx");
            } };
    }
    QByteArray encode(const QList<MorvaneDocument> &, const QString &) const override { return {}; }
    MorvaneDocument decode(const QByteArray &, const QString &id, const QString &title,
        const std::atomic_bool *, WordImportProgress *) const override
    {
        return test::oneParagraphChapter(id, title, QStringLiteral("Первое письмо"));
    }
};

// How a held reading ended, told by the worker that read and asked for on the window thread.
class ReadingEnding
{
public:
    void set(const QString &ending)
    {
        const std::lock_guard lock(m_lock);
        m_ending = ending;
    }
    QString get() const
    {
        const std::lock_guard lock(m_lock);
        return m_ending;
    }

private:
    mutable std::mutex m_lock;
    QString m_ending;
};

// Where a held import waits for the test: reading the picked file from the disk, or decoding it.
enum class HeldStep { reading, decoding };

// A Word file picked in the dialog, read from a file of its own and decoded by the program's own
// codec, held at `step` until the test lets it go on; how the reading ended is told to `ending`
// ("read", "left" or "refused").
class HeldWordFile : public WordFileGateway, public WordDocumentCodec
{
public:
    HeldWordFile(QByteArray bytes, std::shared_ptr<QSemaphore> go,
        std::shared_ptr<ReadingEnding> ending = std::make_shared<ReadingEnding>(),
        HeldStep step = HeldStep::decoding)
        : m_path(m_folder.filePath(QStringLiteral("Рукопись.docx")))
        , m_go(std::move(go))
        , m_ending(std::move(ending))
        , m_step(step)
    {
        [[maybe_unused]] const bool written = test::writeFileBytes(m_path, bytes);
    }
    bool saveWordFile(const QByteArray &, const QString &) override { return false; }
    std::optional<WordInputFile> pickWordFile() override
    {
        return WordInputFile { m_path,
            [path = m_path, go = m_go, ending = m_ending, step = m_step](
                const std::atomic_bool *stop, WordImportProgress *progress) {
                if (step == HeldStep::reading)
                    go->acquire();
                try {
                    return NativeWordFileGateway::readWordFile(path, stop, progress);
                } catch (const WordImportCanceledException &) {
                    ending->set(QStringLiteral("left"));
                    throw;
                }
            } };
    }
    QByteArray encode(const QList<MorvaneDocument> &, const QString &) const override { return {}; }
    MorvaneDocument decode(const QByteArray &bytes, const QString &id, const QString &title,
        const std::atomic_bool *stop, WordImportProgress *progress) const override
    {
        if (m_step == HeldStep::decoding)
            m_go->acquire();
        try {
            MorvaneDocument chapter
                = DocxWordDocumentCodec().decode(bytes, id, title, stop, progress);
            m_ending->set(QStringLiteral("read"));
            return chapter;
        } catch (const WordImportCanceledException &) {
            m_ending->set(QStringLiteral("left"));
            throw;
        } catch (const WordFormatException &) {
            m_ending->set(QStringLiteral("refused"));
            throw;
        }
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
    std::shared_ptr<QSemaphore> m_go;
    std::shared_ptr<ReadingEnding> m_ending;
    HeldStep m_step;
};

// A Word file whose reading and decoding go forward a step each time the test lets them: a
// file of 100 bytes read in two halves, then parts of 40 bytes in the archive read in two.
class SteppedWordFile : public WordFileGateway, public WordDocumentCodec
{
public:
    // `seen` receives the import's progress as its decoding begins.
    explicit SteppedWordFile(std::shared_ptr<QSemaphore> go,
        std::shared_ptr<std::atomic<WordImportProgress *>> seen = {})
        : m_go(std::move(go))
        , m_seen(std::move(seen))
    { }
    bool saveWordFile(const QByteArray &, const QString &) override { return false; }
    std::optional<WordInputFile> pickWordFile() override
    {
        return WordInputFile { QStringLiteral("Письма.docx"),
            [go = m_go](const std::atomic_bool *, WordImportProgress *progress) {
                progress->fileSized(100);
                for (int half = 0; half < 2; ++half) {
                    go->acquire();
                    progress->fileRead(50);
                }
                return QByteArrayLiteral("docx");
            } };
    }
    QByteArray encode(const QList<MorvaneDocument> &, const QString &) const override { return {}; }
    MorvaneDocument decode(const QByteArray &, const QString &id, const QString &title,
        const std::atomic_bool *, WordImportProgress *progress) const override
    {
        if (m_seen)
            m_seen->store(progress);
        m_go->acquire();
        progress->partsSized(40);
        for (int half = 0; half < 2; ++half) {
            m_go->acquire();
            progress->partsRead(20);
        }
        m_go->acquire();
        return test::oneParagraphChapter(id, title, QStringLiteral("Первое письмо"));
    }

private:
    std::shared_ptr<QSemaphore> m_go;
    std::shared_ptr<std::atomic<WordImportProgress *>> m_seen;
};

struct InUseFixture
{
    // `prepare` works on the book's folder before the screen opens it.
    explicit InUseFixture(std::optional<WorkspacePanelState> panels = std::nullopt,
        std::unique_ptr<WordDocumentCodec> codec = {},
        std::unique_ptr<WordFileGateway> gateway = {}, int chapterCount = 2,
        std::function<void(const test::ProjectBookFixture &)> prepare = {})
        : book(chapterCount)
        , word(codec ? std::move(codec) : std::make_unique<PickedWordFile>(),
              gateway ? std::move(gateway) : std::make_unique<PickedWordFile>())
    {
        if (prepare)
            prepare(book);
        if (panels) {
            const QString file = book.session().workspacePath() + QStringLiteral("/ui/panel.json");
            [[maybe_unused]] const bool written
                = test::writeFileBytes(file, WorkspacePanelStore::write(*panels));
        }
        open();
    }

    // The book's screen, made anew: the book reopened as the author left it.
    void open()
    {
        screen.reset();
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.sections = morvaneBookSections();
        inputs.leave = [](const QString &) {};
        inputs.autosaveDebounce = 60000ms;
        inputs.word = &word;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1400, 860);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        (void)morvane::test::waitUntil([this] { return screen->isRevealed(); });
    }

    BookSession &session() const { return *screen->state().bookSession(); }
    bool shows(const QString &notice) const
    {
        for (QLabel *label : screen->window()->findChildren<QLabel *>("morvane-toast")) {
            if (label->text() == notice)
                return true;
        }
        return false;
    }
    // The notice of a Word file being read, at whatever share of it.
    bool showsWordBeingRead() const
    {
        const QString reading = workspace_messages::readingWord(0).chopped(3);
        for (QLabel *label : screen->window()->findChildren<QLabel *>("morvane-toast")) {
            if (label->text().startsWith(reading))
                return true;
        }
        return false;
    }
    qsizetype chapters() const { return session().outline().chapters().size(); }
    MorvaneEditorController &editor() const { return *session().documentController(); }
    QPushButton *button(const QString &name) const
    {
        for (QPushButton *button : screen->findChildren<QPushButton *>(name)) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }
    // A click on a part of the structure list's rows ("create-page", "page-menu-2", ...); false
    // when the list shows no such part.
    bool clickInNavigation(const QString &key) const
    {
        return test::clickInStructure(*screen, key);
    }
    // As a keyboard sends it: the space, then the letters as text.
    void type(const QString &text) const
    {
        for (const QChar c : text) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused)
                return;
            if (c == u' ') {
                QTest::keyClick(focused, Qt::Key_Space, Qt::NoModifier);
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focused, &press);
        }
    }

    // The left rail's button of the structure (the rail makes its buttons anew as it changes).
    QAbstractButton *structureButton() const
    {
        return screen->findChild<QAbstractButton *>(QStringLiteral("panel-icon-structure"));
    }
    // Opens the menu of a row of the structure (its button shows while the pointer is over the
    // row) and chooses the item.
    bool chooseInRowMenu(const QString &row, const QString &menu, const QString &item) const
    {
        return test::chooseInRowMenu(*screen, row, menu, item);
    }

    test::ProjectBookFixture book;
    WordImportExportService word;
    std::unique_ptr<WorkspaceScreen> screen;
};

// Frame by frame of a window, once watched: whether the editor and the structure's list
// painted, and how many rows the list had when the frame went out.
class FramePaints : public QObject
{
public:
    struct Frame
    {
        bool editor = false;
        bool list = false;
        int rows = 0;
    };
    FramePaints(QWidget *window, QWidget *editor, QAbstractItemView *list)
        : m_window(window)
        , m_editor(editor)
        , m_list(list->viewport())
        , m_model(list->model())
    {
        qApp->installEventFilter(this);
    }
    ~FramePaints() override { qApp->removeEventFilter(this); }
    bool watching = false;
    QList<Frame> drawn;
    // The frames from the key that made a page more on.
    QList<Frame> pageMore;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && receiver == m_window && !m_inFrame) {
            m_inFrame = true;
            m_frame = Frame();
            QCoreApplication::sendEvent(receiver, event);
            m_inFrame = false;
            m_frame.rows = m_model->rowCount();
            if (watching || !drawn.isEmpty())
                drawn.append(m_frame);
            return true;
        }
        if (event->type() == QEvent::Paint && m_inFrame) {
            m_frame.editor = m_frame.editor || receiver == m_editor;
            m_frame.list = m_frame.list || receiver == m_list;
        }
        return false;
    }

private:
    QWidget *m_window;
    QWidget *m_editor;
    QWidget *m_list;
    QAbstractItemModel *m_model;
    bool m_inFrame = false;
    Frame m_frame;
};

} // namespace

class TestWorkspaceScreenInUse : public QObject
{
    Q_OBJECT

private slots:
    // The structure's header counts the words of the chapter on screen: right after a switch it
    // is that chapter's count, never the one left nor a figure still on its way, and it follows
    // what is typed.
    void theHeaderCountsTheOpenChapterFromTheSwitchOn()
    {
        const int words[] = { 248, 3700, 10, 1 };
        InUseFixture f(std::nullopt, {}, {}, 4, [&words](const test::ProjectBookFixture &book) {
            for (int i = 1; i <= 4; ++i) {
                const QString id = QStringLiteral("c%1").arg(i);
                test::resultOf(book.repository().save(book.session(),
                    test::oneParagraphChapter(id, QStringLiteral("Глава ") + id,
                        QStringLiteral("слово ").repeated(words[i - 1]).trimmed())));
            }
        });
        const auto header = [&f] {
            return f.screen->findChild<QWidget *>(QStringLiteral("manuscript-metrics"))
                ->findChildren<QLabel *>()
                .constFirst()
                ->text();
        };
        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c2")));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c2"));
        QCOMPARE(header(), QStringLiteral("3.7 тыс. слов"));
        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c1")));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c1"));
        QCOMPARE(header(), QStringLiteral("248 слов"));
        f.type(QStringLiteral("Ночь "));
        QTRY_COMPARE(f.editor().blocks().constFirst().text().left(5), QStringLiteral("Ночь "));
        QTRY_COMPARE(header(), QStringLiteral("249 слов"));
        // Once the chapter is marked as changed, a word more changes nothing else in the rows.
        f.type(QStringLiteral("тишь "));
        QTRY_COMPARE(header(), QStringLiteral("250 слов"));
    }

    void theSaveKeyInTheTextTellsAFailedSave()
    {
        InUseFixture f;
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
        const MorvaneBlock block = f.editor().blocks().constLast();
        QVERIFY(f.editor().replaceTextRange(block.id(), 0, int(block.length()), "Слово"));
        // A folder where the project file was: no file can take its place.
        const QString file = f.book.session().filePath();
        QVERIFY(QFile::remove(file) && QDir().mkdir(file));

        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, "s");
        QApplication::sendEvent(QApplication::focusWidget(), &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, "s");
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        const auto told = [&f] {
            for (QLabel *label : f.screen->window()->findChildren<QLabel *>("morvane-toast")) {
                if (label->text().startsWith(QStringLiteral("Не удалось сохранить файл «Книга.mrv»")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(told());
    }

    // The button that made the chapter or page must not keep the keyboard: a space typed there
    // would press it again and make another one.
    void writingFollowsANewChapter()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        QPushButton *create = f.button(QStringLiteral("create-chapter"));
        QVERIFY(create);
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_COMPARE(f.chapters(), 3);
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());

        f.type(QStringLiteral("Ночь пришла"));
        QCOMPARE(f.chapters(), 3);
        QCOMPARE(f.editor().blocks().constLast().text(), QStringLiteral("Ночь пришла"));

        // Its pages are known, so a page can be added to it.
        const qsizetype blocks = f.editor().blockCount();
        QVERIFY(f.clickInNavigation(QStringLiteral("create-page")));
        QCOMPARE(f.editor().blockCount(), blocks + 1);
        QTRY_COMPARE(f.screen->state().pagination().pageStructure().size(), 2);
    }

    // The file dialog took the keyboard, and the chapter that had it is no longer open.
    void writingFollowsAnImportedChapter()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
        f.screen->setFocus();
        QVERIFY(test::settle(f.screen->importWord()));
        QCOMPARE(f.chapters(), 3);
        QCOMPARE(f.session().openChapterId(), f.session().outline().chapters().constLast().id());
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());

        f.type(QStringLiteral("Ответ. "));
        QCOMPARE(f.editor().blocks().constLast().text(), QStringLiteral("Ответ. Первое письмо"));
    }

    // While a picked file is read the author is told so; a file that unfolds into more than a
    // chapter holds is refused with the reason, and neither the book nor its file changes.
    void aWordFileTooLargeForAChapterChangesNothing()
    {
        const QByteArray file = DocxZip::build({ { QStringLiteral("word/document.xml"),
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
            "main\"><w:body>"
                + QByteArray("<w:p/>").repeated(DocxPackageReader::kMaxBlocks + 1)
                + "</w:body></w:document>" } });
        QVERIFY(file.size() < 4096);
        const auto go = std::make_shared<QSemaphore>();
        const auto letGo = qScopeGuard([go] { go->release(); });
        InUseFixture f(std::nullopt, std::make_unique<HeldWordFile>(file, go),
            std::make_unique<HeldWordFile>(file, go));
        QVERIFY(f.screen->isRevealed());
        const QString projectFile = f.book.session().filePath();
        const QByteArray saved = test::readFileBytes(projectFile);

        const QFuture<void> importing = f.screen->importWord();
        QTRY_VERIFY(f.showsWordBeingRead());
        go->release();
        QVERIFY(test::settle(importing));
        QTRY_VERIFY(
            f.shows(QStringLiteral("Не удалось импортировать Word: в документе больше "
                                   "100\u00A0000 абзацев и строк таблиц, а столько не вмещает "
                                   "одна глава.")));
        QCOMPARE(f.chapters(), 2);
        QCOMPARE(test::readFileBytes(projectFile), saved);
    }

    // As a Word file is read and decoded, the notice says how far in percent, and the figure
    // rises with the reading: the file's bytes, then the archive's parts, once known, at nine
    // times a byte.
    void aWordImportShowsHowFarItHasRead()
    {
        const auto go = std::make_shared<QSemaphore>();
        const auto letGo = qScopeGuard([go] { go->release(100); });
        InUseFixture f(std::nullopt, std::make_unique<SteppedWordFile>(go),
            std::make_unique<SteppedWordFile>(go));
        QVERIFY(f.screen->isRevealed());

        const QFuture<void> importing = f.screen->importWord();
        for (const int percent : { 0, 5, 10, 21, 60, 99 }) {
            QTRY_VERIFY2(f.shows(workspace_messages::readingWord(percent)),
                qPrintable(QString::number(percent)));
            go->release();
        }
        QVERIFY(test::settle(importing));
        QTRY_VERIFY(f.shows(QStringLiteral("Глава «Письма» импортирована.")));
        QCOMPARE(f.chapters(), 3);
    }

    // Once read, the chapter is added to the book: the notice says how far, and the figure rises
    // as the chapter's file is written and then as the book's file takes it.
    void aWordImportShowsHowFarItsChapterIsAdded()
    {
        const auto go = std::make_shared<QSemaphore>();
        const auto letGo = qScopeGuard([go] { go->release(100); });
        const auto seen = std::make_shared<std::atomic<WordImportProgress *>>(nullptr);
        InUseFixture f(std::nullopt, std::make_unique<SteppedWordFile>(go, seen),
            std::make_unique<SteppedWordFile>(go));
        QVERIFY(f.screen->isRevealed());
        ProjectWriteQueue &writes = ProjectWriteQueue::of(f.book.session().workspacePath());
        QVERIFY(test::settle(writes.whenSettled()));

        const QFuture<void> importing = f.screen->importWord();
        for (int step = 0; step < 5; ++step)
            go->release();
        QTRY_VERIFY(f.shows(workspace_messages::readingWord(99)));
        // The book's files wait: nothing of the chapter is in them yet.
        writes.hold();
        const auto writesGo = qScopeGuard([&writes] { writes.release(); });
        go->release();
        QTRY_VERIFY(f.shows(workspace_messages::addingImportedChapter(0)));
        // Its file is written, and the packing of the book's file waits behind it.
        writes.release();
        writes.hold();
        QTRY_VERIFY(f.shows(workspace_messages::addingImportedChapter(50)));
        QTRY_VERIFY(writes.holdsBack());
        // The packing runs in a worker of its own: its share is counted as the chapter goes into
        // the book's file, not once the window hears that it has ended, so the figure reaches
        // the end of the packing with the window thread kept from turning.
        const WorkProgress &adding = seen->load()->adding();
        writes.release();
        for (QDeadlineTimer packing(30s); adding.percent() < 99 && !packing.hasExpired();)
            QThread::yieldCurrentThread();
        QCOMPARE(adding.percent(), 99);
        QVERIFY(test::settle(importing));
        QTRY_VERIFY(f.shows(QStringLiteral("Глава «Письма» импортирована.")));
        QCOMPARE(f.chapters(), 3);
    }

    // A Word file still being read from the disk or decoded when the book closes (as quitting
    // closes it), or when its screen goes, is left: the window turns while the file is read, the
    // reading stops at its next piece or element, the notice goes without a word of failure, and
    // neither the book nor its file changes.
    void aWordImportIsLeftAsTheBookCloses_data()
    {
        QTest::addColumn<bool>("screenGoes");
        QTest::addColumn<HeldStep>("step");
        QTest::newRow("the book closes as the file is read") << false << HeldStep::reading;
        QTest::newRow("the book closes as it is decoded") << false << HeldStep::decoding;
        QTest::newRow("the screen goes as the file is read") << true << HeldStep::reading;
        QTest::newRow("the screen goes as it is decoded") << true << HeldStep::decoding;
    }
    void aWordImportIsLeftAsTheBookCloses()
    {
        QFETCH(bool, screenGoes);
        QFETCH(HeldStep, step);
        // A chapter's worth of paragraphs: read whole, it would be imported.
        const QByteArray file = DocxZip::build({ { QStringLiteral("word/document.xml"),
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
            "main\"><w:body>"
                + QByteArray("<w:p><w:r><w:t>Строка письма.</w:t></w:r></w:p>").repeated(90'000)
                + "</w:body></w:document>" } });
        const auto go = std::make_shared<QSemaphore>();
        const auto letGo = qScopeGuard([go] { go->release(); });
        const auto ending = std::make_shared<ReadingEnding>();
        InUseFixture f(std::nullopt, std::make_unique<HeldWordFile>(file, go, ending, step),
            std::make_unique<HeldWordFile>(file, go, ending, step));
        QVERIFY(f.screen->isRevealed());
        const QString projectFile = f.book.session().filePath();
        const QByteArray saved = test::readFileBytes(projectFile);

        const QFuture<void> importing = f.screen->importWord();
        QTRY_VERIFY(f.showsWordBeingRead());
        if (screenGoes) {
            f.screen.reset();
        } else {
            QVERIFY(test::settle(f.screen->closeProject(QStringLiteral("/"))));
            QCOMPARE(f.chapters(), 2);
        }
        go->release();
        QTRY_COMPARE(ending->get(), QStringLiteral("left"));
        QVERIFY(test::settle(importing));
        if (!screenGoes) {
            QTRY_VERIFY(!f.showsWordBeingRead());
            for (QLabel *label : f.screen->window()->findChildren<QLabel *>("morvane-toast"))
                QVERIFY2(!label->text().startsWith(QStringLiteral("Не удалось импортировать")),
                    qPrintable(label->text()));
            QCOMPARE(f.chapters(), 2);
        }
        QCOMPARE(test::readFileBytes(projectFile), saved);
    }

    void writingFollowsANewPage()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        const qsizetype blocks = f.editor().blockCount();
        QVERIFY(f.clickInNavigation(QStringLiteral("create-page")));
        QCOMPARE(f.editor().blockCount(), blocks + 1);
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());

        f.type(QStringLiteral("Утро"));
        QCOMPARE(f.editor().blockCount(), blocks + 1);
        const QString page = f.editor().selection()->extentBlockId();
        QCOMPARE(f.editor().blockAt(f.editor().indexOfBlock(page)).text(), QStringLiteral("Утро"));

        // Deleting it through its menu and the confirmation gives the keyboard back to the text,
        // not to whatever followed the row that went.
        QTRY_COMPARE(f.screen->state().pagination().pageStructure().size(), 2);
        f.screen->setFocus();
        // The row shows its menu button while the pointer is over it.
        NavigationListView *list = f.screen->navigation()->chapterList();
        QTest::mouseMove(list->viewport(), list->elementRect(QStringLiteral("page-tile-2")).center());
        // Clicked once: a condition QTRY_VERIFY waits on is asked again after it holds.
        QTRY_VERIFY(list->elementRect(QStringLiteral("page-menu-2")).isValid());
        QVERIFY(f.clickInNavigation(QStringLiteral("page-menu-2")));
        QWidget *remove = nullptr;
        QTRY_VERIFY((remove = f.screen->window()->findChild<QWidget *>(QStringLiteral("delete-page-2"))));
        QTest::mouseClick(remove, Qt::LeftButton);
        QPushButton *confirm = nullptr;
        QTRY_VERIFY((confirm = f.screen->window()->findChild<QPushButton *>(QStringLiteral("confirm-delete-page"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(f.editor().blockCount(), blocks);
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
    }

    // An Enter that makes a page more shows in a frame of its own: the structure's rows are not
    // made before it, nor painted in it; the new page's row comes in the frames after.
    void aPageMoreReachesTheStructureAfterTheKeysFrame()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        VirtualizedDocumentEditor *pages = f.screen->pageEditor();
        pages->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pages);
        const MorvaneBlock &last = f.editor().blockAt(f.editor().blockCount() - 1);
        f.editor().selectTextRange(last.id(), int(last.length()), int(last.length()));
        NavigationListView *list = f.screen->navigation()->chapterList();
        QTRY_VERIFY(list->isVisible());
        FramePaints frames(f.screen->window(), pages->viewport(), list);
        const int before = f.screen->state().pagination().openChapterPageCount();
        const int rows = list->model()->rowCount();
        const QString newRow = QStringLiteral("page-tile-%1").arg(before + 1);
        QVERIFY(!list->elementRect(newRow).isValid());
        int keyFrame = -1;
        for (int key = 0; key < 400 && keyFrame < 0; ++key) {
            QCOMPARE(list->model()->rowCount(), rows);
            frames.watching = true;
            const qsizetype shown = frames.drawn.size();
            QTest::keyClick(pages, Qt::Key_Return);
            QTRY_VERIFY(frames.drawn.size() > shown);
            frames.watching = false;
            if (f.screen->state().pagination().openChapterPageCount() > before)
                keyFrame = int(shown);
        }
        QVERIFY2(keyFrame >= 0, "no Enter made a page more");
        const FramePaints::Frame shown = frames.drawn.at(keyFrame);
        QVERIFY(shown.editor);
        QVERIFY(!shown.list);
        QCOMPARE(shown.rows, rows);
        QTRY_VERIFY(list->elementRect(newRow).isValid());
        QCOMPARE(list->model()->rowCount(), rows + 1);
    }

    // The letters typed right after a click on a chapter of the structure are the start of
    // the author's writing in it: they land in that chapter once it is open, none lost, also
    // when the structure lay over the text of a narrow window and went with the click.
    void writingFollowsAChapterChosenInTheStructure_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 900;
    }
    void writingFollowsAChapterChosenInTheStructure()
    {
        QFETCH(int, width);
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        f.screen->resize(width, 860);
        if (width < 1040) {
            QTest::mouseClick(f.structureButton(), Qt::LeftButton);
            QTRY_VERIFY(f.screen->navigation()->isVisible());
        }
        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c2")));
        f.type(QStringLiteral("Ночь "));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c2"));
        QTRY_COMPARE(f.editor().blocks().constFirst().text(), QStringLiteral("Ночь Текст c2"));
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
        f.type(QStringLiteral("и"));
        QCOMPARE(f.editor().blocks().constFirst().text(), QStringLiteral("Ночь иТекст c2"));
    }

    // Escape puts away the structure laid over the text of a narrow window, wherever the
    // keyboard is, and the author is back in the text.
    void escapeClosesTheStructureOverANarrowWindow()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        f.screen->resize(900, 860);
        QTest::mouseClick(f.structureButton(), Qt::LeftButton);
        QTRY_VERIFY(f.screen->navigation()->isVisible());
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("workspace-overlay")));
        f.screen->navigation()->chapterList()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.screen->navigation()->isVisible());
        QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("workspace-overlay")));
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());

        // Open again, and Escape from the rail's button that opened it.
        QTest::mouseClick(f.structureButton(), Qt::LeftButton);
        QTRY_VERIFY(f.screen->navigation()->isVisible());
        f.structureButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.structureButton(), Qt::Key_Escape);
        QTRY_VERIFY(!f.screen->navigation()->isVisible());
    }

    // The side panel laid over the text below the widest windows goes the same way.
    void escapeClosesTheSidePanelOverTheText()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        f.screen->resize(1100, 860);
        f.screen->togglePanelSection(QStringLiteral("statistics"));
        QTRY_VERIFY(f.screen->findChild<QWidget *>(QStringLiteral("workspace-overlay")));
        QTRY_COMPARE(f.screen->openSectionId(), std::optional(QStringLiteral("statistics")));
        f.structureButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.structureButton(), Qt::Key_Escape);
        QTRY_COMPARE(f.screen->openSectionId(), std::optional<QString>());
        QTRY_VERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("workspace-overlay")));
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
    }

    // A version fixed from the changes panel while the chapter has no caret: the keyboard comes
    // to the text, not to the next button in line, and the letters typed next are in the book.
    void writingGoesOnAfterAFixationWithoutACaret()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        // The caret the opening puts in the text is there; then it goes.
        QTRY_VERIFY(f.editor().selection().has_value());
        const MorvaneBlock block = f.editor().blocks().constFirst();
        QVERIFY(f.editor().replaceTextRange(block.id(), 0, 0, QStringLiteral("Утро. ")));
        f.editor().updateSelection(std::nullopt);
        QVERIFY(test::settle(f.screen->saveProject()));
        QTRY_COMPARE(f.screen->pageChanges().size(), 1);
        f.screen->toggleChanges();
        auto *panel = f.screen->findChild<WorkingChangesPanel *>();
        QVERIFY(panel && panel->isVisible());
        QTRY_COMPARE(panel->total(), 1);
        panel->commentField()->setFocus();
        panel->commentField()->setPlainText(QStringLiteral("Утро"));
        // In the window the rail's button comes next after the panel's, and took the keyboard
        // when the panel's went out of use.
        QWidget::setTabOrder(panel->fixateButton(), f.structureButton());
        QTest::mouseClick(panel->fixateButton(), Qt::LeftButton);
        QTRY_VERIFY(test::section<WorkingChangesSection>(f.screen->state())
                        ->changes()
                        ->changes()
                        .isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
        f.type(QStringLiteral("Ясное "));
        QCOMPARE(f.editor().blocks().constFirst().text(), QStringLiteral("Ясное Утро. Текст c1"));
    }

    // A chapter's history is that chapter's: one that is not open opens, and the history
    // section shows beside it.
    void aChaptersHistoryOpensTheChapter()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        QCOMPARE(f.session().openChapterId(), QStringLiteral("c1"));
        QVERIFY(f.chooseInRowMenu(QStringLiteral("chapter-tile-c2"),
            QStringLiteral("chapter-menu-c2"), QStringLiteral("history-chapter-c2")));
        QTRY_COMPARE(f.session().openChapterId(), QStringLiteral("c2"));
        QTRY_COMPARE(f.screen->openSectionId(), std::optional<QString>(QStringLiteral("history")));
        QCOMPARE(f.screen->state().pagination().expandedChapterId(),
            std::optional<QString>(QStringLiteral("c2")));
    }

    // A page's history and a version saved at a page choose that page in the structure.
    void aPagesHistoryChoosesThePage()
    {
        InUseFixture f;
        QVERIFY(f.screen->isRevealed());
        QVERIFY(f.clickInNavigation(QStringLiteral("create-page")));
        QTRY_COMPARE(f.screen->state().pagination().pageStructure().size(), 2);
        QVERIFY(f.clickInNavigation(QStringLiteral("page-tile-1")));
        QTRY_COMPARE(f.screen->state().pagination().selectedPage(), 1);
        QTRY_COMPARE(f.screen->navigation()->inputs().selectedPage, 1);

        QVERIFY(f.chooseInRowMenu(QStringLiteral("page-tile-2"), QStringLiteral("page-menu-2"),
            QStringLiteral("history-page-2")));
        QTRY_COMPARE(f.screen->openSectionId(), std::optional<QString>(QStringLiteral("history")));
        QCOMPARE(f.screen->state().pagination().selectedPage(), 2);
        QTRY_COMPARE(f.screen->navigation()->inputs().selectedPage, 2);
    }

    // The section the author left open is on screen when the book is, without waiting for some
    // later rebuild to bring it (and the keyboard with it) in the middle of the work.
    void theLeftOpenSectionIsThereAtOnce()
    {
        InUseFixture f(WorkspacePanelState(380, QStringLiteral("search"), std::nullopt, true));
        QVERIFY(f.screen->isRevealed());
        QTRY_COMPARE(f.screen->openSectionId(), std::optional<QString>(QStringLiteral("search")));
        auto *search = f.screen->findChild<QWidget *>(QStringLiteral("book-search-inspector"));
        QVERIFY(search);
        QVERIFY(search->isVisible());
    }

    // A section says whether its panel, left open, opens again with the book: the lists the
    // author works from do, the tasks and the statistics wait to be asked for.
    void aSectionLeftOpenComesBackWhenItSaysSo_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("opens");
        for (const char *section : { "search", "notes", "characters", "history" })
            QTest::newRow(section) << QString::fromLatin1(section) << true;
        for (const char *section : { "tasks", "statistics", "unknown" })
            QTest::newRow(section) << QString::fromLatin1(section) << false;
    }
    void aSectionLeftOpenComesBackWhenItSaysSo()
    {
        QFETCH(QString, section);
        QFETCH(bool, opens);
        InUseFixture f(WorkspacePanelState(380, section, std::nullopt, false));
        // The layout left is taken whole: the structure is closed as it was.
        QTRY_VERIFY(f.screen->navigation() && !f.screen->navigation()->isVisible());
        QCOMPARE(f.screen->openSectionId(), opens ? std::optional(section) : std::nullopt);
    }

    // A chapter that cannot be read, gone to in the structure, tapped on the canvas or scrolled
    // to, shows why on its page and takes no key: what is typed there lands in no chapter, not
    // in the one open behind it, and its file is left as it was. Back in the open chapter's text
    // (a click there, or the chapter chosen), the keys write again.
    void keysTypedOnAnUnreadableChapterLandNowhere_data()
    {
        QTest::addColumn<QString>("goneTo");
        QTest::newRow("chosen in the structure") << "structure";
        QTest::newRow("tapped on the canvas") << "tap";
    }
    void keysTypedOnAnUnreadableChapterLandNowhere()
    {
        QFETCH(QString, goneTo);
        // Cut past its title: the outline lists it, and its reading finds it damaged.
        QByteArray damaged;
        InUseFixture f(std::nullopt, {}, {}, 3, [&](const test::ProjectBookFixture &book) {
            const QString path = book.session().workspacePath() + QStringLiteral("/")
                + ProjectWorkspace::documentPath(QStringLiteral("c2"));
            const QByteArray whole = test::readFileBytes(path);
            damaged = whole.left(whole.indexOf("blocks") + 12);
            QVERIFY(test::writeFileBytes(path, damaged));
        });
        const QString c2File = f.book.session().workspacePath() + QStringLiteral("/")
            + ProjectWorkspace::documentPath(QStringLiteral("c2"));
        QTRY_VERIFY(f.session().outline().isUnreadable(QStringLiteral("c2")));
        VirtualizedDocumentEditor *editor = f.screen->pageEditor();
        QTRY_VERIFY(std::any_of(editor->settings().chaptersAfter.cbegin(),
            editor->settings().chaptersAfter.cend(), [](const BookCanvasChapter &chapter) {
                return chapter.chapterId == u"c2" && !chapter.unreadableReason.isEmpty();
            }));
        const QString text = f.editor().plainText();

        if (goneTo == u"structure") {
            QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c2")));
        } else {
            const int slot
                = editor->canvasSlots().slotsBefore() + editor->canvasSlots().openPageCount();
            const QString page = QStringLiteral("preview-page-%1").arg(slot);
            editor->scrollToPage(slot + 1);
            QTRY_VERIFY(editor->rectOf(page).has_value()
                && editor->viewport()->rect().contains(editor->rectOf(page)->center().toPoint()));
            QTest::mouseClick(
                editor->viewport(), Qt::LeftButton, {}, editor->rectOf(page)->center().toPoint());
        }
        QTRY_COMPARE(f.screen->state().pagination().unreadableChapterShown(),
            std::optional<QString>(QStringLiteral("c2")));
        QTRY_VERIFY(editor->isWritingHeld());
        QVERIFY(!editor->isCaretShown());
        const std::optional<MorvaneEditorSelection> caret = f.editor().selection();
        f.type(QStringLiteral("Тест"));
        for (const int key : { int(Qt::Key_Return), int(Qt::Key_Backspace) })
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Ж"));
        QApplication::sendEvent(editor, &letter);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("ё"));
        QApplication::sendEvent(editor, &composed);
        editor->undo();

        QCOMPARE(f.session().openChapterId(), QStringLiteral("c1"));
        QCOMPARE(f.editor().plainText(), text);
        // Not even the caret of the chapter open behind it moved to take them.
        QCOMPARE(f.editor().selection(), caret);
        QCOMPARE(f.session().autosave()->status(), SaveStatus::saved);
        QCOMPARE(test::readFileBytes(c2File), damaged);

        // Back in the open chapter, through a click into its text.
        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c1")));
        QTRY_VERIFY(!editor->isWritingHeld());
        QTRY_VERIFY(editor->rectOf(QStringLiteral("virtual-block-c1-b1")).has_value());
        f.screen->state().pagination().activateChapter(QStringLiteral("c2"));
        QTRY_VERIFY(editor->isWritingHeld());
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
            editor->rectOf(QStringLiteral("virtual-block-c1-b1"))->topLeft().toPoint()
                + QPoint(2, 2));
        QTRY_VERIFY(!editor->isWritingHeld());
        QCOMPARE(f.screen->state().pagination().unreadableChapterShown(), std::nullopt);
        f.type(QStringLiteral("Ж"));
        QTRY_COMPARE(f.editor().plainText(), QStringLiteral("Ж") + text);
    }

    // A chapter that cannot be read leaves only itself out of what reads the whole book: the
    // statistics and the search have every other chapter from the first reading of the book, and
    // again once it is reopened, without any of them being opened.
    void anUnreadableChapterLeavesOnlyItselfOutOfTheWholeBook_data()
    {
        QTest::addColumn<int>("chapters");
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("the last of three, a JSON array") << 3 << "c3" << QByteArray("[1,2,3]");
        QTest::newRow("the last of three, not JSON") << 3 << "c3" << QByteArray("\x01\x02 шум");
        QTest::newRow("the middle one, a JSON array") << 3 << "c2" << QByteArray("[]");
        // Reopened, the chapters far from the open one are counted for the reveal without being
        // read, and read whole after it.
        QTest::newRow("a far one of eight, a JSON array") << 8 << "c7" << QByteArray("[1,2,3]");
    }
    void anUnreadableChapterLeavesOnlyItselfOutOfTheWholeBook()
    {
        QFETCH(int, chapters);
        QFETCH(QString, damaged);
        QFETCH(QByteArray, file);
        InUseFixture f(std::nullopt, {}, {}, chapters, [&](const test::ProjectBookFixture &book) {
            QVERIFY(test::writeFileBytes(book.session().workspacePath() + QStringLiteral("/")
                    + ProjectWorkspace::documentPath(damaged),
                file));
        });
        QStringList readable;
        for (int chapter = 1; chapter <= chapters; ++chapter)
            readable.append(QStringLiteral("c%1").arg(chapter));
        readable.removeOne(damaged);
        for (const bool reopened : { false, true }) {
            if (reopened)
                f.open();
            QVERIFY(f.screen->isRevealed());
            QTRY_VERIFY(f.screen->isBookRead());
            QTRY_VERIFY(f.session().outline().isUnreadable(damaged));
            QCOMPARE(f.session().openChapterId(), QStringLiteral("c1"));
            StatisticsSources &statistics
                = *test::section<StatisticsSection>(f.screen->state())->sources();
            QTRY_VERIFY(statistics.bookRead());
            QStringList counted;
            for (const MorvaneDocument &chapter : statistics.documents())
                counted.append(chapter.id());
            QVERIFY2(counted == readable, qPrintable(counted.join(u' ')));
            QTRY_VERIFY(f.screen->hasStartedDeferredLoads());
            BookSearchController &search
                = *test::section<SearchSection>(f.screen->state())->controller();
            search.setQuery(QStringLiteral("Текст"));
            QTRY_VERIFY(!search.isLoading());
            QTRY_COMPARE(search.result().total, qint64(readable.size()));
        }
    }

    // A chapter that cannot be read leaves the others' changes listed and fixable: the panel
    // says which chapter cannot be read, by its title and in the author's words, never its file
    // or a parser's account.
    void theChangesOfABookWithAnUnreadableChapter_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("notice");
        const QString cut = QStringLiteral("Главу «Глава c2» не удалось прочитать: её текст "
                                           "повреждён: запись обрывается или испорчена.");
        QTest::newRow("cut short") << "cut" << cut;
        QTest::newRow("not JSON") << "noise" << cut;
        QTest::newRow("a JSON array")
            << "array"
            << "Главу «Глава c2» не удалось прочитать: на её месте в файле книги записана не глава.";
        QTest::newRow("removed")
            << "removed" << "Главу «Глава c2» не удалось прочитать: её текста нет в файле книги.";
    }
    void theChangesOfABookWithAnUnreadableChapter()
    {
        QFETCH(QString, damage);
        QFETCH(QString, notice);
        InUseFixture f(std::nullopt, {}, {}, 3, [&](const test::ProjectBookFixture &book) {
            const QString path = book.session().workspacePath() + QStringLiteral("/")
                + ProjectWorkspace::documentPath(QStringLiteral("c2"));
            const QByteArray whole = test::readFileBytes(path);
            if (damage == u"cut")
                QVERIFY(test::writeFileBytes(path, whole.left(whole.size() / 2)));
            else if (damage == u"noise")
                QVERIFY(test::writeFileBytes(path, "\x01\x02 шум"));
            else if (damage == u"array")
                QVERIFY(test::writeFileBytes(path, "[1,2,3]"));
            else
                QVERIFY(QFile::remove(path));
        });
        QTRY_VERIFY(f.session().outline().isUnreadable(QStringLiteral("c2")));
        WorkingChangesSection *section = test::section<WorkingChangesSection>(f.screen->state());
        f.screen->toggleChanges();
        auto *panel = f.screen->findChild<WorkingChangesPanel *>();
        QVERIFY(panel && panel->isVisible());
        auto *unreadable = panel->findChild<QLabel *>(QStringLiteral("working-changes-unreadable"));
        QTRY_VERIFY(unreadable->isVisible());
        QCOMPARE(unreadable->text(), notice);
        QCOMPARE(panel->total(), 0);

        QVERIFY(f.editor().insertBlockAfter(QStringLiteral("c1-b1"), QStringLiteral("Ночь.")));
        QVERIFY(test::resultOf(f.session().autosave()->saveNow()));
        QTRY_COMPARE(panel->total(), 1);
        QCOMPARE(unreadable->text(), notice);
        auto *error = panel->findChild<QLabel *>(QStringLiteral("working-changes-error"));
        QVERIFY(!error->isVisible());
        QCOMPARE(section->pageChanges().constFirst().chapterId, QStringLiteral("c1"));
        QCOMPARE(section->badge(), 1);

        panel->commentField()->setPlainText(QStringLiteral("Ночь"));
        QVERIFY(panel->fixateButton()->isEnabled());
        QTest::mouseClick(panel->fixateButton(), Qt::LeftButton);
        QTRY_COMPARE(panel->total(), 0);
        QTRY_VERIFY(!section->changes()->isFixating() && !section->changes()->isRefreshing());
        QVERIFY(!error->isVisible());
    }

    // Back from a chapter that cannot be read, chosen in the structure with the open chapter at
    // its first page, the open chapter comes back at that page with the caret where it was: the
    // letter typed then lands there, not at the top of the chapter's last page, which the view
    // passed on its way to the damaged chapter.
    void backFromAnUnreadableChapterTheOpenOneIsWhereItWasLeft()
    {
        InUseFixture f(std::nullopt, {}, {}, 3, [](const test::ProjectBookFixture &book) {
            QVERIFY(test::writeFileBytes(book.session().workspacePath() + QStringLiteral("/")
                    + ProjectWorkspace::documentPath(QStringLiteral("c2")),
                "[1,2,3]"));
        });
        QTRY_VERIFY(f.session().outline().isUnreadable(QStringLiteral("c2")));
        WorkspacePagination &pagination = f.screen->state().pagination();
        VirtualizedDocumentEditor *editor = f.screen->pageEditor();
        // Paragraphs enough for several pages, each page starting with one of them.
        const QString sentence = QStringLiteral(
            "Вечером она вернулась домой, долго стояла у окна и смотрела на реку. ");
        std::optional<QString> after = f.editor().blocks().constLast().id();
        for (int i = 0; i < 40; ++i)
            after = f.editor().insertBlockAfter(after, sentence.repeated(6).trimmed());
        QTRY_VERIFY(pagination.openChapterPageCount() >= 4);
        const MorvaneBlock first = f.editor().blocks().constFirst();
        f.editor().selectTextRange(first.id(), 0, 0);
        editor->scrollToPage(1);
        QTRY_COMPARE(editor->verticalScrollBar()->value(), 0);
        QCOMPARE(pagination.selectedPage(), 1);

        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c2")));
        QTRY_COMPARE(pagination.unreadableChapterShown(), std::optional<QString>("c2"));
        const int c2Page = pagination.openChapterPageCount() + 1;
        QTRY_COMPARE(pagination.visibleBookPage(), c2Page);
        QCOMPARE(pagination.selectedPage(), 1);

        QVERIFY(f.clickInNavigation(QStringLiteral("chapter-tile-c1")));
        QTRY_VERIFY(!editor->isWritingHeld());
        QTRY_COMPARE(pagination.visibleBookPage(), 1);
        QCOMPARE(pagination.selectedPage(), 1);
        f.type(QStringLiteral("ЖЩ"));
        QTRY_COMPARE(f.editor().blocks().constFirst().text(), QStringLiteral("ЖЩ") + first.text());
        // The keyboard is in the text, as after any chapter switch: every key works there, not
        // only the letters the structure passes on. The keys come through the window.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor));
        QTest::keyClick(f.screen->windowHandle(), Qt::Key_Backspace);
        QCOMPARE(f.editor().blocks().constFirst().text(), QStringLiteral("Ж") + first.text());
        QTest::keyClick(f.screen->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.editor().blocks().constFirst().text(), first.text());
    }

    // A book opens ready for writing: the first letters typed land in the text, also when a
    // panel was left open.
    void writingStartsAsTheBookOpens_data()
    {
        QTest::addColumn<std::optional<WorkspacePanelState>>("panels");
        QTest::newRow("no panel") << std::optional<WorkspacePanelState>();
        QTest::newRow("search left open") << std::optional(
            WorkspacePanelState(380, QStringLiteral("search"), std::nullopt, true));
    }
    void writingStartsAsTheBookOpens()
    {
        QFETCH(std::optional<WorkspacePanelState>, panels);
        InUseFixture f(panels);
        QVERIFY(f.screen->isRevealed());
        QTRY_VERIFY(f.editor().selection().has_value());
        QTRY_COMPARE(QApplication::focusWidget(), f.screen->pageEditor());
        const QString before = f.editor().plainText();
        f.type(QStringLiteral("Утро"));
        QTRY_COMPARE(f.editor().plainText().size(), before.size() + 4);
    }
};

MORVANE_TEST(TestWorkspaceScreenInUse)
#include "tst_workspace_screen_in_use.moc"
