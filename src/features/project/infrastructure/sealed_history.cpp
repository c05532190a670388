/*
 * Reduces a key to its SHA-256 digest, which matches() compares with keyDigest.
 */
#include "features/project/infrastructure/sealed_history.h"

#include <QCryptographicHash>

namespace morvane {

QByteArray SealedHistory::digestOf(const ProjectKey &key)
{
    return QCryptographicHash::hash(key.rawBytes(), QCryptographicHash::Sha256);
}

} // namespace morvane
