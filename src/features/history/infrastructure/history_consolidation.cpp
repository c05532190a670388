#include "features/history/infrastructure/history_consolidation.h"

#include "core/base/log.h"
#include "core/base/worker_pools.h"
#include "features/history/infrastructure/git_operation_queue.h"
#include "features/history/infrastructure/git_temporaries.h"
#include "features/history/infrastructure/git_workspace_repository.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDeadlineTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <git2/sys/odb_backend.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace morvane::history {
namespace {

// A few versions of a long book's chapters: below this, gathering would cost more than it saves.
constexpr qint64 kLeastLooseBytes = 64 * 1024;
// Loose objects are gathered once they weigh a tenth of the packs: the whole history is packed
// anew each time, so a longer history is gathered less often, and a file saved at rest never
// holds more than a tenth of its packed history in loose objects.
constexpr qint64 kPackedShare = 10;
// Versions keep coming while a gathering runs, and stay loose until the next one: the delta
// search of a long history is shared by a few threads, so that a burst of versions does not
// outrun it. Few, and lowered like the gathering itself, so the window and the author's own
// work come first.
int gatheringThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

QString objectsFolder(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".git/objects"));
}

QString packFolder(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".git/objects/pack"));
}

QString buildingFolder(const QString &folder)
{
    return QDir(folder).filePath(gatheringFolder());
}

struct LooseFile
{
    QString path;
    git_oid id;
    qint64 bytes = 0;
};

std::vector<LooseFile> listLoose(const QString &folder)
{
    static const QRegularExpression fanOut(QStringLiteral("^[0-9a-f]{2}$"));
    static const QRegularExpression rest(QStringLiteral("^[0-9a-f]{38}$"));
    std::vector<LooseFile> loose;
    const QDir objects(objectsFolder(folder));
    for (const QString &prefix : objects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!fanOut.match(prefix).hasMatch())
            continue;
        const QDir inner(objects.filePath(prefix));
        for (const QFileInfo &file : inner.entryInfoList(QDir::Files | QDir::Hidden)) {
            if (!rest.match(file.fileName()).hasMatch())
                continue;
            LooseFile entry { file.filePath(), {}, file.size() };
            if (git_oid_fromstr(&entry.id, (prefix + file.fileName()).toLatin1().constData()) < 0)
                continue;
            loose.push_back(std::move(entry));
        }
    }
    return loose;
}

// The packs by their path without extension, those with an index only: a pack without one is
// not read by git.
QStringList listPacks(const QString &folder)
{
    QStringList packs;
    const QDir pack(packFolder(folder));
    for (const QString &index : pack.entryList({ QStringLiteral("pack-*.idx") }, QDir::Files)) {
        const QString base = pack.filePath(index.chopped(4));
        if (QFileInfo::exists(base + QStringLiteral(".pack")))
            packs.append(base);
    }
    return packs;
}

void syncPath(const QString &path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor
        = ::open(name.constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (descriptor < 0 || ::fsync(descriptor) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        throw GitEngineException(
            QStringLiteral("Упакованная история не записана на диск: ") + path);
    }
    ::close(descriptor);
}

// What a gathering killed on its way left: the folder it built its pack in, libgit2's and git's
// temporary packs, and a pack whose index never came (the index is put in place after its pack).
// Only a gathering writes packs, and gatherings of one folder never run side by side.
void removeLeftovers(const QString &folder)
{
    const QString building = buildingFolder(folder);
    if (QFileInfo(building).isDir() && QDir(building).removeRecursively())
        qCInfo(lcHistory).noquote() << "Удалена прерванная упаковка истории";
    const QDir pack(packFolder(folder));
    for (const QString &name : pack.entryList(QDir::Files | QDir::Hidden)) {
        bool leftover = isGitTemporary(QStringLiteral(".git/objects/pack/") + name);
        if (name.startsWith(QStringLiteral("pack-")) && name.endsWith(QStringLiteral(".pack")))
            leftover = !QFileInfo::exists(pack.filePath(name.chopped(5) + QStringLiteral(".idx")));
        if (leftover && QFile::remove(pack.filePath(name)))
            qCInfo(lcHistory).noquote() << "Удалён остаток прерванной упаковки истории: " + name;
    }
}

// A folder made where there was none, durably: its parent is synced too.
void makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw GitEngineException(QStringLiteral("Не удалось создать папку истории: ") + path);
    syncPath(QFileInfo(path).absolutePath(), true);
}

qint64 threadProcessorMs()
{
    timespec spent {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1000000;
}

using Odb = libgit2::Handle<git_odb, git_odb_free>;
using PackBuilder = libgit2::Handle<git_packbuilder, git_packbuilder_free>;

// An object database of one pack alone, to ask what that pack holds.
Odb onePackOdb(const QString &base)
{
    auto odb = libgit2::make<Odb>(git_odb_new);
    git_odb_backend *backend = nullptr;
    const QByteArray index = QFile::encodeName(base + QStringLiteral(".idx"));
    libgit2::check(git_odb_backend_one_pack(&backend, index.constData()));
    if (const int added = git_odb_add_backend(odb.get(), backend, 1); added < 0) {
        backend->free(backend);
        libgit2::check(added);
    }
    return odb;
}

std::vector<git_oid> objectsOf(git_odb *odb)
{
    std::vector<git_oid> ids;
    libgit2::check(git_odb_foreach(
        odb,
        [](const git_oid *id, void *payload) {
            static_cast<std::vector<git_oid> *>(payload)->push_back(*id);
            return 0;
        },
        &ids));
    return ids;
}

bool stopWasAsked(const GatheringTurn *turn)
{
    return (turn && turn->stopped()) || workersClosing();
}

[[noreturn]] void stopGathering()
{
    throw GitEngineException(QStringLiteral("Упаковка истории прервана: проект закрывается."));
}

// A libgit2 failure, or the stop the turn asked for. libgit2 hears the stop through its progress
// callbacks no more often than twice a second: between its calls the stop is asked here too.
void checkGathering(int result, const GatheringTurn *turn)
{
    if (stopWasAsked(turn))
        stopGathering();
    libgit2::check(result);
}

struct WriteProgress
{
    const GatheringHook *hook = nullptr;
    const GatheringTurn *turn = nullptr;
    bool told = false;
};

// libgit2 gives up when a progress callback answers anything but 0.
int stopAsked(const GatheringTurn *turn)
{
    return stopWasAsked(turn) ? -1 : 0;
}

QMutex gatheringTurnsMutex;
QHash<QString, std::weak_ptr<GatheringTurn>> gatheringTurns;

} // namespace

std::shared_ptr<GatheringTurn> GatheringTurn::take(const QString &folder)
{
    const QString key = GitOperationQueue::queueKey(folder);
    QMutexLocker lock(&gatheringTurnsMutex);
    if (gatheringTurns.value(key).lock())
        return nullptr;
    auto turn = std::make_shared<GatheringTurn>();
    gatheringTurns.insert(key, turn);
    return turn;
}

void GatheringTurn::stop(const QString &folder)
{
    std::shared_ptr<GatheringTurn> turn;
    {
        QMutexLocker lock(&gatheringTurnsMutex);
        turn = gatheringTurns.value(GitOperationQueue::queueKey(folder)).lock();
    }
    if (!turn)
        return;
    turn->m_stopped = true;
    QMutexLocker lock(&turn->m_mutex);
    turn->m_built.wakeAll();
}

void GatheringTurn::setBuilding(bool building) const
{
    QMutexLocker lock(&m_mutex);
    m_building = building;
    if (!building)
        m_built.wakeAll();
}

int GatheringTurn::waiting() const
{
    QMutexLocker lock(&m_mutex);
    return m_waiting;
}

void GatheringTurn::waitIfFarBehind(const QString &folder)
{
    std::shared_ptr<GatheringTurn> turn;
    {
        QMutexLocker lock(&gatheringTurnsMutex);
        turn = gatheringTurns.value(GitOperationQueue::queueKey(folder)).lock();
    }
    if (!turn)
        return;
    {
        QMutexLocker lock(&turn->m_mutex);
        if (!turn->m_building)
            return;
    }
    const LooseObjects loose = looseObjectsOf(folder);
    const qint64 packed = packedBytesOf(folder);
    if (loose.bytes < std::max(2 * kLeastLooseBytes, packed * 2 / kPackedShare))
        return;
    qCInfo(lcHistory).noquote()
        << QStringLiteral("Снимок ждёт упаковки истории: %1 КиБ не упакованы при %2 КиБ в упаковке")
               .arg(loose.bytes / 1024)
               .arg(packed / 1024);
    QMutexLocker lock(&turn->m_mutex);
    ++turn->m_waiting;
    // Asked again now and then: the program's end is not announced to the turn.
    while (turn->m_building && !turn->stopped() && !workersClosing())
        turn->m_built.wait(&turn->m_mutex, QDeadlineTimer(100));
    --turn->m_waiting;
}

LooseObjects looseObjectsOf(const QString &folder)
{
    LooseObjects loose;
    for (const LooseFile &file : listLoose(folder)) {
        ++loose.count;
        loose.bytes += file.bytes;
    }
    return loose;
}

qint64 packedBytesOf(const QString &folder)
{
    qint64 bytes = 0;
    for (const QString &base : listPacks(folder))
        bytes += QFileInfo(base + QStringLiteral(".pack")).size();
    return bytes;
}

bool gatheringDue(const LooseObjects &loose, qint64 packedBytes)
{
    return loose.count > 0 && loose.bytes >= std::max(kLeastLooseBytes, packedBytes / kPackedShare);
}

std::optional<GatheredObjects> gatherObjects(
    const QString &folder, bool evenIfNotDue, const GatheringHook &hook, const GatheringTurn *turn)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 processorBefore = threadProcessorMs();
    if (turn)
        turn->setBuilding(true);
    const auto doneBuilding = qScopeGuard([turn] {
        if (turn)
            turn->setBuilding(false);
    });
    removeLeftovers(folder);
    // Listed before the objects are counted, so that each of them is in the new pack; objects a
    // commit adds meanwhile stay loose until the next gathering.
    const std::vector<LooseFile> loose = listLoose(folder);
    const QStringList packs = listPacks(folder);
    if (loose.empty())
        return std::nullopt;
    if (!evenIfNotDue) {
        qint64 looseBytes = 0;
        for (const LooseFile &file : loose)
            looseBytes += file.bytes;
        if (!gatheringDue({ qsizetype(loose.size()), looseBytes }, packedBytesOf(folder)))
            return std::nullopt;
    }

    const auto repository = GitWorkspaceRepository::open(folder);
    auto odb = libgit2::make<Odb>(git_repository_odb, repository.get());
    auto builder = libgit2::make<PackBuilder>(git_packbuilder_new, repository.get());
    git_packbuilder_set_threads(builder.get(), unsigned(gatheringThreads()));
    libgit2::check(git_packbuilder_set_callbacks(
        builder.get(),
        [](int, uint32_t, uint32_t, void *payload) {
            return stopAsked(static_cast<const GatheringTurn *>(payload));
        },
        const_cast<GatheringTurn *>(turn)));
    // Through the history first, so that each version of a file carries the file's name and is
    // paired with its neighbours; then everything else the repository holds (the tags, and any
    // object no snapshot names), which is kept rather than judged.
    if (repository.headCommit()) {
        auto walk = libgit2::make<libgit2::RevWalk>(git_revwalk_new, repository.get());
        libgit2::check(git_revwalk_push_head(walk.get()));
        checkGathering(git_packbuilder_insert_walk(builder.get(), walk.get()), turn);
    }
    for (const git_oid &id : objectsOf(odb.get()))
        checkGathering(git_packbuilder_insert(builder.get(), &id, nullptr), turn);

    WriteProgress progress { &hook, turn, false };
    const QString building = buildingFolder(folder);
    makeFolder(building);
    const QByteArray target = QFile::encodeName(building);
    checkGathering(git_packbuilder_write(
                       builder.get(), target.constData(), 0,
                       [](const git_indexer_progress *, void *payload) {
                           auto *state = static_cast<WriteProgress *>(payload);
                           if (!state->told && *state->hook) {
                               state->told = true;
                               (*state->hook)(GatheringStage::writingPack);
                           }
                           return stopAsked(state->turn);
                       },
                       &progress),
        turn);
    const char *name = git_packbuilder_name(builder.get());
    if (!name)
        throw GitEngineException(QStringLiteral("Упакованная история не получила имени."));
    const QString packName = QStringLiteral("pack-") + QString::fromLatin1(name);
    const QString built = QDir(building).filePath(packName);
    syncPath(built + QStringLiteral(".pack"), false);
    syncPath(built + QStringLiteral(".idx"), false);
    syncPath(building, true);
    if (hook)
        hook(GatheringStage::packDurable);

    // Nothing is let go that the new pack does not hold, whatever made it so.
    const Odb gathered = onePackOdb(built);
    GatheredObjects result { built, QDir(packFolder(folder)).filePath(packName), {} };
    for (const QString &old : packs) {
        if (old == result.pack)
            continue;
        for (const git_oid &id : objectsOf(onePackOdb(old).get())) {
            if (!git_odb_exists(gathered.get(), &id))
                throw GitEngineException(QStringLiteral("Новая упаковка истории неполна."));
        }
        result.superseded << old + QStringLiteral(".idx") << old + QStringLiteral(".pack");
        if (QFileInfo::exists(old + QStringLiteral(".rev")))
            result.superseded << old + QStringLiteral(".rev");
    }
    for (const LooseFile &file : loose) {
        if (git_odb_exists(gathered.get(), &file.id))
            result.superseded << file.path;
    }
    // The time a gathering takes beside the processor it had tells a starved one from a slow one.
    qCInfo(lcHistory).noquote() << QStringLiteral("История упакована: %1 КиБ за %2 мс (процессор %3 мс)")
                                       .arg(QFileInfo(built + QStringLiteral(".pack")).size() / 1024)
                                       .arg(clock.elapsed())
                                       .arg(threadProcessorMs() - processorBefore);
    return result;
}

void installGathered(const GatheredObjects &gathered, const GatheringHook &hook)
{
    const QString builtPack = gathered.built + QStringLiteral(".pack");
    const QString builtIndex = gathered.built + QStringLiteral(".idx");
    if (!QFileInfo::exists(builtIndex) || !QFileInfo::exists(builtPack))
        throw GitEngineException(QStringLiteral("Упакованная история пропала до уборки."));
    const QString packs = QFileInfo(gathered.pack).absolutePath();
    // A history unpacked from a project file has no empty folders: the pack folder may be gone.
    makeFolder(packs);
    // The pack first: git reads a pack only once its index is there.
    for (const QString &extension : { QStringLiteral(".pack"), QStringLiteral(".idx") }) {
        const QByteArray from = QFile::encodeName(gathered.built + extension);
        const QByteArray to = QFile::encodeName(gathered.pack + extension);
        if (::rename(from.constData(), to.constData()) != 0) {
            throw GitEngineException(
                QStringLiteral("Упакованная история не встала на место: ") + gathered.pack);
        }
    }
    syncPath(packs, true);
    QDir(QFileInfo(gathered.built).absolutePath()).removeRecursively();
    if (hook)
        hook(GatheringStage::packInPlace);
    bool toldLoose = false;
    for (const QString &path : gathered.superseded) {
        QFile::remove(path);
        if (hook && !toldLoose && !path.contains(QStringLiteral("/pack/"))) {
            toldLoose = true;
            hook(GatheringStage::removingLoose);
        }
    }
    if (hook)
        hook(GatheringStage::removed);
}

} // namespace morvane::history
