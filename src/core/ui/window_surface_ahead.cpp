#include "core/ui/window_surface_ahead.h"

#include "core/base/background.h"
#include "core/base/log.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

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

// Platforms whose backing store holds the surface's memory from its resize on, hidden or not.
bool surfaceIsMadeWithItsSize()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen");
}

// The surface's memory as the window holds it now: the raster image its frames are drawn into.
// Qt vouches for the paint device only between a paint's begin and end (at a scale other than 1
// there is none before), so it is asked inside an empty paint, which draws nothing.
SurfacePages surfacePages(QWidget &window)
{
    QBackingStore *store = window.backingStore();
    if (!store || !window.windowHandle() || !window.windowHandle()->handle())
        return {};
    store->beginPaint(QRegion());
    SurfacePages pages;
    QPaintDevice *device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        const auto &image = *static_cast<const QImage *>(device);
        if (!image.isNull()) {
            const auto first = reinterpret_cast<std::uintptr_t>(image.constBits());
            pages = { first, first + std::uintptr_t(image.sizeInBytes()) };
        }
    }
    store->endPaint();
    return pages;
}

Delivered<bool> notMadeAhead(QWidget *window, const QString &why)
{
    qCInfo(lcApp).noquote() << QStringLiteral("Поверхность окна не подготовлена заранее: ") + why;
    return deliveredTo(window, QtFuture::makeReadyFuture(false));
}

Delivered<bool> madeAhead(QWidget *window)
{
    return deliveredTo(window, QtFuture::makeReadyFuture(true));
}

Delivered<bool> bringPagesIn(const QPointer<QWidget> &window, SurfacePages pages)
{
    if (!window)
        return madeAhead(window);
    if (window->isVisible())
        return notMadeAhead(window, QStringLiteral("окно показано раньше"));
    // Made anew meanwhile (resized), the surface is not this memory any more.
    if (surfacePages(*window).end != pages.end)
        return notMadeAhead(window, QStringLiteral("поверхность окна сделана заново"));
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    QElapsedTimer spent;
    spent.start();
    do {
        const std::uintptr_t to = std::min(pages.end, pages.next + kSliceBytes);
        const std::uintptr_t from = pages.next / page * page;
        const std::uintptr_t length = (to - from + page - 1) / page * page;
        // The system makes the pages at once where it can; a read of each through the window's own
        // address then has the process's mapping of it made too, which under some hypervisors is
        // a fault of its own at the first touch. The reads stay inside the image: the bytes before
        // it on its first page belong to the allocator.
        madvise(reinterpret_cast<void *>(from), length, MADV_POPULATE_WRITE);
        for (std::uintptr_t at = pages.next; at < to; at = (at / page + 1) * page)
            (void)*reinterpret_cast<const volatile unsigned char *>(at);
        pages.next = to;
    } while (pages.next < pages.end && spent.nsecsElapsed() < kTurnNs);
    if (pages.next >= pages.end)
        return madeAhead(window);
    return nextWindowTurn(window).andThen([window, pages] { return bringPagesIn(window, pages); });
}

} // namespace

Delivered<bool> readyWindowSurfaceAhead(QWidget &window)
{
    if (!surfaceIsMadeWithItsSize()) {
        return notMadeAhead(&window,
            QStringLiteral("платформа «%1» делает её, только когда окно показано")
                .arg(QGuiApplication::platformName()));
    }
    // Each step in a turn of its own: making the native window and its surface asks the display
    // server and waits for its answer.
    const QPointer<QWidget> target(&window);
    return nextWindowTurn(&window).andThen([target] {
        if (!target)
            return madeAhead(target);
        if (target->isVisible())
            return notMadeAhead(target, QStringLiteral("окно показано раньше"));
        // A top-level window has a native window whoever asks for it first.
        (void)target->winId();
        QBackingStore *store = target->backingStore();
        if (!store)
            return notMadeAhead(target, QStringLiteral("у окна нет растровой поверхности"));
        // The size the first frame will ask for, so that it keeps this surface.
        store->resize(target->size());
        const SurfacePages pages = surfacePages(*target);
        if (pages.next >= pages.end)
            return notMadeAhead(target, QStringLiteral("поверхность окна не растровая"));
        return nextWindowTurn(target).andThen(
            [target, pages] { return bringPagesIn(target, pages); });
    });
}

} // namespace morvane
