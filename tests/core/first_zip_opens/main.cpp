// Two archives built at once as the first archives of the process. libzip 1.7's first
// zip_open_from_source fills two statics one after the other; this program stands in for
// libzip's zip_source_make_command_bitmap (libzip calls it through its own exported name) and
// holds the call that computes the second of them until the other thread has tried its own
// archive, or for half a second. Exits 0 when both archives are built.
#include "features/project/infrastructure/mrv_zip_archive.h"

#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace {

std::mutex held;
std::condition_variable turn;
bool holdReached = false;
bool otherTried = false;

} // namespace

extern "C" zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t first, ...)
{
    zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(first);
    va_list commands;
    va_start(commands, first);
    for (int command = va_arg(commands, int); command >= 0; command = va_arg(commands, int))
        bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(command);
    va_end(commands);
    // The commands a writable archive needs, asked for once the read commands are stored.
    if (first == ZIP_SOURCE_BEGIN_WRITE) {
        std::unique_lock lock(held);
        if (!holdReached) {
            holdReached = true;
            turn.notify_all();
            turn.wait_for(lock, std::chrono::milliseconds(500), [] { return otherTried; });
        }
    }
    return bitmap;
}

int main()
{
    using morvane::MorvaneProjectBundle;
    using morvane::MrvZipArchive;
    const QList<MorvaneProjectBundle::Entry> entries {
        { QStringLiteral("manifest.json"), QByteArray("{\"title\":\"Книга\"}") },
        { QStringLiteral("content/documents/c1.json"), QByteArray("{\"id\":\"c1\"}") },
    };
    std::atomic<int> failures = 0;
    const auto build = [&] {
        try {
            if (MrvZipArchive::build(entries).isEmpty())
                ++failures;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            ++failures;
        }
    };
    std::thread first(build);
    {
        std::unique_lock lock(held);
        if (!turn.wait_for(lock, std::chrono::seconds(30), [] { return holdReached; })) {
            std::fprintf(stderr, "libzip never asked for the commands of a writable archive\n");
            return 2;
        }
    }
    std::thread second([&] {
        build();
        std::lock_guard lock(held);
        otherTried = true;
        turn.notify_all();
    });
    second.join();
    first.join();
    return failures == 0 ? 0 : 1;
}
