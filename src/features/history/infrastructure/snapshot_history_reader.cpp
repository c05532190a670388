#include "features/history/infrastructure/snapshot_history_reader.h"

#include "core/base/background.h"
#include "core/base/morvane_exception.h"
#include "core/base/worker_pools.h"
#include "features/history/domain/chapter_digest.h"
#include "features/history/infrastructure/git_workspace_repository.h"
#include "features/history/infrastructure/history_cache.h"
#include "features/history/infrastructure/history_tracking_policy.h"

#include <QHash>
#include <QMap>
#include <QMutex>

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <deque>

namespace morvane::history {
namespace {

// Fewer threads than the machine has, so that the shared pool stays free for the folder's other
// git operations and the book's own workers.
int historyThreads()
{
    return std::max(1, QThread::idealThreadCount() - 2);
}

// The chapters of one snapshot are decoded on a pool of their own, not on the counting pool: the
// counting workers wait for them, and on a small machine they would hold every thread of their
// own pool while waiting for work queued behind themselves. The counting pool goes first (members
// go in reverse): a counting thread still at work hands chapters to the decoding pool.
struct HistoryPools
{
    WorkerPool decoding;
    WorkerPool counting;

    HistoryPools()
    {
        decoding.setMaxThreadCount(historyThreads());
        counting.setMaxThreadCount(historyThreads());
    }
};

HistoryPools &historyPools()
{
    static HistoryPools pools;
    return pools;
}

QThreadPool &chapterDecodingPool()
{
    return historyPools().decoding;
}

struct VersionInfo
{
    QString name;
    std::optional<QString> comment;
    std::optional<QString> scope;
};

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get<std::string>());
}

// The label, comment and scope of a tag; for a lightweight tag, or one whose message cannot be
// read, only the name is known.
VersionInfo readVersion(const GitWorkspaceRepository &repository, const QString &tagName,
                        const git_oid &target)
{
    VersionInfo version { tagName, std::nullopt, std::nullopt };
    git_tag *raw = nullptr;
    if (git_tag_lookup(&raw, repository.get(), &target) < 0)
        return version;
    const libgit2::Tag tag(raw);
    const char *rawMessage = git_tag_message(tag.get());
    const QString message = QString::fromUtf8(rawMessage ? rawMessage : "").trimmed();
    if (message.startsWith(u'{')) {
        const std::optional<Json> parsed = json::parse(message.toUtf8());
        if (!parsed)
            return version;
        if (parsed->is_object()) {
            const auto marker = parsed->find("morvaneVersion");
            if (marker != parsed->end() && marker->is_number() && *marker == 1) {
                const auto label = parsed->find("label");
                if (label != parsed->end() && !label->is_null() && !label->is_string())
                    return version;
                if (const auto text = optionalText(*parsed, "label"))
                    version.name = *text;
                version.comment = optionalText(*parsed, "comment");
                version.scope = optionalText(*parsed, "scope");
                return version;
            }
        }
    }
    if (!message.isEmpty())
        version.name = message;
    return version;
}

// Commit id → version; when several tags name one commit, the one listed later wins.
QHash<QString, VersionInfo> readVersions(const GitWorkspaceRepository &repository)
{
    git_strarray names {};
    libgit2::check(git_tag_list(&names, repository.get()));
    std::unique_ptr<git_strarray, void (*)(git_strarray *)> owned(&names, git_strarray_dispose);
    QHash<QString, VersionInfo> versions;
    for (size_t i = 0; i < names.count; ++i) {
        const QString name = QString::fromUtf8(names.strings[i]);
        const QByteArray reference = QByteArrayLiteral("refs/tags/") + names.strings[i];
        auto ref = libgit2::make<libgit2::Reference>(git_reference_lookup, repository.get(),
                                                     reference.constData());
        auto commit = libgit2::make<libgit2::Object>(git_reference_peel, ref.get(),
                                                     GIT_OBJECT_COMMIT);
        const git_oid *target = git_reference_target(ref.get());
        VersionInfo version = target ? readVersion(repository, name, *target)
                                     : VersionInfo { name, std::nullopt, std::nullopt };
        versions.insert(libgit2::oidToString(*git_object_id(commit.get())), version);
    }
    return versions;
}

// Chapter file path → blob id, in tree order.
struct BlobMap
{
    QList<QString> paths;
    QHash<QString, git_oid> ids;
};

BlobMap documentBlobs(const GitWorkspaceRepository &repository, const git_tree *tree)
{
    BlobMap map;
    git_tree_entry *rawEntry = nullptr;
    const int found = git_tree_entry_bypath(&rawEntry, tree, "content/documents");
    if (found == GIT_ENOTFOUND)
        return map;
    libgit2::check(found);
    const libgit2::TreeEntry entry(rawEntry);
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE)
        return map;
    auto folder = libgit2::make<libgit2::Tree>(git_tree_lookup, repository.get(),
                                               git_tree_entry_id(entry.get()));
    const size_t count = git_tree_entrycount(folder.get());
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry *child = git_tree_entry_byindex(folder.get(), i);
        const QString name = QString::fromUtf8(git_tree_entry_name(child));
        if (git_tree_entry_type(child) != GIT_OBJECT_BLOB || !name.endsWith(u".json"))
            continue;
        const QString path = kChapterDocumentsFolder + name;
        map.paths.append(path);
        map.ids.insert(path, *git_tree_entry_id(child));
    }
    return map;
}

// A quitting program is not kept by a count nobody will see: asked before each snapshot and each
// window of a snapshot's chapters, so that a count stops within a window's decoding.
void stopIfClosing()
{
    if (workersClosing())
        throw MorvaneException(QStringLiteral("Программа закрывается: подсчёт истории прерван."));
}

std::atomic<qsizetype> mostDecodedAtOnce = 0;

void noteDecodedAtOnce(qsizetype count)
{
    qsizetype most = mostDecodedAtOnce.load();
    while (count > most && !mostDecodedAtOnce.compare_exchange_weak(most, count)) { }
}

std::atomic<qsizetype> versionsDecoded = 0;

// The chapter versions counted lately, by blob id, for the whole program: git names a version by
// its content, so the version a snapshot wrote is not counted again as the one the next snapshot
// changed, whichever listing measures that one.
class CountedVersions
{
public:
    static CountedVersions &shared()
    {
        static CountedVersions versions;
        return versions;
    }

    std::optional<std::optional<ChapterDigest>> find(const QString &blobId)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_digests.constFind(blobId);
        if (it == m_digests.cend())
            return std::nullopt;
        return *it;
    }

    void keep(const QString &blobId, const std::optional<ChapterDigest> &digest)
    {
        QMutexLocker lock(&m_mutex);
        if (m_digests.contains(blobId))
            return;
        if (m_order.size() >= kCapacity) {
            m_digests.remove(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(blobId);
        m_digests.insert(blobId, digest);
    }

    void forget()
    {
        QMutexLocker lock(&m_mutex);
        m_digests = {};
        m_order = {};
    }

private:
    // A few dozen chapters: the versions the next commits of an author's session change.
    static constexpr size_t kCapacity = 64;
    QMutex m_mutex;
    QHash<QString, std::optional<ChapterDigest>> m_digests;
    std::deque<QString> m_order;
};

std::optional<ChapterDigest> decodeVersion(const QByteArray &text)
{
    ++versionsDecoded;
    try {
        return digestChapter(text, DigestDetail::textOnly);
    } catch (const std::exception &) {
        // An undecodable version counts as absent on its side.
        return std::nullopt;
    }
}

// The last few chapter digests by blob id: a chapter that stays unchanged over several
// snapshots is decoded once.
class DigestCache
{
public:
    explicit DigestCache(const GitWorkspaceRepository &repository)
        : m_repository(repository)
    {
    }

    std::optional<ChapterDigest> digest(const git_oid &blobId)
    {
        const QString key = libgit2::oidToString(blobId);
        if (const auto it = m_digests.constFind(key); it != m_digests.cend())
            return *it;
        if (const auto it = m_prepared.constFind(key); it != m_prepared.cend())
            return *it;
        std::optional<ChapterDigest> digest;
        if (auto counted = CountedVersions::shared().find(key)) {
            digest = std::move(*counted);
        } else if (const std::optional<QByteArray> bytes = m_repository.blobBytes(blobId)) {
            digest = decodeVersion(*bytes);
            CountedVersions::shared().keep(key, digest);
        }
        if (m_order.size() >= kCapacity) {
            m_digests.remove(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(key);
        m_digests.insert(key, digest);
        return digest;
    }

    // The digests of many blobs at once (a window of a snapshot that wrote many chapters): the
    // blobs are read here, their texts digested on the decoding threads side by side. Kept until
    // the next call or forgetPrepared(), beside the last few.
    void prepare(const QList<git_oid> &blobIds)
    {
        m_prepared.clear();
        QList<QByteArray> texts;
        QList<QString> keys;
        for (const git_oid &blobId : blobIds) {
            const QString key = libgit2::oidToString(blobId);
            if (m_digests.contains(key) || keys.contains(key) || m_prepared.contains(key))
                continue;
            if (auto counted = CountedVersions::shared().find(key)) {
                m_prepared.insert(key, std::move(*counted));
                continue;
            }
            keys.append(key);
            texts.append(m_repository.blobBytes(blobId).value_or(QByteArray()));
        }
        const QList<std::optional<ChapterDigest>> digests = QtConcurrent::blockingMapped(
            &chapterDecodingPool(), texts,
            [](const QByteArray &text) -> std::optional<ChapterDigest> {
                lowerCurrentThread(kHistoryBelowWindow);
                // The chapters still queued are let go at once; what they would have counted is
                // never kept.
                if (text.isNull() || workersClosing())
                    return std::nullopt;
                return decodeVersion(text);
            });
        stopIfClosing();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            m_prepared.insert(keys.at(i), digests.at(i));
            CountedVersions::shared().keep(keys.at(i), digests.at(i));
        }
        noteDecodedAtOnce(m_prepared.size() + m_digests.size());
    }

    void forgetPrepared() { m_prepared.clear(); }

private:
    static constexpr size_t kCapacity = 8;
    const GitWorkspaceRepository &m_repository;
    QHash<QString, std::optional<ChapterDigest>> m_prepared;
    QHash<QString, std::optional<ChapterDigest>> m_digests;
    std::deque<QString> m_order;
};

Json measureCommit(git_commit *commit, const BlobMap &after, const BlobMap &before,
                   DigestCache &digests)
{
    QList<QString> paths = before.paths;
    for (const QString &path : after.paths) {
        if (!before.ids.contains(path))
            paths.append(path);
    }
    // Past a few chapters, decoding them side by side pays for the handing over.
    constexpr qsizetype kManyChapters = 8;
    // The changed chapters are digested a window at a time: a snapshot that wrote the whole book
    // (the first one always does) never has more than a window of its chapters read and decoded
    // at once, where it had the whole book's text twice over, as stored and as counted.
    constexpr qsizetype kWindow = 64;
    struct Changed
    {
        QString path;
        std::optional<git_oid> before;
        std::optional<git_oid> after;
    };
    QList<Changed> changed;
    for (const QString &path : std::as_const(paths)) {
        const auto beforeId = before.ids.constFind(path);
        const auto afterId = after.ids.constFind(path);
        const bool hasBefore = beforeId != before.ids.cend();
        const bool hasAfter = afterId != after.ids.cend();
        if (hasBefore && hasAfter && git_oid_equal(&*beforeId, &*afterId))
            continue;
        changed.append({ path, hasBefore ? std::optional(*beforeId) : std::nullopt,
            hasAfter ? std::optional(*afterId) : std::nullopt });
    }
    WordCounts beforeCounts;
    WordCounts afterCounts;
    Json changes = Json::array();
    for (qsizetype from = 0; from < changed.size(); from += kWindow) {
        stopIfClosing();
        const qsizetype to = std::min(changed.size(), from + kWindow);
        QList<git_oid> windowBlobs;
        for (qsizetype i = from; i < to; ++i) {
            if (changed.at(i).before)
                windowBlobs.append(*changed.at(i).before);
            if (changed.at(i).after)
                windowBlobs.append(*changed.at(i).after);
        }
        if (windowBlobs.size() > kManyChapters)
            digests.prepare(windowBlobs);
        for (qsizetype i = from; i < to; ++i) {
            const Changed &chapter = changed.at(i);
            const auto beforeDigest
                = chapter.before ? digests.digest(*chapter.before) : std::nullopt;
            const auto afterDigest = chapter.after ? digests.digest(*chapter.after) : std::nullopt;
            if (!beforeDigest && !afterDigest)
                continue;
            if (beforeDigest && afterDigest && beforeDigest->text == afterDigest->text)
                continue;
            const WordCounts empty;
            const WordCounts &beforeWords = beforeDigest ? beforeDigest->wordCounts : empty;
            const WordCounts &afterWords = afterDigest ? afterDigest->wordCounts : empty;
            mergeWordCounts(beforeCounts, beforeWords);
            mergeWordCounts(afterCounts, afterWords);
            const WordDelta delta = wordCountsDelta(beforeWords, afterWords);
            const ChapterDigest &named = afterDigest ? *afterDigest : *beforeDigest;
            Json change = Json::object();
            change["documentId"] = json::toStd(named.id.value_or(chapterIdOfPath(chapter.path)));
            change["title"] = json::toStd(named.title);
            change["kind"] = !beforeDigest ? "added" : !afterDigest ? "removed" : "modified";
            change["wordsAdded"] = delta.added;
            change["wordsRemoved"] = delta.removed;
            changes.push_back(std::move(change));
        }
    }
    digests.forgetPrepared();
    const WordDelta total = wordCountsDelta(beforeCounts, afterCounts);
    const qint64 seconds = git_commit_time(commit);
    const char *summary = git_commit_summary(commit);
    Json record = Json::object();
    record["id"] = libgit2::oidToString(*git_commit_id(commit)).toStdString();
    record["occurredAt"] = UtcTime::fromMicroseconds(seconds * 1000000).toIsoString().toStdString();
    record["message"] = summary ? std::string(summary) : std::string();
    record["wordsAdded"] = total.added;
    record["wordsRemoved"] = total.removed;
    record["documentsChanged"] = changes.size();
    record["documentChanges"] = std::move(changes);
    return record;
}

void attachVersion(GitSnapshot::Fields &fields, const QHash<QString, VersionInfo> &versions)
{
    if (const auto version = versions.constFind(fields.id); version != versions.cend()) {
        fields.versionName = version->name;
        fields.versionComment = version->comment;
        fields.versionScope = version->scope;
    }
}

GitSnapshot decodeSnapshot(const Json &record, const QHash<QString, VersionInfo> &versions)
{
    GitSnapshot::Fields fields;
    fields.id = json::stringOr(record, "id");
    fields.occurredAt = UtcTime::parseIso(json::stringOr(record, "occurredAt")).value_or(UtcTime());
    fields.message = json::stringOr(record, "message");
    fields.wordsAdded = int(json::intOr(record, "wordsAdded", 0));
    fields.wordsRemoved = int(json::intOr(record, "wordsRemoved", 0));
    fields.documentsChanged = int(json::intOr(record, "documentsChanged", 0));
    const auto changes = record.find("documentChanges");
    if (changes != record.end() && changes->is_array()) {
        for (const Json &change : *changes) {
            if (!change.is_object())
                continue;
            fields.documentChanges.append(GitDocumentChange(
                    json::stringOr(change, "documentId"), json::stringOr(change, "title"),
                    json::stringOr(change, "kind"), int(json::intOr(change, "wordsAdded", 0)),
                    int(json::intOr(change, "wordsRemoved", 0))));
        }
    }
    attachVersion(fields, versions);
    return GitSnapshot(std::move(fields));
}


Json snapshotRecord(const GitSnapshot &snapshot)
{
    Json changes = Json::array();
    for (const GitDocumentChange &change : snapshot.documentChanges()) {
        Json object = Json::object();
        object["documentId"] = json::toStd(change.documentId());
        object["title"] = json::toStd(change.title());
        object["kind"] = json::toStd(change.kind());
        object["wordsAdded"] = change.wordsAdded();
        object["wordsRemoved"] = change.wordsRemoved();
        changes.push_back(std::move(object));
    }
    Json record = Json::object();
    record["id"] = json::toStd(snapshot.id());
    record["occurredAt"] = snapshot.occurredAt().toIsoString().toStdString();
    record["message"] = json::toStd(snapshot.message());
    record["wordsAdded"] = snapshot.wordsAdded();
    record["wordsRemoved"] = snapshot.wordsRemoved();
    record["documentsChanged"] = snapshot.documentsChanged();
    record["documentChanges"] = std::move(changes);
    return record;
}

} // namespace

void forgetCountedVersions()
{
    CountedVersions::shared().forget();
}

qsizetype chapterVersionsDecoded()
{
    return versionsDecoded.load();
}

qsizetype mostChapterVersionsDecodedAtOnce()
{
    return mostDecodedAtOnce.load();
}

QList<GitSnapshot> readHistoryOutline(const QString &folder)
{
    // A working folder opened anew has no cache of its own yet: the user's copy stands in for it.
    const std::optional<Json> folderCache = readHistoryCache(folder);
    const std::optional<Json> cached = folderCache ? folderCache : readKeptHistory(folder);
    QHash<QString, const Json *> cachedById;
    if (cached) {
        for (const Json &record : *cached) {
            if (record.is_object() && record.contains("id") && record["id"].is_string())
                cachedById.insert(json::toQString(record["id"].get<std::string>()), &record);
        }
    }

    const auto repository = GitWorkspaceRepository::open(folder);
    const QHash<QString, VersionInfo> versions = readVersions(repository);
    QList<GitSnapshot> snapshots;
    bool unmeasuredAny = false;
    if (repository.headCommit()) {
        auto walk = libgit2::make<libgit2::RevWalk>(git_revwalk_new, repository.get());
        libgit2::check(git_revwalk_push_head(walk.get()));
        git_oid id;
        int next = 0;
        while ((next = git_revwalk_next(&id, walk.get())) == 0) {
            const QString commitId = libgit2::oidToString(id);
            const auto hit = cachedById.constFind(commitId);
            if (hit != cachedById.cend() && folderCache) {
                snapshots.append(decodeSnapshot(**hit, versions));
                continue;
            }
            auto commit = libgit2::make<libgit2::Commit>(git_commit_lookup, repository.get(), &id);
            const char *summary = git_commit_summary(commit.get());
            GitSnapshot::Fields fields;
            fields.id = commitId;
            fields.occurredAt = UtcTime::fromMicroseconds(qint64(git_commit_time(commit.get())) * 1000000);
            fields.message = QString::fromUtf8(summary ? summary : "");
            // The user's copy outlives the folder and is anyone's to edit: a record is taken only
            // when what the commit itself says agrees with it.
            if (hit != cachedById.cend()) {
                GitSnapshot kept = decodeSnapshot(**hit, versions);
                if (kept.message() == fields.message && kept.occurredAt() == fields.occurredAt) {
                    snapshots.append(std::move(kept));
                    continue;
                }
            }
            // What the commit itself says is read now; what it changed is measured later.
            unmeasuredAny = true;
            fields.measured = false;
            attachVersion(fields, versions);
            snapshots.append(GitSnapshot(std::move(fields)));
        }
        if (next != GIT_ITEROVER)
            libgit2::check(next);
    }
    // A cache holding snapshots the history no longer has is rewritten even when there is
    // nothing to measure; with something to measure, the measuring writes it.
    const qsizetype cachedCount = cached ? qsizetype(cached->size()) : 0;
    if (!unmeasuredAny && (snapshots.size() != cachedCount || !folderCache)) {
        Json records = Json::array();
        for (const GitSnapshot &snapshot : std::as_const(snapshots))
            records.push_back(snapshotRecord(snapshot));
        writeHistoryCache(folder, records);
    }
    return snapshots;
}

QThreadPool &historyCountingPool()
{
    return historyPools().counting;
}

QList<GitSnapshot> measureSnapshots(const QString &folder, const QStringList &ids)
{
    // The window and the git operation the author waits for come first.
    lowerCurrentThread(kHistoryBelowWindow);
    const auto repository = GitWorkspaceRepository::open(folder);
    DigestCache digests(repository);
    git_oid rememberedTree {};
    BlobMap rememberedBlobs;
    bool remembered = false;
    QList<GitSnapshot> measured;
    measured.reserve(ids.size());
    for (const QString &commitId : ids) {
        stopIfClosing();
        const git_oid id = GitWorkspaceRepository::parseSnapshotId(commitId);
        auto commit = libgit2::make<libgit2::Commit>(git_commit_lookup, repository.get(), &id);
        const git_oid *treeId = git_commit_tree_id(commit.get());
        BlobMap after;
        if (remembered && git_oid_equal(treeId, &rememberedTree)) {
            after = rememberedBlobs;
        } else {
            auto tree = libgit2::make<libgit2::Tree>(git_commit_tree, commit.get());
            after = documentBlobs(repository, tree.get());
        }
        BlobMap before;
        remembered = false;
        if (git_commit_parentcount(commit.get()) > 0) {
            auto parent = libgit2::make<libgit2::Commit>(git_commit_parent, commit.get(), 0u);
            auto parentTree = libgit2::make<libgit2::Tree>(git_commit_tree, parent.get());
            before = documentBlobs(repository, parentTree.get());
            rememberedTree = *git_tree_id(parentTree.get());
            rememberedBlobs = before;
            remembered = true;
        }
        measured.append(decodeSnapshot(measureCommit(commit.get(), after, before, digests), {}));
    }
    return measured;
}

QList<GitSnapshot> completeHistory(const QString &folder, QList<GitSnapshot> outline,
                                   const QList<GitSnapshot> &measured)
{
    QHash<QString, const GitSnapshot *> byId;
    for (const GitSnapshot &snapshot : measured)
        byId.insert(snapshot.id(), &snapshot);
    bool measuredAny = false;
    Json records = Json::array();
    for (GitSnapshot &snapshot : outline) {
        if (!snapshot.measured()) {
            const auto found = byId.constFind(snapshot.id());
            if (found == byId.cend())
                continue;
            GitSnapshot::Fields fields = (*found)->fields();
            fields.versionName = snapshot.versionName();
            fields.versionComment = snapshot.versionComment();
            fields.versionScope = snapshot.versionScope();
            snapshot = GitSnapshot(std::move(fields));
            measuredAny = true;
        }
        records.push_back(snapshotRecord(snapshot));
    }
    if (measuredAny)
        writeHistoryCache(folder, records);
    return outline;
}

QList<GitSnapshot> readHistory(const QString &folder)
{
    QList<GitSnapshot> outline = readHistoryOutline(folder);
    QStringList unmeasured;
    for (const GitSnapshot &snapshot : std::as_const(outline)) {
        if (!snapshot.measured())
            unmeasured.append(snapshot.id());
    }
    if (unmeasured.isEmpty())
        return outline;
    return completeHistory(folder, std::move(outline), measureSnapshots(folder, unmeasured));
}

} // namespace morvane::history
