#include "features/project/domain/project_file_name.h"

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
    const QString name = kept.simplified();
    return name.isEmpty() ? QStringLiteral("Новая книга") : name;
}

QString withProjectFileExtension(const QString &path)
{
    const QString extension = QString::fromUtf16(kProjectFileExtension);
    return path.endsWith(extension) ? path : path + extension;
}

} // namespace morvane
