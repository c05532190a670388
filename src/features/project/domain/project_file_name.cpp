#include "features/project/domain/project_file_name.h"

#include "core/io/file_name_length.h"

namespace morvane {

QString safeProjectFileName(const QString &title)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString kept;
    kept.reserve(title.size());
    for (QChar c : title) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            continue;
        kept.append(c);
    }
    // A long title still gives a name the file system takes with the extension after it;
    // otherwise the save dialog would refuse its own suggestion.
    const int room = kMaxFileNameBytes - int(QString::fromUtf16(kProjectFileExtension).toUtf8().size());
    const QString name = cutToUtf8Bytes(kept.simplified(), room).trimmed();
    return name.isEmpty() ? QStringLiteral("Новая книга") : name;
}

QString withProjectFileExtension(const QString &path)
{
    const QString extension = QString::fromUtf16(kProjectFileExtension);
    return path.endsWith(extension) ? path : path + extension;
}

} // namespace morvane
