#include "core/base/memory_reuse.h"

#include "core/base/background.h"
#include "core/base/log.h"
#include "core/base/worker_pools.h"

#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

namespace morvane {
namespace {

// The process's resident memory in MiB, as the system counts it; 0 when it cannot be read.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20)
                             : 0;
}

} // namespace

void keepLargeBuffersForReuse()
{
    // Buffers below 512 MiB come from the heap rather than from a mapping of their own...
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    // ...and up to 256 MiB freed at the heap's top stays there for the next save.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // ...which must be the one heap every thread shares: a thread's own heaps are at most 64 MiB,
    // too small to keep a history's buffers, and are handed back whole.
    mallopt(M_ARENA_MAX, 1);
}

QFuture<void> giveFreedMemoryBack()
{
    // What the idle workers hold is freed first, so that its pages go back with the rest.
    letIdleWorkersGo();
    // Not on a lowered thread: the heap is locked while its pages go back, and a thread the
    // system runs last would hold every other one, the window's included, as long.
    return runWorker(QStringLiteral("morvane-give-back"), [] {
        const double before = residentMiB();
        QElapsedTimer spent;
        spent.start();
        timespec cpuBefore {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        // Every free page of the heap, not only its top: what the book left at the top is held
        // there by what was made after it and lives on.
        malloc_trim(0);
        timespec cpuAfter {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        const qint64 cpuMs = (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1000
            + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1'000'000;
        qCInfo(lcApp).noquote()
            << QStringLiteral(
                   "Свободная память отдана системе за %1 мс (%4 мс процессора): было %2 МиБ, "
                   "стало %3 МиБ")
                   .arg(spent.elapsed())
                   .arg(before, 0, 'f', 0)
                   .arg(residentMiB(), 0, 'f', 0)
                   .arg(cpuMs);
    });
}

} // namespace morvane
