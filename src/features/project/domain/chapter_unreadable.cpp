/*
 * Turns the cause of a failed chapter reading into Russian text for the author. The exception
 * carries a cause and a detail, which become a reason: a clause ending in a full stop, worded to
 * follow a colon. That reason can be taken from a caught error, and the text functions then join
 * it to the chapter's title.
 */
#include "features/project/domain/chapter_unreadable.h"
#include "core/text/after_colon.h"

namespace morvane {

ChapterUnreadableException::ChapterUnreadableException(QString message, Cause cause, QString detail)
    : ProjectSaveException(std::move(message))
    , m_cause(cause)
    , m_detail(std::move(detail))
{ }

QString ChapterUnreadableException::reason() const
{
    return chapterUnreadableReason(m_cause, m_detail);
}

QString chapterUnreadableReason(ChapterUnreadableException::Cause cause, const QString &detail)
{
    using Cause = ChapterUnreadableException::Cause;
    switch (cause) {
    case Cause::missing:
        return QStringLiteral("её текста нет в файле книги.");
    case Cause::notJson:
        return QStringLiteral("её текст повреждён: запись обрывается или испорчена.");
    case Cause::notAChapter:
        return QStringLiteral("на её месте в файле книги записана не глава.");
    case Cause::damaged: {
        // The detail goes inside brackets mid-sentence, so it loses its final dots and its
        // capital: "Документ без списка блоков." gives "её текст повреждён (документ без списка
        // блоков)."
        QString what = detail.trimmed();
        while (what.endsWith(u'.'))
            what.chop(1);
        // Must come before the first character is touched; a detail of nothing but dots and spaces
        // ends up empty here.
        if (what.isEmpty())
            return QStringLiteral("её текст повреждён.");
        what[0] = what.at(0).toLower();
        return QStringLiteral("её текст повреждён (%1).").arg(what);
    }
    case Cause::notOpened:
        return detail.isEmpty()
            ? QStringLiteral("её не удалось открыть.")
            : QStringLiteral("её не удалось открыть: %1.").arg(continuedAfterColon(detail));
    }
    // Reached only by a value outside the enumerators, as every listed cause returns above.
    return QStringLiteral("её текст повреждён.");
}

std::optional<QString> unreadableReasonOf(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so no error is answered before the
    // try.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ChapterUnreadableException &unreadable) {
        return unreadable.reason();
    } catch (...) {
        return std::nullopt;
    }
}

QString chapterUnreadableText(const QString &title, const QString &reason)
{
    // The placeholder title counts as no title, otherwise it would be quoted as though the author
    // had chosen it.
    if (title.trimmed().isEmpty() || title == untitledChapterTitle())
        return afterColon(QStringLiteral("Главу не удалось прочитать"), reason);
    // Both values go into one arg() call, so a "%2" typed in a title is not taken for a
    // placeholder.
    return QStringLiteral("Главу «%1» не удалось прочитать: %2")
        .arg(title, continuedAfterColon(reason));
}

QString chapterInSnapshotUnreadableText(const QString &title, const QString &reason)
{
    if (title.trimmed().isEmpty() || title == untitledChapterTitle())
        return afterColon(QStringLiteral("Главу в этой версии не удалось прочитать"), reason);
    return QStringLiteral("Главу «%1» в этой версии не удалось прочитать: %2")
        .arg(title, continuedAfterColon(reason));
}

QString chapterNotWrittenText(const QString &title, const QString &reason)
{
    const bool named = !title.trimmed().isEmpty() && title != untitledChapterTitle();
    const QString what = named ? QStringLiteral("Не удалось сохранить главу «%1»").arg(title)
                               : QStringLiteral("Не удалось сохранить главу");
    // The reason may come with or without its full stop. An empty one leaves just the opening
    // words and a stop, with no dangling colon.
    QString why = reason.trimmed();
    if (why.isEmpty())
        return what + u'.';
    if (!why.endsWith(u'.'))
        why += u'.';
    return afterColon(what, why);
}

QString untitledChapterTitle()
{
    return QStringLiteral("Глава без названия");
}

} // namespace morvane
