// The content section's archive as the last packing built it, with the stamps of the files it
// read and the watch on the folder: the next packing reads again only the files the watch saw
// changed (or, without it, those whose stamps changed), and deflates only them.
#pragma once

#include "core/io/atomic_file.h"
#include "features/project/infrastructure/file_stamps.h"
#include "features/project/infrastructure/folder_changes.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

namespace morvane {

struct SealedContent
{
    MrvZipArchive::Built archive;
    FileStamps stamps;
    std::shared_ptr<FolderChanges> changes;
    // The project file as the last packing wrote it, held open so that the next packing's
    // replacement does not wait while the file system frees it.
    std::shared_ptr<KeptFile> file;
};

} // namespace morvane
