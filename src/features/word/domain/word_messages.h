// The Russian texts of the Word export and import, kept together so that they read as one voice.
#pragma once

#include <QLocale>
#include <QString>

namespace morvane::word_messages {

// The program quit while a document was being made.
inline QString stoppedByQuit()
{
    return QStringLiteral("Программа закрывается: документ Word не дописан.");
}

inline QString noChapters()
{
    return QStringLiteral("В книге нет глав для экспорта.");
}
inline QString notWordDocument()
{
    return QStringLiteral("Файл не является документом Word (.docx) или повреждён.");
}
inline QString passwordProtected()
{
    return QStringLiteral("Документ Word защищён паролем. Откройте его в Word, снимите пароль, "
                          "сохраните и импортируйте снова.");
}
inline QString legacyWordFormat()
{
    return QStringLiteral("Файл сохранён в старом формате Word (.doc). Сохраните его в Word как "
                          "документ .docx и импортируйте снова.");
}
inline QString noDocumentText()
{
    return QStringLiteral("В файле нет текста документа Word.");
}
inline QString tooLarge()
{
    return QStringLiteral("Документ Word слишком велик для импорта. Разделите документ на части и "
                          "импортируйте их по очереди.");
}
// The way out of a file whose make-up, not its text, is refused: the text copied into a new
// document leaves the make-up behind.
inline QString copyIntoNewDocument()
{
    return QStringLiteral("Скопируйте текст в новый документ Word и импортируйте его.");
}
// One part of the package past what a part of its kind may take, named for the author with the
// way out that helps for that part: splitting the document shortens its text and notes, and
// leaves its styles, lists and links as they were.
inline QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Russian).toString(bytes >> 20) + QStringLiteral(" МБ");
}
inline QString textPartTooLarge(qint64 limit)
{
    return QStringLiteral("Текст документа Word занимает больше %1: столько не вмещает одна глава. "
                          "Разделите документ на части и импортируйте их по очереди.")
        .arg(megabytes(limit));
}
inline QString notesPartTooLarge(qint64 limit)
{
    return QStringLiteral("Сноски документа Word занимают больше %1. Разделите документ на части "
                          "и импортируйте их по очереди.")
        .arg(megabytes(limit));
}
inline QString stylesPartTooLarge(qint64 limit)
{
    return QStringLiteral("Стили документа Word занимают больше %1. Удалите в Word "
                          "неиспользуемые стили или скопируйте текст в новый документ и "
                          "импортируйте его.")
        .arg(megabytes(limit));
}
inline QString listsPartTooLarge(qint64 limit)
{
    return QStringLiteral("Описания списков документа Word занимают больше %1. ")
               .arg(megabytes(limit))
        + copyIntoNewDocument();
}
inline QString relationshipsPartTooLarge(qint64 limit)
{
    return QStringLiteral("Ссылки и связи между частями документа Word занимают больше %1. ")
               .arg(megabytes(limit))
        + copyIntoNewDocument();
}
inline QString propertiesPartTooLarge(qint64 limit)
{
    return QStringLiteral("Свойства документа Word (название, автор и другие сведения) занимают "
                          "больше %1. ")
               .arg(megabytes(limit))
        + copyIntoNewDocument();
}
inline QString tooManyParts()
{
    return QStringLiteral("В документе Word слишком много частей: такой файл не импортируется. ")
        + copyIntoNewDocument();
}
inline QString nestedTooDeeply()
{
    return QStringLiteral("В документе Word слишком глубокая вложенность элементов: такой файл не "
                          "импортируется. ")
        + copyIntoNewDocument();
}
// What one chapter holds at most, with the way out: the document imported in parts.
inline QString tooManyParagraphs(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 абзацев и строк таблиц: столько не вмещает "
                          "одна глава. Разделите документ на части и импортируйте их по очереди.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
inline QString tooMuchText(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 знаков: столько не вмещает одна глава. "
                          "Разделите документ на части и импортируйте их по очереди.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
inline QString pieceTooLong(qint64 limit)
{
    return QStringLiteral("В документе Word есть текст длиннее %1 знаков без единого разрыва "
                          "абзаца. Разделите его в Word на абзацы и импортируйте документ снова.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
inline QString tooManyFormattedPieces(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 фрагментов с разным оформлением: столько не "
                          "вмещает одна глава. Разделите документ на части и импортируйте их по "
                          "очереди.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
// Definitions a word processor gathers as text is pasted from other documents, with the way out
// that leaves them behind.
inline QString tooManyStyles(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 стилей. Удалите в Word неиспользуемые стили "
                          "или скопируйте текст в новый документ и импортируйте его.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
inline QString tooManyListDefinitions(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 описаний списков. ")
               .arg(QLocale(QLocale::Russian).toString(limit))
        + copyIntoNewDocument();
}
inline QString tooManyRelationships(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 ссылок и связей между его частями. ")
               .arg(QLocale(QLocale::Russian).toString(limit))
        + copyIntoNewDocument();
}
inline QString tooMuchMarkup(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 элементов разметки: столько не вмещает одна "
                          "глава. Разделите документ на части или скопируйте текст в новый "
                          "документ и импортируйте его.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
// What one start tag of the markup carries, past what any word processor writes.
inline QString tooManyAttributes(int limit)
{
    return QStringLiteral("В документе Word у элемента разметки больше %1 атрибутов: такой файл "
                          "не импортируется. ")
               .arg(limit)
        + copyIntoNewDocument();
}
inline QString tooManyNamespaces(int limit)
{
    return QStringLiteral("В документе Word у элемента разметки больше %1 объявлений "
                          "пространств имён XML: такой файл не импортируется. ")
               .arg(limit)
        + copyIntoNewDocument();
}
inline QString tooManyNamespacesInAll(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 объявлений пространств имён XML: такой файл "
                          "не импортируется. ")
               .arg(QLocale(QLocale::Russian).toString(limit))
        + copyIntoNewDocument();
}
// A piece of markup longer than any word processor writes, named for the author.
inline QString markupTooLong(const QString &what, qint64 limit)
{
    return QStringLiteral("В документе Word есть %1 длиннее %2 байт: такой файл не импортируется. ")
               .arg(what, QLocale(QLocale::Russian).toString(limit))
        + copyIntoNewDocument();
}
inline QString tagTooLong(qint64 limit)
{
    return markupTooLong(QStringLiteral("тег разметки"), limit);
}
inline QString commentTooLong(qint64 limit)
{
    return markupTooLong(QStringLiteral("комментарий разметки XML"), limit);
}
inline QString instructionTooLong(qint64 limit)
{
    return markupTooLong(QStringLiteral("инструкция обработки XML"), limit);
}
inline QString cdataTooLong(qint64 limit)
{
    return markupTooLong(QStringLiteral("раздел CDATA разметки XML"), limit);
}
inline QString tooManyAttributesInAll(qint64 limit)
{
    return QStringLiteral("В документе Word больше %1 атрибутов разметки: столько не вмещает одна "
                          "глава. Разделите документ на части или скопируйте текст в новый "
                          "документ и импортируйте его.")
        .arg(QLocale(QLocale::Russian).toString(limit));
}
// What cost most in a file whose reading would cost more than a chapter as long as allowed does,
// as any word processor writes it.
enum class WordReadingCost {
    packing, // the archive's bytes as they are taken in to be inflated
    text, // the parts' bytes as they inflate and are read
    markup, // elements, attributes and their values
    references, // characters written as references ("&lt;", "&#1071;")
};
inline QString tooCostlyToRead(WordReadingCost most)
{
    switch (most) {
    case WordReadingCost::packing:
        return QStringLiteral("В архиве документа слишком много сжатых данных для одной главы.");
    case WordReadingCost::text:
        return QStringLiteral("В документе слишком много текста и разметки для одной главы.");
    case WordReadingCost::references:
        return QStringLiteral("В документе слишком много символов, записанных кодами XML.");
    case WordReadingCost::markup:
        break;
    }
    return QStringLiteral("В документе слишком много разметки для одной главы.");
}
inline QString tooManyAttributesOnTags()
{
    return QStringLiteral("В документе Word слишком много элементов разметки с сотнями атрибутов: "
                          "такой файл не импортируется. ")
        + copyIntoNewDocument();
}
inline QString documentTypeDeclaration()
{
    return QStringLiteral("Документ Word содержит объявление DTD: такой файл не импортируется. ")
        + copyIntoNewDocument();
}
inline QString damagedPart(const QString &part, qint64 line)
{
    return QStringLiteral("Документ Word повреждён: ошибка в части «%1», строка %2.")
        .arg(part)
        .arg(line);
}
// A part stored in an encoding the program cannot decode, or whose bytes are no text in it.
inline QString unknownEncoding(const QString &part, const QString &encoding)
{
    return QStringLiteral("Часть «%1» документа Word записана в кодировке %2, которую программа не "
                          "знает: такой файл не импортируется. Откройте документ в Word, "
                          "сохраните его заново и импортируйте снова.")
        .arg(part, encoding);
}
inline QString declarationTooLong(const QString &part, qint64 limit)
{
    return QStringLiteral("Часть «%1» документа Word начинается с объявления XML длиннее %2 байт: "
                          "такой файл не импортируется. Откройте документ в Word, сохраните его "
                          "заново и импортируйте снова.")
        .arg(part, QLocale(QLocale::Russian).toString(limit));
}
inline QString undecodablePart(const QString &part, const QString &encoding)
{
    return QStringLiteral("Документ Word повреждён: часть «%1» не читается как текст в "
                          "кодировке %2.")
        .arg(part, encoding);
}
inline QString importCanceled()
{
    return QStringLiteral("Импорт документа Word прерван.");
}
inline QString unreadableFile(const QString &name)
{
    return QStringLiteral("Не удалось прочитать файл «%1».").arg(name);
}
inline QString defaultImportTitle()
{
    return QStringLiteral("Импорт из Word");
}

} // namespace morvane::word_messages
