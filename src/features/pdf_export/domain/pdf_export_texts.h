// The Russian texts of PDF export and printing, in one place so that they read as one voice.
#pragma once

#include "core/base/morvane_exception.h"

#include <QString>

namespace morvane {

// The book cannot be exported or printed: no chapters, a font missing, the document unfinished.
MORVANE_DECLARE_EXCEPTION(PdfExportException, MorvaneException)

} // namespace morvane

namespace morvane::PdfExportTexts {

inline QString noChapters()
{
    return QStringLiteral("В книге нет глав для экспорта.");
}
inline QString missingFont(const QString &path)
{
    return QStringLiteral("Не найден шрифт для PDF: %1.").arg(path);
}
inline QString unreadableFont(const QString &path)
{
    return QStringLiteral("Шрифт для PDF повреждён: %1.").arg(path);
}
inline QString pdfNotWritten()
{
    return QStringLiteral("Не удалось создать документ PDF.");
}
// The program quit while the book was being set.
inline QString stoppedByQuit()
{
    return QStringLiteral("Программа закрывается: книга не дописана.");
}

inline QString printNotFinished()
{
    return QStringLiteral("Не удалось передать документ на печать.");
}
inline QString fileTypeLabel()
{
    return QStringLiteral("Документ PDF");
}
inline QString saveButton()
{
    return QStringLiteral("Экспортировать");
}
inline QString saveDialogTitle()
{
    return QStringLiteral("Экспорт в PDF");
}
inline QString printDialogTitle()
{
    return QStringLiteral("Печать");
}
inline QString untitledFileName()
{
    return QStringLiteral("Рукопись");
}

} // namespace morvane::PdfExportTexts
