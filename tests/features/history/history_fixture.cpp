/*
 * Builds a project folder for the history tests and reads the repository inside it directly
 * through libgit2, so that results can be compared with what is really stored. The write methods
 * produce plain files and leave committing to others; tagHeadWithMessage is the one that writes to
 * the repository. Each look into it opens the repository afresh and works through owning handles.
 * The repository handle is declared first in every method, so it is released after the objects
 * that came from it.
 */
#include "history_fixture.h"

#include "features/history/infrastructure/libgit2_handles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace morvane::test {
namespace {

using namespace morvane::libgit2;

// The library must be initialized before its first call, hence the step ahead of the open. The
// UTF-8 bytes are a temporary that lives until the full expression ends, long enough for the call.
Repository openRepository(const QString &folder)
{
    ensureInitialized();
    return make<Repository>(git_repository_open, folder.toUtf8().constData());
}

// The id must be the full hexadecimal form, since git_oid_fromstr does not look up abbreviations.
Commit lookupCommit(git_repository *repository, const QString &id)
{
    git_oid oid;
    check(git_oid_fromstr(&oid, id.toLatin1().constData()));
    return make<Commit>(git_commit_lookup, repository, &oid);
}

// Walks the tree depth first, and a subtree's name becomes the prefix for its entries: "content/"
// and then "documents/" lead to "content/documents/c1.json". Folders themselves are not listed.
// Entries are borrowed from their tree, so `sub` has to stay alive during the recursive call.
void collectPaths(git_repository *repository, const git_tree *tree, const QString &prefix,
                  QStringList &paths)
{
    const size_t count = git_tree_entrycount(tree);
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry *entry = git_tree_entry_byindex(tree, i);
        const QString name = prefix + QString::fromUtf8(git_tree_entry_name(entry));
        if (git_tree_entry_type(entry) == GIT_OBJECT_TREE) {
            auto sub = make<Tree>(git_tree_lookup, repository, git_tree_entry_id(entry));
            collectPaths(repository, sub.get(), name + u'/', paths);
        } else {
            paths.append(name);
        }
    }
}

} // namespace

Json paragraph(const QString &id, const QList<RunSpec> &runs, const Json &metadata,
               const QString &type)
{
    Json content = Json::array();
    for (const RunSpec &run : runs) {
        // Stays an array even for a run without marks, so the key is written as [] and not as
        // null.
        Json marks = Json::array();
        for (const QString &mark : run.marks)
            marks.push_back(mark.toStdString());
        content.push_back(Json { { "text", run.text.toStdString() },
                                 { "marks", marks },
                                 { "metadata", Json::object() } });
    }
    return Json { { "id", id.toStdString() },
                  { "type", type.toStdString() },
                  { "metadata", metadata },
                  { "content", content } };
}

Json paragraph(const QString &id, const QString &text)
{
    return paragraph(id, { RunSpec { text } });
}

Json chapter(const QString &id, const QString &title, const QList<Json> &blocks)
{
    Json list = Json::array();
    for (const Json &block : blocks)
        list.push_back(block);
    return Json { { "schemaVersion", 1 },   { "id", id.toStdString() },
                  { "type", "chapter" },    { "title", title.toStdString() },
                  { "blocks", list },       { "annotations", Json::array() } };
}

HistoryFolder::HistoryFolder()
{
    QVERIFY(m_dir.isValid());
}

QString HistoryFolder::filePath(const QString &relative) const
{
    return QDir(path()).filePath(relative);
}

// Missing parent folders are created first because QFile does not make them, and an existing file
// is replaced. The bytes are flushed when `file` is destroyed, so they can be read once this
// returns.
void HistoryFolder::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString target = filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void HistoryFolder::writeJson(const QString &relative, const Json &value) const
{
    writeFile(relative, json::toProjectText(value));
}

void HistoryFolder::removeFile(const QString &relative) const
{
    QVERIFY(QFile::remove(filePath(relative)));
}

// A file that cannot be opened reads as empty, so this does not tell a missing file from an empty
// one.
QByteArray HistoryFolder::readFile(const QString &relative) const
{
    QFile file(filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The order of `chapters` becomes the reading order in order.json. Chapter files from an earlier
// call stay on disk unless they are overwritten or removed.
void HistoryFolder::writeBook(const QString &title, const QList<Json> &chapters) const
{
    writeJson(QStringLiteral("manifest.json"),
              Json { { "format", "morvane-project" }, { "schemaVersion", 1 },
                     { "title", title.toStdString() } });
    Json order = Json::array();
    for (const Json &chapter : chapters) {
        order.push_back(chapter["id"]);
        writeChapter(chapter);
    }
    writeJson(QStringLiteral("content/order.json"),
              Json { { "schemaVersion", 1 }, { "documents", order } });
}

void HistoryFolder::writeChapter(const Json &chapter) const
{
    writeJson(QStringLiteral("content/documents/%1.json")
                      .arg(QString::fromStdString(chapter["id"].get<std::string>())),
              chapter);
}

QString HistoryFolder::headId() const
{
    auto repository = openRepository(path());
    git_oid id;
    // Follows the symbolic HEAD through its branch to a commit id; before the first commit there
    // is nothing to resolve and the call reports an error.
    check(git_reference_name_to_id(&id, repository.get(), "HEAD"));
    return oidToString(id);
}

// Parents keep the commit's own order, first parent first; a root commit gives an empty list.
QStringList HistoryFolder::parentsOf(const QString &commitId) const
{
    auto repository = openRepository(path());
    auto commit = lookupCommit(repository.get(), commitId);
    QStringList parents;
    for (unsigned i = 0; i < git_commit_parentcount(commit.get()); ++i)
        parents.append(oidToString(*git_commit_parent_id(commit.get(), i)));
    return parents;
}

// The raw form keeps leading line breaks that git_commit_message would trim.
QString HistoryFolder::messageOf(const QString &commitId) const
{
    auto repository = openRepository(path());
    auto commit = lookupCommit(repository.get(), commitId);
    return QString::fromUtf8(git_commit_message_raw(commit.get()));
}

QStringList HistoryFolder::treePaths(const QString &commitId) const
{
    auto repository = openRepository(path());
    auto commit = lookupCommit(repository.get(), commitId);
    auto tree = make<Tree>(git_commit_tree, commit.get());
    QStringList paths;
    collectPaths(repository.get(), tree.get(), QString(), paths);
    // Git orders folder entries differently from plain path order, so the list is sorted to
    // compare simply.
    paths.sort();
    return paths;
}

// A tree id is computed from content, so two commits with equal ids here hold the same files. The
// extra byte in the buffer is for the closing zero.
QString HistoryFolder::treeOf(const QString &commitId) const
{
    auto repository = openRepository(path());
    auto commit = lookupCommit(repository.get(), commitId);
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, git_commit_tree_id(commit.get()));
    return QString::fromLatin1(text);
}

// Counts the commits reachable from HEAD, each once, those reached through a merge's other parents
// included.
int HistoryFolder::commitCount() const
{
    auto repository = openRepository(path());
    auto walk = make<RevWalk>(git_revwalk_new, repository.get());
    check(git_revwalk_push_head(walk.get()));
    int count = 0;
    git_oid id;
    while (git_revwalk_next(&id, walk.get()) == 0)
        ++count;
    return count;
}

// The reference is owned only after a successful lookup. Peeling then follows an annotated tag to
// its commit and leaves a lightweight one at the commit it names already.
std::optional<QString> HistoryFolder::tagTarget(const QString &tag) const
{
    auto repository = openRepository(path());
    git_reference *raw = nullptr;
    const QByteArray name = ("refs/tags/" + tag).toUtf8();
    if (git_reference_lookup(&raw, repository.get(), name.constData()) < 0)
        return std::nullopt;
    Reference reference(raw);
    auto commit = make<Object>(git_reference_peel, reference.get(), GIT_OBJECT_COMMIT);
    return oidToString(*git_object_id(commit.get()));
}

std::optional<QByteArray> HistoryFolder::tagMessage(const QString &tag) const
{
    auto repository = openRepository(path());
    git_reference *raw = nullptr;
    const QByteArray name = ("refs/tags/" + tag).toUtf8();
    if (git_reference_lookup(&raw, repository.get(), name.constData()) < 0)
        return std::nullopt;
    Reference reference(raw);
    git_tag *tagObject = nullptr;
    // A lightweight tag points straight at a commit, so there is no tag object to find and no
    // message.
    if (git_tag_lookup(&tagObject, repository.get(), git_reference_target(reference.get())) < 0)
        return std::nullopt;
    Tag owned(tagObject);
    return QByteArray(git_tag_message(owned.get()));
}

QStringList HistoryFolder::tagNames() const
{
    auto repository = openRepository(path());
    git_strarray names {};
    check(git_tag_list(&names, repository.get()));
    QStringList result;
    for (size_t i = 0; i < names.count; ++i)
        result.append(QString::fromUtf8(names.strings[i]));
    // The strings belong to libgit2 and are released here, after they have been copied.
    git_strarray_dispose(&names);
    result.sort();
    return result;
}

void HistoryFolder::tagHeadWithMessage(const QString &name, const QByteArray &message) const
{
    auto repository = openRepository(path());
    git_oid head;
    check(git_reference_name_to_id(&head, repository.get(), "HEAD"));
    auto target = make<Object>(git_object_lookup, repository.get(), &head, GIT_OBJECT_COMMIT);
    auto tagger = make<Signature>(git_signature_now, "Test", "test@localhost");
    git_oid id;
    // The last argument is "force": with 0 an existing tag of that name is an error and is not
    // replaced.
    check(git_tag_create(&id, repository.get(), name.toUtf8().constData(), target.get(),
                         tagger.get(), message.constData(), 0));
}

} // namespace morvane::test
