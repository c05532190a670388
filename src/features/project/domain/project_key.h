// The 32-byte secret that seals project files. Handed to background workers as its raw bytes;
// it has no text form on purpose, so that it cannot end up in a log line.
#pragma once

#include <QByteArray>

namespace morvane {

class ProjectKey
{
public:
    static constexpr qsizetype kSize = 32;

    // Throws MorvaneException unless `raw` holds exactly kSize bytes.
    explicit ProjectKey(QByteArray raw);

    const QByteArray &rawBytes() const { return m_raw; }
    bool operator==(const ProjectKey &) const = default;

private:
    QByteArray m_raw;
};

} // namespace morvane
