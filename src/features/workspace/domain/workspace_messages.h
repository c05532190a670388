// The workspace's own words for the author (and for the agent, which passes them on).
#pragma once

#include "core/text/after_colon.h"
#include "features/project/domain/project_messages.h"

#include <QString>

namespace morvane::workspace_messages {

// In the cover's place when the book could not be shown, with the reason below it.
inline QString bookNotOpened()
{
    return QStringLiteral("Не удалось открыть книгу");
}

inline QString closeBook()
{
    return QStringLiteral("Закрыть проект");
}

inline QString unknownChapter()
{
    return chapterNotInBook();
}

inline QString emptyChapterTitle()
{
    return QStringLiteral("Название главы не может быть пустым.");
}

inline QString onlyChapterOfBook()
{
    return QStringLiteral("Нельзя удалить единственную главу книги.");
}

inline QString pageAlreadyInChapter()
{
    return QStringLiteral("Страница уже в этой главе.");
}

// A page operation waited for the book, and the operation before it changed the page the author
// had chosen (restored the chapter, opened another one).
inline QString pageChangedMeanwhile()
{
    return QStringLiteral(
        "Пока книга была занята, страница изменилась. Выберите её и повторите действие.");
}

// An export of a long book takes seconds before its save dialog opens.
inline QString preparingWord()
{
    return QStringLiteral("Готовим документ Word…");
}

// A picked Word file is read and its document read out of it: how far, in percent.
inline QString readingWord(int percent)
{
    return QStringLiteral("Читаем документ Word… %1\u00A0%").arg(percent);
}

// A long Word file has been read; its chapter is being saved in the book and opened: how far, in
// percent.
inline QString addingImportedChapter(int percent)
{
    return QStringLiteral("Добавляем главу в книгу… %1\u00A0%").arg(percent);
}

inline QString preparingPdf()
{
    return QStringLiteral("Готовим PDF…");
}

inline QString preparingPrint()
{
    return QStringLiteral("Готовим книгу к печати…");
}

inline QString exportAlreadyRunning()
{
    return QStringLiteral("Экспорт уже идёт: дождитесь его окончания.");
}

// The card over the text while the book is busy (book_busy_cover.h).
inline QString bookBusy()
{
    return QStringLiteral("Книга занята");
}

inline QString takingBackKeptText()
{
    return QStringLiteral("Возвращаем оставленный текст");
}

inline QString deletingChapter(const QString &title)
{
    return QStringLiteral("Удаляем главу «%1»").arg(title);
}

inline QString typingWaitsForTheBook()
{
    return QStringLiteral("Набранное сейчас появится в тексте, как только книга освободится.");
}

inline QString typedWhileBusy(const QString &typed)
{
    return QStringLiteral("Набрано: «%1»").arg(typed);
}

inline QString pageNotInVersion()
{
    return QStringLiteral("В этой версии выбранной страницы ещё не было.");
}

inline QString noChaptersInSnapshot()
{
    return QStringLiteral("В выбранном снимке нет ни одной главы.");
}

inline QString noChaptersKept()
{
    return QStringLiteral("В оставленной рабочей папке нет ни одной главы.");
}

inline QString chapterNotSaved(const QString &reason)
{
    // A failed write already says what it could not save ("Не удалось сохранить главу «Пролог»:
    // …"): said twice, it would read as two failures.
    if (reason.startsWith(QStringLiteral("Не удалось сохранить")))
        return reason;
    return afterColon(QStringLiteral("Не удалось сохранить главу"), reason);
}

// The book was read again from disk, and none of its chapters could be read.
inline QString noChapterReadable()
{
    return QStringLiteral("Ни одну главу книги не удалось прочитать.");
}

// Why a chapter of a whole-book reading was not read when its reading stopped without a failure.
inline QString chapterReadCanceled()
{
    return QStringLiteral("Чтение главы прервано.");
}

// A save that failed without saying why.
inline QString notSaved()
{
    return QStringLiteral("Не удалось сохранить книгу.");
}

} // namespace morvane::workspace_messages
