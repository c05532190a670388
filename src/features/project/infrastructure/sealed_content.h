// The content section's archive as the last packing built it, with the stamps of the files it
// read and the watch on the folder: the next packing reads again only the files the watch saw
// changed (or, without it, those whose stamps changed), and deflates only them.
#pragma once

#include "features/project/infrastructure/file_stamps.h"
#include "features/project/infrastructure/folder_changes.h"
#include "features/project/infrastructure/mrv_zip_archive.h"

namespace morvane {

struct SealedContent
{
    MrvZipArchive::Built archive;
    FileStamps stamps;
    std::shared_ptr<FolderChanges> changes;
};

} // namespace morvane
