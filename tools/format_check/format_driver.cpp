// Drives the program's own readers and writers of its files, so that the checkers beside it can
// hold them against independent readers and writers of the same formats:
//   make-book FILE.mrv              a book with formatted Russian chapters, notes, a character,
//                                   a cover, its own page setup and a saved version
//   make-blank FILE.mrv             a new book as the creation writes it
//   dump FILE.mrv                   opens the file as the program does; prints what it found as JSON
//   edit FILE.mrv                   opens it, adds a paragraph to the entry chapter, saves twice
//   export-docx FILE.mrv OUT.docx   the book as the Word export writes it
//   export-pdf FILE.mrv OUT.pdf     the book as the PDF export writes it
//   import-docx IN.docx             the chapter the Word import makes of it, as chapter JSON
// The project key is the program's own setting (MORVANE_PROJECT_KEY, else its default).
#include "core/base/worker_pools.h"
#include "core/model/document_json_codec.h"
#include "core/model/morvane_marks.h"
#include "core/ui/morvane_fonts.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/domain/character_json.h"
#include "features/characters/infrastructure/workspace_characters_store_io.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/infrastructure/workspace_notes_store_io.h"
#include "features/pdf_export/infrastructure/morvane_pdf_document_codec.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_cover_codec.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "support/answered_save_location.h"
#include "support/future_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

using namespace morvane;

namespace {

// Turns an asynchronous call into a plain one, so that the commands read as a sequence of steps.
// An exception kept in the future is thrown again here and ends up in main's catch. A void future
// has no result() to take, hence the two branches.
template<typename T>
T await(QFuture<T> future)
{
    test::settle(future);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}

// Opening for writing empties a file that is already there. A short write counts as a failure too,
// so a full disk does not pass for a finished export.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// A mark with a value, such as a colour or a link, is one string like the plain marks, so both
// kinds go into the same list of a run.
QString mark(QStringView prefix, const QString &value)
{
    return MorvaneMarks::withValue(prefix, value);
}

MorvaneTextRun run(const QString &text, QStringList marks = {})
{
    return MorvaneTextRun(text, std::move(marks));
}

// A braced list of pairs that each start with a string is read by the JSON library as an object,
// so callers can write the keys in place.
MorvaneMetadata meta(const Json &object)
{
    return MorvaneMetadata(object);
}

// The first chapter as the author would have written it: every block type, the marks the
// exports map, alignment, a list level and a page break.
MorvaneDocument firstChapter(const QString &id, const QString &noteMark)
{
    const QString b = MorvaneMarks::kBold.toString();
    const QString i = MorvaneMarks::kItalic.toString();
    // Block ids are made from the chapter's id, which keeps them distinct inside the chapter and
    // the same for the same id. The run that carries the note's mark reads as the snippet that
    // makeBook() gives to that note.
    return MorvaneDocument(id, QStringLiteral("Глава первая. Сад"),
        {
            MorvaneBlock::plain(id + "-b0", MorvaneBlockType::chapterLabel, "ГЛАВА I"),
            MorvaneBlock::plain(id + "-b1", MorvaneBlockType::heading, "Тихий сад у реки"),
            MorvaneBlock(id + "-b2", MorvaneBlockType::paragraph,
                { run("Утром Анна вышла в сад. "), run("Трава", { b }),
                    run(" была ещё мокрой, а "), run("яблони", { i }),
                    run(" стояли неподвижно. "), run("Ёжик", { b, i }),
                    run(" шуршал под кустом. "), run("Заметка", { noteMark }),
                    run(" осталась на полях.") },
                meta({ { "textAlign", "justify" } })),
            MorvaneBlock(id + "-b3", MorvaneBlockType::paragraph,
                { run("Подчёркнуто", { MorvaneMarks::kUnderline.toString() }), run(", "),
                    run("зачёркнуто", { MorvaneMarks::kStrikethrough.toString() }),
                    run(", H"), run("2", { MorvaneMarks::kSubscript.toString() }), run("O, м"),
                    run("2", { MorvaneMarks::kSuperscript.toString() }), run(", "),
                    run("красным", { mark(MorvaneMarks::kColorPrefix, "C00000") }), run(", "),
                    run("жёлтым", { mark(MorvaneMarks::kHighlightPrefix, "FFFF00") }),
                    run(" и "),
                    run("ссылка на сайт",
                        { mark(MorvaneMarks::kHyperlinkPrefix, "https://example.org/сад") }),
                    run(", "),
                    run("всё сразу",
                        { b, i, MorvaneMarks::kUnderline.toString(),
                            MorvaneMarks::kStrikethrough.toString(),
                            MorvaneMarks::kSuperscript.toString(),
                            mark(MorvaneMarks::kColorPrefix, "1F4E79"),
                            mark(MorvaneMarks::kHighlightPrefix, "90ee90"),
                            mark(MorvaneMarks::kHyperlinkPrefix, "https://example.org/?a=1&b=«2»") }),
                    run(".") },
                meta({ { "textAlign", "center" } })),
            MorvaneBlock::plain(id + "-b4", MorvaneBlockType::blockquote,
                "«Сад помнит всех, кто в нём гулял», — говорила бабушка."),
            MorvaneBlock::plain(id + "-b5", MorvaneBlockType::unorderedListItem, "Первый пункт"),
            MorvaneBlock(id + "-b6", MorvaneBlockType::unorderedListItem,
                { run("Вложенный пункт") },
                meta({ { "indent", 1 }, { "textAlign", "center" } })),
            MorvaneBlock::plain(id + "-b7", MorvaneBlockType::orderedListItem, "Раз"),
            MorvaneBlock::plain(id + "-b8", MorvaneBlockType::orderedListItem, "Два"),
            MorvaneBlock(id + "-b9", MorvaneBlockType::paragraph,
                { run("Справа, после разрыва страницы.") },
                meta({ { "textAlign", "right" }, { "pageBreakBefore", true } })),
        });
}

MorvaneDocument secondChapter(const QString &id)
{
    QList<MorvaneBlock> blocks {
        MorvaneBlock::plain(id + "-b0", MorvaneBlockType::chapterLabel, "ГЛАВА II"),
        MorvaneBlock::plain(id + "-b1", MorvaneBlockType::heading, "Дождь"),
    };
    // The ids count from zero and the text from one: the last paragraph has the id ending in -p11
    // and reads as number 12.
    for (int n = 0; n < 12; ++n) {
        blocks.append(MorvaneBlock::plain(id + "-p" + QString::number(n),
            MorvaneBlockType::paragraph,
            QStringLiteral("Абзац %1: дождь шёл над садом, и капли стучали по крыше веранды, "
                           "где Анна читала письма от брата, уехавшего на север.")
                .arg(n + 1)));
    }
    return MorvaneDocument(id, QStringLiteral("Глава вторая"), blocks);
}

QByteArray coverPicture()
{
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 60));
    // The painter is a temporary that ends with this statement. It must have let go of the image
    // before the image is saved below.
    QPainter(&image).fillRect(50, 50, 200, 100, QColor(230, 200, 80));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // save() needs a device open for writing; what it writes lands in the byte array behind the
    // buffer.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives nothing when the creation was cancelled, which the callers turn into an error. The
// coordinator is local, so its future has to be awaited here, before the coordinator goes.
std::optional<ProjectSession> createBook(const QString &file)
{
    // The target is made absolute first, so a relative argument is taken from the directory the
    // driver was started in.
    LocalProjectCreationCoordinator creator(
        std::make_unique<test::AnsweredSaveLocation>(QFileInfo(file).absoluteFilePath()),
        std::make_unique<LibGit2Service>(), std::make_unique<MrvProjectStore>(),
        std::make_unique<PrototypeProjectKeyProvider>());
    return await(creator.createBlankProject(
        CreateProjectRequest(QStringLiteral("Тихий сад"), QStringLiteral("Анна Ключевская"))));
}

// The book's folder goes as the program closes a book: once every operation on it has ended,
// the history's gathering included, which would otherwise still read the folder as it goes.
void closeBook(const QString &folder)
{
    // qApp is null until main has built the application, so no command may run before that.
    await(closeWorkingFolder(folder, qApp));
}

// The file exactly as the creation writes it, before any change.
int makeBlank(const QString &file)
{
    const std::optional<ProjectSession> created = createBook(file);
    if (!created)
        throw std::runtime_error("creation cancelled");
    closeBook(created->workspacePath());
    return 0;
}

// Fills a new book step by step, each step awaited before the next one starts. What it stores is
// what dump() reads back: chapters, notes, a character, the page, the cover and the history.
int makeBook(const QString &file)
{
    const std::optional<ProjectSession> created = createBook(file);
    if (!created)
        throw std::runtime_error("creation cancelled");
    const ProjectSession &session = *created;
    auto repository = createDefaultProjectRepository();

    // The same id goes into the mark on the chapter's text and into the note itself. If the two
    // differed, the mark would point to a note that the book does not hold.
    const QString noteId = QStringLiteral("note-1765633000000001");
    // Takes the id of the entry chapter that the creation made, so that saving fills that chapter.
    // The second chapter has an id of its own and goes in through addChapter().
    const MorvaneDocument first = firstChapter(session.entryDocument().id(),
        mark(MorvaneMarks::kNotePrefix, noteId));
    await(repository->save(session, first));
    await(repository->addChapter(session, secondChapter(QStringLiteral("chapter-rain"))));

    // Handed to both the notes and the characters as their way to save the book. It refers to the
    // repository, the session and the first chapter, so these must outlive both; being declared
    // earlier, they do.
    const auto persist = [&] { return repository->save(session, first); };
    BookNotes notes(WorkspaceNotesStore(session.workspacePath()), persist);
    await(notes.load());
    await(notes.add(BookNote(noteId, first.id(), QStringLiteral("Проверить, какие яблони."),
        QStringLiteral("Заметка"), UtcTime::fromMicroseconds(1765633000000001))));
    // Belongs to no chapter and has no snippet, the other case beside the note above; dump()
    // prints null for its chapter.
    await(notes.add(BookNote(QStringLiteral("note-1765633000000002"), std::nullopt,
        QStringLiteral("Личная заметка о книге."), QString(),
        UtcTime::fromMicroseconds(1765633000000002))));
    // The writing of the notes has ended before the characters start to use the same folder.
    await(notes.whenWritten());

    BookCharacters characters(WorkspaceCharactersStore(session.workspacePath()), persist);
    await(characters.load());
    BookCharacter::Fields fields;
    fields.id = QStringLiteral("character-anna");
    fields.name = QStringLiteral("Анна");
    fields.role = CharacterRole::protagonist;
    fields.aliases = { QStringLiteral("Аннушка") };
    fields.summary = QStringLiteral("Хозяйка сада.");
    // A fixed time instead of the clock, so the character is the same in every book made. The
    // equal modification time stands for a character not changed since it was added.
    fields.createdAt = UtcTime::fromMicroseconds(1765633000000003);
    fields.modifiedAt = fields.createdAt;
    // The fields are moved from here and must not be read afterwards.
    await(characters.add(BookCharacter(std::move(fields))));

    const EncodedProjectCover cover = await(encodeProjectCover(coverPicture()));
    // The four numbers after the page's size all differ, so two of them exchanged on the way to
    // the file would show in the page that dump() prints.
    PageSetup page(148, 210, 15, 18, 20, 16, PageUnits::centimeters);
    // The call takes the settings as a whole: the title, the author and the appearance are passed
    // on from the session, and only the page and the cover are new.
    await(repository->saveSettings(session, session.title(), session.author(), page,
        session.documentAppearance(),
        ProjectCoverChange::replace(cover.coverPng, cover.thumbnailPng)));

    await(repository->fixateChanges(session, QStringLiteral("Первые главы")));
    // Asked for only once the call above has ended, so the two do not work on the history at the
    // same time.
    await(repository->createVersion(session,
        ProjectVersion(QStringLiteral("version-1765633000000004"), QStringLiteral("Черновик 1"),
            QStringLiteral("Первый черновик"))));

    closeBook(session.workspacePath());
    return 0;
}

// Has no destructor that closes the book: whoever opens one passes it to closeBook() when done,
// after the last read from its folder.
struct OpenedBook
{
    ProjectSession session;
    QList<MorvaneDocument> chapters;
};

OpenedBook openBook(const QString &file)
{
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    ProjectSession session = await(opener.open(QFileInfo(file).absoluteFilePath()));
    // Opening may leave the history still being restored in the folder. Waiting for it here means
    // that no command reads or changes the folder meanwhile.
    await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    auto repository = createDefaultProjectRepository();
    QList<MorvaneDocument> chapters;
    const BookOutline outline = await(repository->readOutline(session));
    // Chapters are read one after another in the order of the outline, and the exports and dump()
    // keep that order.
    for (const ChapterRef &chapter : outline.chapters())
        chapters.append(await(repository->readChapter(session, chapter.id())));
    // The session is moved only now, since the reads above still use it.
    return { std::move(session), std::move(chapters) };
}

void closeBook(const OpenedBook &book)
{
    closeBook(book.session.workspacePath());
}

// The JSON library expects UTF-8 in its strings and throws on anything else when printing;
// toStdString() gives UTF-8.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Collects everything first and prints it once at the end, so a failure on the way leaves stdout
// empty rather than with half a document.
int dump(const QString &file)
{
    const OpenedBook book = openBook(file);
    const ProjectSession &session = book.session;
    Json out = Json::object();
    out["projectId"] = utf8(session.projectId());
    out["title"] = utf8(session.title());
    out["author"] = utf8(session.author());
    out["entryDocumentId"] = utf8(session.entryDocument().id());
    out["page"] = session.pageSetup().toJson();
    out["appearance"] = session.documentAppearance().toJson();
    out["cover"] = session.cover() ? session.cover()->toJson() : Json(nullptr);
    // Only the size of the thumbnail is given, with 0 when there is none; a missing cover is null
    // instead.
    out["coverThumbnailBytes"] = session.coverThumbnail() ? session.coverThumbnail()->size() : 0;
    Json chapters = Json::array();
    for (const MorvaneDocument &chapter : book.chapters)
        chapters.push_back(DocumentJsonCodec::encode(chapter));
    out["chapters"] = chapters;

    // Built without a way to save, unlike in makeBook(), as the notes are only read here. They
    // have to be loaded before the list is asked for.
    BookNotes notes(WorkspaceNotesStore(session.workspacePath()));
    await(notes.load());
    Json noteList = Json::array();
    for (const BookNote &note : notes.notes()) {
        // Both branches of the choice are made Json by hand, because a string and a null pointer
        // have no common type.
        noteList.push_back({ { "id", utf8(note.id()) },
            { "chapterId", note.chapterId() ? Json(utf8(*note.chapterId())) : Json(nullptr) },
            { "text", utf8(note.text()) }, { "snippet", utf8(note.snippet()) } });
    }
    out["notes"] = noteList;

    BookCharacters characters(WorkspaceCharactersStore(session.workspacePath()));
    await(characters.load());
    Json characterList = Json::array();
    for (const BookCharacter &character : characters.characters()) {
        // Started as an array, so that a character without aliases prints an empty list and not
        // null.
        Json aliases = Json::array();
        for (const QString &alias : character.aliases())
            aliases.push_back(utf8(alias));
        characterList.push_back({ { "id", utf8(character.id()) },
            { "name", utf8(character.name()) }, { "aliases", aliases } });
    }
    out["characters"] = characterList;

    auto repository = createDefaultProjectRepository();
    Json history = Json::array();
    for (const ProjectHistoryEntry &entry : await(repository->readHistory(session))) {
        history.push_back({ { "title", utf8(entry.title()) },
            { "version", entry.version() ? Json(utf8(*entry.version())) : Json(nullptr) } });
    }
    out["history"] = history;
    // The notes and the characters are let go before the folder they were loaded from is closed.
    notes.dispose();
    characters.dispose();
    closeBook(book);
    // This is the JSON value's own dump(), with an indent of two. Russian text stays as UTF-8,
    // since escaping to ASCII is off unless asked for.
    std::cout << out.dump(2) << std::endl;
    return 0;
}

// Opens the book, adds a paragraph to its entry chapter and saves it, then finishes the
// paragraph and saves again, as typing would: the second save changes the file the first one
// wrote where it lies.
int edit(const QString &file)
{
    const OpenedBook book = openBook(file);
    const MorvaneDocument entry = book.session.entryDocument();
    auto repository = createDefaultProjectRepository();
    for (const QString &text : { QStringLiteral("Правка"), QStringLiteral("Правка снаружи.") }) {
        // Each round starts from the blocks as they were opened and adds a paragraph with the same
        // id. The second save therefore replaces the first one's text, and the chapter ends up one
        // paragraph longer, not two.
        QList<MorvaneBlock> blocks = entry.blocks();
        blocks.append(MorvaneBlock::plain(entry.id() + "-outside-edit", MorvaneBlockType::paragraph, text));
        await(repository->save(book.session, entry.withBlocks(blocks)));
    }
    closeBook(book);
    return 0;
}

int exportDocx(const QString &file, const QString &output)
{
    const OpenedBook book = openBook(file);
    writeFile(output, DocxWordDocumentCodec().encode(book.chapters, book.session.title()));
    closeBook(book);
    return 0;
}

int exportPdf(const QString &file, const QString &output)
{
    const OpenedBook book = openBook(file);
    // The values are matched to the fields by position, so their order must follow the declaration
    // of PdfBook. Unlike the Word export, this one also takes the author and the page setup.
    const PdfBook pdf { book.session.title(), book.session.author(), book.chapters,
        book.session.pageSetup() };
    writeFile(output, MorvanePdfDocumentCodec().encode(pdf));
    closeBook(book);
    return 0;
}

int importDocx(const QString &input)
{
    // No book is opened, so there is none to close. The chapter's id is fixed, which keeps the
    // output the same from run to run. completeBaseName() drops only the last suffix: my.book.docx
    // gives my.book.
    const MorvaneDocument chapter = DocxWordDocumentCodec().decode(
        readFile(input), QStringLiteral("chapter-word-test"), QFileInfo(input).completeBaseName());
    std::cout << DocumentJsonCodec::encodeText(chapter).toStdString();
    return 0;
}

// Goes to stderr, as stdout carries JSON. The code 2 tells a wrong call from a command that
// failed, which gives 1.
int usage()
{
    std::cerr << "usage: morvane_format_driver make-blank|make-book|dump|edit|export-docx|export-pdf|import-docx "
                 "ARGS…\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application is built, as Qt picks its platform plugin then. With this
    // one the driver runs on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every worker has ended before the application and the statics go, as in the program.
    const auto workersStopped = qScopeGuard(&stopAllWorkers);
    ensureMorvaneResources();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    try {
        const QString &command = args.first();
        // The count includes the command itself: 2 means one path and 3 means two. A known command
        // with a wrong number of paths matches no line and ends in usage(), like an unknown one.
        if (command == u"make-blank" && args.size() == 2)
            return makeBlank(args[1]);
        if (command == u"make-book" && args.size() == 2)
            return makeBook(args[1]);
        if (command == u"dump" && args.size() == 2)
            return dump(args[1]);
        if (command == u"edit" && args.size() == 2)
            return edit(args[1]);
        if (command == u"export-docx" && args.size() == 3)
            return exportDocx(args[1], args[2]);
        if (command == u"export-pdf" && args.size() == 3)
            return exportPdf(args[1], args[2]);
        if (command == u"import-docx" && args.size() == 2)
            return importDocx(args[1]);
        return usage();
    } catch (const std::exception &e) {
        // Errors of reading, writing and awaited calls all arrive here when they derive from
        // std::exception. Returning, rather than calling exit(), lets the guard above stop the
        // workers before the application goes.
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }
}
