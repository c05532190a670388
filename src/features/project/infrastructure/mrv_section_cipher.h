// AES-256-GCM sealing of one section of a project file: nonce (12) | ciphertext | tag (16).
#pragma once

#include "features/project/domain/project_key.h"

#include <QByteArray>

class QIODevice;

namespace morvane {

class MrvSectionCipher
{
public:
    static constexpr qsizetype kNonceSize = 12;
    static constexpr qsizetype kTagSize = 16;
    static constexpr qsizetype kMinimumSectionSize = kNonceSize + kTagSize;

    // A fresh nonce from the system's secure random source for every call.
    static QByteArray seal(
        const QByteArray &plain, const ProjectKey &key, const QByteArray &associatedData);
    // The same in place: `section` holds kNonceSize bytes of room, the plain bytes, then
    // kTagSize bytes of room, and becomes the sealed section; a large section is then never
    // held twice.
    static void sealInPlace(
        QByteArray &section, const ProjectKey &key, const QByteArray &associatedData);
    // Throws MrvFormatException when the section is shorter than kMinimumSectionSize and
    // MrvAuthenticationException when it does not verify under this key and associated data.
    static QByteArray open(
        const QByteArray &section, const ProjectKey &key, const QByteArray &associatedData);
    // The same into `plain`, which holds section.size() - kMinimumSectionSize bytes; on failure
    // it holds bytes that are not to be trusted.
    static void openInto(const QByteArray &section, const ProjectKey &key,
        const QByteArray &associatedData, char *plain);
    // The same, writing the plain bytes to `out` a piece at a time instead of holding them. They
    // are not to be trusted before this returns: on failure `out` holds some of them.
    static void openTo(const QByteArray &section, const ProjectKey &key,
        const QByteArray &associatedData, QIODevice &out);
};

} // namespace morvane
