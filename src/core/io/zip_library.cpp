/*
 * Makes libzip open one empty in-memory archive and discard it, so its first-open setup is done
 * early.
 */
#include "core/io/zip_library.h"

#include <zip.h>

#include <mutex>

namespace morvane {

void readyZipLibrary()
{
    static std::once_flag once;
    // Callers that arrive during the first run wait here until it ends.
    std::call_once(once, [] {
        zip_error_t error;
        zip_error_init(&error);
        if (zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error)) {
            if (zip_t *archive = zip_open_from_source(source, ZIP_TRUNCATE, &error))
                zip_discard(archive); // frees the source with it
            else
                zip_source_free(source);
        }
        zip_error_fini(&error);
    });
}

} // namespace morvane
