// Preloaded (LD_PRELOAD) by host/tst_program_desktops into the program on a Wayland desktop: it
// widens the moment in which Qt 6.4's Wayland platform frees a window's frame callback twice. Its
// frame thread, told by the compositor that a frame was drawn, frees the callback in the listener
// without a lock, while the window thread frees the same callback as the window hides or goes
// (QWaylandWindow::reset()).
//
// It stands in for libwayland's wl_proxy_destroy(). The frame thread, about to free an answered
// frame callback, waits there (up to MORVANE_FRAME_HOLD_MS, 150 by default) for the window thread
// to free it too; the window thread, freeing a frame callback still outstanding, first waits (up
// to a second) for the compositor's answer to reach the frame thread, then frees it and lets the
// frame thread go on. So a window that goes with a frame outstanding is freed twice, as on a busy
// machine it sometimes was, and the process crashes; a window that goes with none is not touched.
// It says on the standard error each time a frame is answered, and each time the window thread
// frees an outstanding frame callback.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

struct wl_proxy;

namespace {

using Destroy = void (*)(wl_proxy *);
using ListenerOf = const void *(*)(wl_proxy *);

std::mutex held;
std::condition_variable changed;
// The frame callback the frame thread is freeing, answered, and whether the window thread has
// freed it meanwhile.
wl_proxy *answered = nullptr;
bool freedByWindow = false;

// The libraries are loaded with Qt's Wayland platform, after this one and out of the global scope:
// they are looked up where they are.
void *symbol(const char *library, const char *name)
{
    void *loaded = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    return loaded ? dlsym(loaded, name) : nullptr;
}

Destroy realDestroy()
{
    static const auto real
        = reinterpret_cast<Destroy>(symbol("libwayland-client.so.0", "wl_proxy_destroy"));
    return real;
}

// Whether `proxy` is a window's frame callback: its listener is QWaylandWindow's.
bool isFrameCallback(wl_proxy *proxy)
{
    static const auto listenerOf
        = reinterpret_cast<ListenerOf>(symbol("libwayland-client.so.0", "wl_proxy_get_listener"));
    static const void *windowListener = symbol(
        "libQt6WaylandClient.so.6", "_ZN15QtWaylandClient14QWaylandWindow16callbackListenerE");
    return listenerOf && windowListener && listenerOf(proxy) == windowListener;
}

bool onWindowThread()
{
    return syscall(SYS_gettid) == getpid();
}

std::chrono::milliseconds frameHold()
{
    const char *set = std::getenv("MORVANE_FRAME_HOLD_MS");
    return std::chrono::milliseconds(set ? std::atoi(set) : 150);
}

} // namespace

extern "C" void wl_proxy_destroy(wl_proxy *proxy)
{
    if (!isFrameCallback(proxy)) {
        realDestroy()(proxy);
        return;
    }
    if (!onWindowThread()) {
        std::fprintf(stderr, "frame_answer_race: a frame answered\n");
        std::fflush(stderr);
        std::unique_lock lock(held);
        answered = proxy;
        freedByWindow = false;
        changed.notify_all();
        changed.wait_for(lock, frameHold(), [] { return freedByWindow; });
        answered = nullptr;
        lock.unlock();
        realDestroy()(proxy);
        return;
    }
    std::fprintf(stderr, "frame_answer_race: a frame callback outstanding as its window went\n");
    std::fflush(stderr);
    std::unique_lock lock(held);
    changed.wait_for(lock, std::chrono::seconds(1), [proxy] { return answered == proxy; });
    realDestroy()(proxy);
    freedByWindow = answered == proxy;
    changed.notify_all();
}
