// A history section as it was sealed into (or read from) a project file, with what it was sealed
// from: the state of the folder's ".git" and the key. While both still match, a packing carries
// the section over byte for byte instead of reading and encrypting the whole history again.
#pragma once

#include "features/project/domain/project_key.h"

#include <QByteArray>

namespace morvane {

struct SealedHistory
{
    // nonce | ciphertext | tag, bound to the version 2 header and the history index.
    QByteArray section;
    // HistoryFolderFingerprint of ".git" when it was sealed; empty when unknown (never matches).
    QByteArray folderFingerprint;
    QByteArray keyDigest;
    // The header the section is bound to, when it is not this program's own (a file written
    // elsewhere): a file carrying the section must be written under it. Empty: our header.
    QByteArray fileHeader;

    static QByteArray digestOf(const ProjectKey &key);

    bool isEmpty() const { return section.isEmpty(); }
    bool matches(const QByteArray &fingerprint, const ProjectKey &key) const
    {
        return !section.isEmpty() && !folderFingerprint.isEmpty()
            && folderFingerprint == fingerprint && keyDigest == digestOf(key);
    }
    bool operator==(const SealedHistory &) const = default;
};

} // namespace morvane
