#include "core/ui/window_surface_ahead.h"

#include "core/base/background.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace morvane {

namespace {

// Older kernels do not know it: the reads below bring the pages in alone.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A turn brings pages in until it has spent this long, a slice at a time.
constexpr qint64 kTurnNs = 3'000'000;
constexpr std::uintptr_t kSliceBytes = 256 * 1024;

struct SurfacePages
{
    std::uintptr_t next = 0;
    std::uintptr_t end = 0;
};

// The surface's memory as the window holds it now: the raster image its frames are drawn into.
SurfacePages surfacePages(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const QImage &image = *static_cast<const QImage *>(device);
    if (image.isNull())
        return {};
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image.constBits());
    return { first / page * page, first + std::uintptr_t(image.sizeInBytes()) };
}

Delivered<void> nothingMore(QWidget *window)
{
    return deliveredTo(window, QtFuture::makeReadyFuture());
}

Delivered<void> bringPagesIn(const QPointer<QWidget> &window, SurfacePages pages)
{
    if (!window || window->isVisible() || pages.next >= pages.end)
        return nothingMore(window);
    // Made anew meanwhile (resized), the surface is not this memory any more.
    if (surfacePages(*window).end != pages.end)
        return nothingMore(window);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    QElapsedTimer spent;
    spent.start();
    do {
        const std::uintptr_t to = std::min(pages.end, pages.next + kSliceBytes);
        const std::uintptr_t length = (to - pages.next + page - 1) / page * page;
        // The system makes the pages at once where it can; a read of each through the window's own
        // address then has the process's mapping of it made too, which under some hypervisors is
        // a fault of its own at the first touch.
        madvise(reinterpret_cast<void *>(pages.next), length, MADV_POPULATE_WRITE);
        for (std::uintptr_t at = pages.next; at < to; at += page)
            (void)*reinterpret_cast<const volatile unsigned char *>(at);
        pages.next = to;
    } while (pages.next < pages.end && spent.nsecsElapsed() < kTurnNs);
    if (pages.next >= pages.end)
        return nothingMore(window);
    return nextWindowTurn(window).andThen([window, pages] { return bringPagesIn(window, pages); });
}

} // namespace

Delivered<void> readyWindowSurfaceAhead(QWidget &window)
{
    // Each step in a turn of its own: making the native window and its surface asks the display
    // server and waits for its answer.
    const QPointer<QWidget> target(&window);
    return nextWindowTurn(&window).andThen([target] {
        if (!target || target->isVisible())
            return nothingMore(target);
        // A top-level window has a native window whoever asks for it first.
        (void)target->winId();
        QBackingStore *store = target->backingStore();
        if (!store)
            return nothingMore(target);
        // The size the first frame will ask for, so that it keeps this surface.
        store->resize(target->size());
        const SurfacePages pages = surfacePages(*target);
        return nextWindowTurn(target).andThen(
            [target, pages] { return bringPagesIn(target, pages); });
    });
}

} // namespace morvane
