// Keeps a working folder's history compact: every commit leaves its objects loose, one deflated
// file each, and a chapter changed a hundred times is a hundred whole copies; gathered into one
// pack they are stored as differences. Gathering builds a new pack of every object while the
// folder's other work goes on (git never changes an object), in a folder of its own that no
// packing of the project file seals; putting it in place and removing what it supersedes wait
// for the folder's write order, since a packing of the project file reads ".git" file by file.
// So a project file never holds a pack half written, nor the new pack beside the objects it
// replaces.
//
// Crash safety: the pack and its index are written under temporary names, renamed, and synced
// to the disk before they are put in place, and in place before anything they hold is removed;
// a process killed at any moment leaves every object readable, at worst twice, and what it left
// is removed by the next gathering.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace morvane::history {

struct LooseObjects
{
    qsizetype count = 0;
    // As they lie on disk: deflated, one file each.
    qint64 bytes = 0;
};

// The loose objects of the folder's history.
LooseObjects looseObjectsOf(const QString &folder);
// The bytes of the folder's packs.
qint64 packedBytesOf(const QString &folder);

// Whether the loose objects weigh enough beside the packs to be gathered: a few versions' worth
// of a long book, a tenth of what is packed already. Gathering repacks the whole history, so its
// cost stays a fixed share of the history's growth.
bool gatheringDue(const LooseObjects &loose, qint64 packedBytes);

// The moments a test may stop the process at, to show that nothing is lost whenever it dies.
enum class GatheringStage { writingPack, packDurable, packInPlace, removingLoose, removed };
using GatheringHook = std::function<void(GatheringStage)>;

// What a gathering built and the files it makes redundant (absolute paths: the old packs, each
// index before its pack, then the loose objects the new pack holds).
struct GatheredObjects
{
    // The new pack's path without extension, where it was built and where it goes.
    QString built;
    QString pack;
    QStringList superseded;
};

// One gathering of a folder at a time, which a quitting program stops: closing waits for every
// operation on the folder, and a long history takes seconds to pack.
class GatheringTurn
{
public:
    // The folder's turn, or none while another gathering of it holds one; ends with the last copy.
    static std::shared_ptr<GatheringTurn> take(const QString &folder);
    // Asks the folder's gathering under way, if any, to stop where it is.
    static void stop(const QString &folder);
    // For work about to add to the folder's history (a commit), in its worker: while the folder's
    // gathering builds its pack and the loose objects already weigh twice what is due, waits
    // until the pack is built. Versions made faster than the history is packed would otherwise
    // stay loose, and every save would seal them so; an author making versions by hand never
    // waits. Returns as well when the gathering stops or the program ends.
    static void waitIfFarBehind(const QString &folder);

    bool stopped() const { return m_stopped.load(); }
    // Marks the pack being built, and built (or given up); waiters go on at the end.
    void setBuilding(bool building) const;
    // How many are waiting for the pack.
    int waiting() const;

private:
    std::atomic_bool m_stopped = false;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_built;
    mutable bool m_building = false;
    mutable int m_waiting = 0;
};

// Builds one pack of every object of the history, beside the history, and makes it durable; none
// when the history has no loose objects, or is not due and `evenIfNotDue` is false. Leftovers of
// a gathering that was killed are removed first. Throws GitEngineException when libgit2 fails, or
// `turn` is stopped or the program is ending; nothing is removed then.
std::optional<GatheredObjects> gatherObjects(const QString &folder, bool evenIfNotDue = false,
    const GatheringHook &hook = {}, const GatheringTurn *turn = nullptr);

// Puts the gathered pack in place, durably, then removes what it supersedes.
void installGathered(const GatheredObjects &gathered, const GatheringHook &hook = {});

} // namespace morvane::history
