// Seals a working folder (or a bundle) into its project file, the only durable copy of a book.
// Packings of one folder run in its write order, wait for its history restore, carry a history
// section that has not changed instead of sealing it again, and replace the file atomically.
#pragma once

#include "features/project/domain/morvane_project_bundle.h"
#include "features/project/domain/project_key.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/sealed_content.h"
#include "features/project/infrastructure/sealed_history.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace morvane {

class MrvProjectStore
{
public:
    explicit MrvProjectStore(MrvContainerCodec codec = {});

    // Completes when the file holds the folder as it was when this packing began reading it. A
    // request made while an earlier one still waits to start is served by that one packing.
    // When the folder's history could not be restored, the file keeps the history section it
    // had, read at opening or else from the file itself, under the header it is bound to; only
    // when neither can be had is the packing refused, rather than losing the history.
    // A chapter a save writes into the folder as its packing begins. The packing takes the
    // chapter's bytes from here and seals them while the chapter's file is written beside it; a
    // chapter that cannot be written fails the packing before the project file is touched.
    struct ChapterWrite
    {
        QString relative;
        QString absolute;
        MorvaneDocument document;
    };
    // `deflating` is told, from the packing's worker, how far the deflating of what changed has
    // gone: most of what packing a large chapter costs.
    QFuture<void> saveWorkspaceToUserSelectedFile(const ProjectWorkspace &workspace,
        const QString &projectFile, const ProjectKey &key,
        const std::optional<ChapterWrite> &chapter = std::nullopt,
        const MrvZipArchive::Deflating &deflating = {}) const;

    // Seals `bundle` and writes the file, in one worker; used once, at creation.
    QFuture<void> saveToUserSelectedFile(const MorvaneProjectBundle &bundle,
        const QString &projectFile, const ProjectKey &key) const;

    // What the "morvane-project-pack" worker receives and does, synchronously.
    struct PackRequest
    {
        QString folder;
        QString projectFile;
        QByteArray keyBytes;
        // The history section of the last packing or of the file at opening; reused when the
        // folder's ".git" is still as it was then.
        SealedHistory previous;
        // Write `previous` whatever ".git" holds: the folder's own history is not there. With
        // `previous` empty, the history section the project file holds now is carried.
        bool carryPrevious = false;
        // The content archive of the last packing: its entries for files that did not change
        // are copied, not deflated again, and those files are not read again.
        SealedContent previousContent;
    };
    struct SealedFolder;
    // Returns what the file now holds, for the next packing. `deflating` is told as the content
    // archive's changed files are deflated.
    static SealedFolder packFolder(const PackRequest &request,
        const std::optional<ChapterWrite> &chapter = std::nullopt,
        const MrvZipArchive::Deflating &deflating = {});

    // The file's sections and its history section, without writing them (packFolder's first
    // half). The file is `parts()` one after another; they are not joined into one buffer, since
    // copying a large history costs as much as writing it.
    struct SealedFolder
    {
        QByteArray sectionTable;
        QByteArray contentSection;
        SealedHistory history;
        SealedContent content;
        // The file this packing replaced, still open: closing it frees its blocks, which costs
        // about as much as writing it, so that is done where no save waits for it
        // (ProjectWriteQueue::freeReplacedFile).
        std::shared_ptr<KeptFile> replaced;

        QList<QByteArrayView> parts() const
        {
            return { sectionTable, contentSection, history.section };
        }
    };
    // `written`: files whose bytes are taken from here whatever the folder holds. `ahead`: the
    // encryption of the last content archive, begun by the caller (MrvContainerCodec::sealAhead).
    static SealedFolder sealFolder(const PackRequest &request,
        const QList<MorvaneProjectBundle::Entry> &written = {},
        MrvSectionCipher::Ahead *ahead = nullptr, const MrvZipArchive::Deflating &deflating = {});

private:
    MrvContainerCodec m_codec;
};

} // namespace morvane
