/*
 * Builds project files of generated Russian prose for the benchmarks to open. Chapters are put
 * together from random inflected words, written as JSON into the working folder of a blank project
 * and fixed through the program's repository, after which the folder is closed and the project
 * file remains. Book pads its history with random bytes, while HistoryBook writes real commits
 * with libgit2 between the program's own first and last ones. Fixed random seeds repeat the same
 * draws in each run, and finished books stay in static maps keyed by size.
 */
#include "support/novel_book.h"

#include "support/russian_prose.h"

#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/libgit2_handles.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <memory>

namespace morvane::bench {
namespace {

// Answers the question where to save with a path set beforehand, whatever is suggested, so a
// project can be created without asking anyone.
class FixedLocation : public ProjectSaveLocationService
{
public:
    explicit FixedLocation(QString path)
        : m_path(std::move(path))
    {
    }
    std::optional<QString> choose(const QString &) override { return m_path; }

private:
    QString m_path;
};

} // namespace

void closeFolder(const QString &folder)
{
    // The history restore and the queued writes both work in the folder, so both are waited for
    // before it is removed.
    await(WorkspaceHistoryRestore::whenReady(folder));
    await(ProjectWriteQueue::of(folder).whenSettled());
    ProjectWorkspace::removeFolder(folder);
}

MorvaneDocument makeChapter(int index, std::mt19937 &random, int paragraphs)
{
    // Word forms as prose inflects them: a dictionary's headwords would pack several times
    // smaller than a real book does.
    static const QStringList words = inflectedProseWords();
    QList<MorvaneBlock> blocks;
    // Padded to three digits: index 7 gives the id c007 and, counted from one, the title Глава 8.
    // Block ids start with the chapter's id, so they differ across chapters.
    const QString id = QStringLiteral("c%1").arg(index, 3, 10, QLatin1Char('0'));
    for (int p = 0; p < paragraphs; ++p) {
        QStringList paragraph;
        for (int w = 0; w < kWordsPerParagraph; ++w)
            paragraph.append(words.at(random() % words.size()));
        blocks.append(MorvaneBlock::plain(id + QStringLiteral("-b%1").arg(p),
                                          MorvaneBlockType::paragraph, paragraph.join(u' ')));
    }
    return MorvaneDocument(id, QStringLiteral("Глава %1").arg(index + 1), blocks);
}

Book::Book(int historyMegabytes, int chapters, int paragraphsPerChapter, int tinyBlocks)
{
    std::mt19937 random(20261213);
    QList<MorvaneDocument> documents;
    for (int i = 0; i < chapters; ++i) {
        // The second chapter is generated even when tiny blocks replace it: it draws the same
        // random numbers, so the chapters after it stay the same with or without them.
        MorvaneDocument chapter = makeChapter(i, random, paragraphsPerChapter);
        if (i == 1 && tinyBlocks > 0) {
            QList<MorvaneBlock> blocks;
            blocks.reserve(tinyBlocks);
            for (int b = 0; b < tinyBlocks; ++b) {
                blocks.append(MorvaneBlock::plain(QStringLiteral("t%1").arg(b),
                    MorvaneBlockType::paragraph, QStringLiteral("слово")));
            }
            chapter = chapter.withBlocks(blocks);
        }
        documents.append(chapter);
    }
    seal(documents, historyMegabytes, random);
}

Book::Book(const QList<MorvaneDocument> &chapters)
{
    std::mt19937 random(20261213);
    seal(chapters, 0, random);
}

ProjectSession createNovel(const QString &file, const QList<MorvaneDocument> &chapters)
{
    LocalProjectCreationCoordinator creator(
        std::make_unique<FixedLocation>(file), std::make_unique<LibGit2Service>(),
        std::make_unique<MrvProjectStore>(), std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session
        = *await(creator.createBlankProject(CreateProjectRequest("Роман", "Анна")));
    const ProjectWorkspace workspace(session.workspacePath());
    QStringList order;
    for (const MorvaneDocument &chapter : chapters) {
        workspace.writeJson(ProjectWorkspace::documentPath(chapter.id()),
                            DocumentJsonCodec::encode(chapter));
        order.append(chapter.id());
    }
    // The blank project comes with an entry document of its own. Its file is removed, and the
    // order and the manifest are then set to the given chapters.
    QFile::remove(workspace.absolutePath(
        ProjectWorkspace::documentPath(session.entryDocument().id())));
    workspace.writeOrder(order);
    workspace.updateManifest({{"entryDocumentId", order.value(0).toStdString()}});
    return session;
}

void Book::seal(const QList<MorvaneDocument> &chapters, int historyMegabytes, std::mt19937 &random)
{
    file = folder.filePath(QStringLiteral("Роман.mrv"));
    const ProjectSession session = createNovel(file, chapters);
    const ProjectWorkspace workspace(session.workspacePath());
    // Stands in for years of history: loose objects of 10 KiB (deflated, so incompressible)
    // spread over git's fan-out folders, as many as the size asks for.
    const int objects = historyMegabytes * 1024 / 10;
    // At 10 KiB each, 50 megabytes make 50 × 1024 / 10 = 5120 objects, and 0 makes none.
    for (int i = 0; i < objects; ++i) {
        QByteArray object(10 * 1024, Qt::Uninitialized);
        std::generate(object.begin(), object.end(), [&random] { return char(random()); });
        // The name is the counter as 40 hex digits. Its last two pick the folder, since the
        // leading ones are zeros and would put every object into one: 258 ends in 0102, so it goes
        // to folder 02 as a file of 38 digits ending in 1. Both parts together hold the whole
        // number, so no two objects share a file.
        const QString name = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        const QString folder
            = workspace.root() + QStringLiteral("/.git/objects/") + name.right(2);
        QDir().mkpath(folder);
        QFile file(folder + u'/' + name.left(38));
        if (!file.open(QIODevice::WriteOnly) || file.write(object) != object.size())
            qFatal("Не удалось записать историю для замера");
    }
    // The loose objects must be in place before this, as fixing the changes packs the history into
    // the file; the working folder goes only afterwards.
    auto repository = createDefaultProjectRepository();
    await(repository->fixateChanges(session, QStringLiteral("Рукопись")));
    closeFolder(session.workspacePath());
}

Book &bookWith(int historyMegabytes)
{
    // Kept until the process ends, so the returned reference and the temporary folder with the
    // file last as long.
    static std::map<int, std::unique_ptr<Book>> books;
    auto &book = books[historyMegabytes];
    if (!book)
        book = std::make_unique<Book>(historyMegabytes);
    return *book;
}

Book &bookOfChapters(int chapters)
{
    static std::map<int, std::unique_ptr<Book>> books;
    auto &book = books[chapters];
    if (!book) {
        // Shares out the novel's 5,000 paragraphs: 1,000 chapters get 5 each. The division rounds
        // down, so 300 chapters get 16 each, 4,800 in all. Past 5,000 chapters each still gets
        // one, and the inner max keeps 0 from being a divisor.
        const int paragraphs
            = std::max(1, kChapters * kParagraphsPerChapter / std::max(1, chapters));
        book = std::make_unique<Book>(0, chapters, paragraphs);
    }
    return *book;
}

namespace {

// Words are drawn with repeats. A count of zero or below gives an empty list, which editedChapter
// can ask for when a paragraph has two words or fewer.
QStringList proseWords(std::mt19937 &random, int count)
{
    static const QStringList words = inflectedProseWords();
    QStringList picked;
    for (int w = 0; w < count; ++w)
        picked.append(words.at(random() % words.size()));
    return picked;
}

} // namespace

// One edit as an author makes it: most often some words of a sentence rewritten, now and then a
// paragraph written or cut.
MorvaneDocument editedChapter(const MorvaneDocument &chapter, int edit, std::mt19937 &random)
{
    QList<MorvaneBlock> blocks = chapter.blocks();
    // Of ten equal draws, 0 writes a paragraph, 1 cuts one and the rest rewrite words. A chapter
    // under 12 paragraphs gains one whatever the draw, and with 12 to 30 a cut becomes a rewrite,
    // so a chapter of 25 has to grow past 30 before it can lose any.
    const int kind = int(random() % 10);
    if (kind == 0 || blocks.size() < 12) {
        // One place more than there are paragraphs, so the new one can also land at the end, and
        // an empty chapter does not divide by zero. The edit number in its id keeps it apart from
        // earlier insertions, provided the caller gives each edit of a chapter its own number.
        const int at = int(random() % (blocks.size() + 1));
        blocks.insert(at, MorvaneBlock::plain(chapter.id() + QStringLiteral("-e%1").arg(edit),
                                              MorvaneBlockType::paragraph,
                                              proseWords(random, 40 + int(random() % 80)).join(u' ')));
    } else if (kind == 1 && blocks.size() > 30) {
        blocks.removeAt(int(random() % blocks.size()));
    } else {
        const int at = int(random() % blocks.size());
        QStringList words = blocks.at(at).text().split(u' ', Qt::SkipEmptyParts);
        // Takes 4 to 19 words in a row, or the whole paragraph if it is shorter. With 100 words
        // and a span of 10, from lies between 0 and 89, and 8 to 12 new words replace the old
        // ones.
        const int span = std::min<int>(int(words.size()), 4 + int(random() % 16));
        const int from = words.size() > span ? int(random() % (words.size() - span)) : 0;
        const QStringList rewritten = proseWords(random, span + int(random() % 5) - 2);
        for (int i = 0; i < span; ++i)
            words.removeAt(from);
        for (int i = 0; i < rewritten.size(); ++i)
            words.insert(from + i, rewritten.at(i));
        blocks[at] = MorvaneBlock::plain(blocks.at(at).id(), MorvaneBlockType::paragraph,
                                         words.join(u' '));
    }
    return chapter.withBlocks(blocks);
}

namespace {

// libgit2 reports failure with a negative code. qFatal ends the process, so the code after a
// checked call can count on its result.
void checked(int result)
{
    if (result < 0)
        qFatal("libgit2: %s", git_error_last() ? git_error_last()->message : "");
}

} // namespace

HistoryBook::HistoryBook(int edits)
{
    file = folder.filePath(QStringLiteral("Роман с историей.mrv"));
    LocalProjectCreationCoordinator creator(
        std::make_unique<FixedLocation>(file), std::make_unique<LibGit2Service>(),
        std::make_unique<MrvProjectStore>(), std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session
        = *await(creator.createBlankProject(CreateProjectRequest("Роман", "Анна")));
    const ProjectWorkspace workspace(session.workspacePath());
    std::mt19937 random(20261215);
    QStringList order;
    std::vector<MorvaneDocument> chapters;
    for (int i = 0; i < kChapters; ++i) {
        chapters.push_back(makeChapter(i, random));
        workspace.writeJson(ProjectWorkspace::documentPath(chapters.back().id()),
                            DocumentJsonCodec::encode(chapters.back()));
        order.append(chapters.back().id());
    }
    QFile::remove(workspace.absolutePath(
        ProjectWorkspace::documentPath(session.entryDocument().id())));
    workspace.writeOrder(order);
    workspace.updateManifest({{"entryDocumentId", "c000"}});
    // The manuscript is fixed through the program first: the loop below needs a HEAD to start from
    // and a tree to update.
    auto repository = createDefaultProjectRepository();
    await(repository->fixateChanges(session, QStringLiteral("Рукопись")));

    static const QStringList kScenes { QStringLiteral("сцена на вокзале"),
                                       QStringLiteral("разговор с отцом"),
                                       QStringLiteral("письмо Веры"),
                                       QStringLiteral("правка после чтения вслух"),
                                       QStringLiteral("финал части") };
    libgit2::ensureInitialized();
    git_repository *rawRepository = nullptr;
    checked(git_repository_open(&rawRepository, QFile::encodeName(workspace.root()).constData()));
    const libgit2::Repository git(rawRepository);
    git_oid head {};
    checked(git_reference_name_to_id(&head, git.get(), "HEAD"));
    // A snapshot every seven minutes or so, the newest a little before now.
    qint64 when = QDateTime::currentSecsSinceEpoch() - 3600 - qint64(edits) * 420;
    // Runs once less than the edits asked for, as the program makes the last one: 100 edits give
    // 99 rounds. Each round commits on top of head and gets the new id back in it, so the next one
    // builds on that.
    for (int edit = 0; edit + 1 < edits; ++edit) {
        const int touched = 1 + int(random() % 10 == 0) + int(random() % 20 == 0);
        QString firstTitle;
        git_commit *rawParent = nullptr;
        checked(git_commit_lookup(&rawParent, git.get(), &head));
        const libgit2::Commit parent(rawParent);
        git_tree *rawTree = nullptr;
        checked(git_commit_tree(&rawTree, parent.get()));
        const libgit2::Tree parentTree(rawTree);
        std::vector<git_tree_update> updates;
        // Holds the bytes that update.path points into, so it has to live until the new tree is
        // written.
        std::vector<QByteArray> paths;
        paths.reserve(touched);
        std::vector<size_t> picked;
        // A repeated draw is thrown away, so a tree gets one update per path. At most three of the
        // 200 chapters are wanted, so this ends quickly.
        while (int(picked.size()) < touched) {
            const size_t at = random() % chapters.size();
            if (std::find(picked.begin(), picked.end(), at) == picked.end())
                picked.push_back(at);
        }
        for (const size_t at : picked) {
            MorvaneDocument &chapter = chapters.at(at);
            chapter = editedChapter(chapter, edit, random);
            if (firstTitle.isEmpty())
                firstTitle = chapter.title();
            const QByteArray text = DocumentJsonCodec::encodeText(chapter);
            git_tree_update update {};
            checked(git_blob_create_from_buffer(&update.id, git.get(), text.constData(),
                                                size_t(text.size())));
            paths.push_back(ProjectWorkspace::documentPath(chapter.id()).toUtf8());
            update.action = GIT_TREE_UPDATE_UPSERT;
            update.filemode = GIT_FILEMODE_BLOB;
            update.path = paths.back().constData();
            updates.push_back(update);
        }
        git_oid treeId {};
        // Only the touched paths are given; the rest comes from the parent's tree. The working
        // folder and the index are left alone here and lag behind until after the loop.
        checked(git_tree_create_updated(&treeId, git.get(), parentTree.get(), updates.size(),
                                        updates.data()));
        git_tree *rawNewTree = nullptr;
        checked(git_tree_lookup(&rawNewTree, git.get(), &treeId));
        const libgit2::Tree tree(rawNewTree);
        // Adds 300 to 539 seconds, about 420 on average, to match the span set aside above: with
        // 1,000 edits the start lies 423,600 seconds back and the last commit of the loop falls
        // some 4,500 seconds before now.
        when += 300 + qint64(random() % 240);
        git_signature *rawSignature = nullptr;
        checked(git_signature_new(&rawSignature, "Morvane", "morvane@localhost", when, 0));
        const libgit2::Signature signature(rawSignature);
        const QByteArray message = (firstTitle + QStringLiteral(": ")
                                    + kScenes.at(random() % kScenes.size()) + u'\n').toUtf8();
        const git_commit *parents[] = { parent.get() };
        // libgit2 moves HEAD only if the first parent is its current tip, which holds because head
        // is carried from round to round.
        checked(git_commit_create(&head, git.get(), "HEAD", signature.get(), signature.get(),
                                  nullptr, message.constData(), tree.get(), 1, parents));
        // Rounds 49, 99 and so on are named Черновик 1, Черновик 2 and so on. The tag's name comes
        // from the commit time, which rises every round, so no name is used twice; without force,
        // a second use would fail.
        if (edit % 50 == 49) {
            git_object *rawTarget = nullptr;
            checked(git_object_lookup(&rawTarget, git.get(), &head, GIT_OBJECT_COMMIT));
            const libgit2::Object target(rawTarget);
            const QByteArray name = QByteArrayLiteral("version-") + QByteArray::number(when * 1000000);
            const QByteArray tagMessage
                = QStringLiteral("{\"morvaneVersion\":1,\"label\":\"Черновик %1\"}").arg(edit / 50 + 1).toUtf8();
            git_oid tagId {};
            checked(git_tag_create(&tagId, git.get(), name.constData(), target.get(),
                                   signature.get(), tagMessage.constData(), 0));
        }
    }
    // The working folder and the index as the last snapshot left them; the last edit is made
    // through the program, which packs the history into the file.
    git_commit *rawHead = nullptr;
    checked(git_commit_lookup(&rawHead, git.get(), &head));
    const libgit2::Commit headCommit(rawHead);
    git_tree *rawHeadTree = nullptr;
    checked(git_commit_tree(&rawHeadTree, headCommit.get()));
    const libgit2::Tree headTree(rawHeadTree);
    git_index *rawIndex = nullptr;
    checked(git_repository_index(&rawIndex, git.get()));
    const libgit2::Index index(rawIndex);
    checked(git_index_read_tree(index.get(), headTree.get()));
    checked(git_index_write(index.get()));
    // The first chapter takes the last edit. All chapters are written out, since their files still
    // hold the manuscript from before the loop; against the index just set, this one edit is then
    // the difference.
    MorvaneDocument &last = chapters.front();
    last = editedChapter(last, edits, random);
    for (const MorvaneDocument &chapter : chapters)
        workspace.writeJson(ProjectWorkspace::documentPath(chapter.id()),
                            DocumentJsonCodec::encode(chapter));
    if (!await(repository->fixateChanges(session, last.title() + QStringLiteral(": финал части"))))
        qFatal("Последняя правка истории не зафиксирована");
    snapshots = edits + 2;
    closeFolder(session.workspacePath());
}

HistoryBook &bookWithSnapshots(int edits)
{
    static std::map<int, std::unique_ptr<HistoryBook>> books;
    auto &book = books[edits];
    if (!book)
        book = std::make_unique<HistoryBook>(edits);
    return *book;
}

} // namespace morvane::bench
