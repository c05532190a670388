// A chapter of the book that cannot be read: its file is missing, cut short or otherwise no JSON,
// holds something other than a chapter, or cannot be opened. Every read of a chapter fails with
// it, so that whoever tells the author says why in the author's words (`reason`), which name
// neither the chapter's file nor its id; the message keeps the account for the log.
#pragma once

#include "features/project/domain/project_save_exception.h"

#include <QString>

#include <exception>
#include <optional>

namespace morvane {

class ChapterUnreadableException : public ProjectSaveException
{
public:
    enum class Cause { missing, notJson, notAChapter, damaged, notOpened };

    // `detail`: for `damaged`, what the chapter lacks ("Документ без списка блоков."); for
    // `notOpened`, the system's reason ("нет прав на доступ к файлу или папке").
    ChapterUnreadableException(QString message, Cause cause, QString detail = {});

    Cause cause() const { return m_cause; }
    const QString &detail() const { return m_detail; }
    // Why, in the author's words, to follow "Главу «…» не удалось прочитать: ".
    QString reason() const;

private:
    Cause m_cause;
    QString m_detail;
};

QString chapterUnreadableReason(
    ChapterUnreadableException::Cause cause, const QString &detail = {});

// The author's words for why a chapter could not be read, when `error` is that failure; none for
// any other.
std::optional<QString> unreadableReasonOf(const std::exception_ptr &error);

// "Главу «Пролог» не удалось прочитать: …"; a chapter whose title is not known is not named.
QString chapterUnreadableText(const QString &title, const QString &reason);

// "Главу «Пролог» в этой версии не удалось прочитать: …": the same, of a chapter as a version
// of the history holds it.
QString chapterInSnapshotUnreadableText(const QString &title, const QString &reason);

// "Не удалось сохранить главу «Пролог»: на диске не осталось места.": a chapter's file that could
// not be written, named as the author knows it; `reason` follows a colon, and a chapter whose
// title is not known is not named.
QString chapterNotWrittenText(const QString &title, const QString &reason);

// The title an unreadable chapter is listed under when its file does not tell it.
QString untitledChapterTitle();

} // namespace morvane
