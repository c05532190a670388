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
// The refusals of an import. Each is shown after "Не удалось импортировать Word: " and reads on
// as one sentence with it: it says what in the file is too much or wrong, in words the author
// knows, and names neither the program that wrote the file nor the markup's own terms.
inline QString notWordDocument()
{
    return QStringLiteral("Файл повреждён или не является документом .docx.");
}
inline QString passwordProtected()
{
    return QStringLiteral("Документ защищён паролем.");
}
inline QString legacyWordFormat()
{
    return QStringLiteral("Файл сохранён в старом формате .doc, а не .docx.");
}
inline QString noDocumentText()
{
    return QStringLiteral("В файле нет текста документа.");
}
inline QString tooLarge()
{
    return QStringLiteral("Документ слишком велик для одной главы.");
}
// The parts of a package, as a refusal names where it found what it refuses.
enum class WordPart {
    text, // the document's text, its paragraphs and tables
    notes, // footnotes or endnotes
    styles,
    lists, // the definitions of numbered and bulleted lists
    relationships, // the links between the parts and to the web
    properties, // the title, the author and the like
};
// Where in the document: "в тексте документа", "в стилях документа".
inline QString inPart(WordPart part)
{
    switch (part) {
    case WordPart::text:
        return QStringLiteral("в тексте документа");
    case WordPart::notes:
        return QStringLiteral("в сносках документа");
    case WordPart::styles:
        return QStringLiteral("в стилях документа");
    case WordPart::lists:
        return QStringLiteral("в описаниях списков документа");
    case WordPart::relationships:
        return QStringLiteral("в связях между частями документа");
    case WordPart::properties:
        break;
    }
    return QStringLiteral("в свойствах документа");
}
inline QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Russian).toString(bytes >> 20) + QStringLiteral(" МБ");
}
inline QString number(qint64 count)
{
    return QLocale(QLocale::Russian).toString(count);
}
// One part of the package past what a part of its kind may take.
inline QString textPartTooLarge(qint64 limit)
{
    return QStringLiteral("Текст документа с разметкой занимает больше %1, а столько не вмещает "
                          "одна глава.")
        .arg(megabytes(limit));
}
inline QString notesPartTooLarge(qint64 limit)
{
    return QStringLiteral("Сноски документа с разметкой занимают больше %1.").arg(megabytes(limit));
}
inline QString stylesPartTooLarge(qint64 limit)
{
    return QStringLiteral("Стили документа занимают больше %1.").arg(megabytes(limit));
}
inline QString listsPartTooLarge(qint64 limit)
{
    return QStringLiteral("Описания списков документа занимают больше %1.").arg(megabytes(limit));
}
inline QString relationshipsPartTooLarge(qint64 limit)
{
    return QStringLiteral("Связи между частями документа занимают больше %1.")
        .arg(megabytes(limit));
}
inline QString propertiesPartTooLarge(qint64 limit)
{
    return QStringLiteral("Свойства документа (название, автор и другие сведения) занимают "
                          "больше %1.")
        .arg(megabytes(limit));
}
inline QString tooManyParts()
{
    return QStringLiteral("В архиве документа слишком много частей.");
}
inline QString nestedTooDeeply()
{
    return QStringLiteral("В документе элементы разметки вложены друг в друга слишком глубоко.");
}
// What one chapter holds at most.
inline QString tooManyParagraphs(qint64 limit)
{
    return QStringLiteral("В документе больше %1 абзацев и строк таблиц, а столько не вмещает одна "
                          "глава.")
        .arg(number(limit));
}
inline QString tooMuchText(qint64 limit)
{
    return QStringLiteral("В документе больше %1 знаков, а столько не вмещает одна глава.")
        .arg(number(limit));
}
inline QString pieceTooLong(qint64 limit)
{
    return QStringLiteral("В документе есть текст длиннее %1 знаков без единого разрыва абзаца.")
        .arg(number(limit));
}
inline QString tooManyFormattedPieces(qint64 limit)
{
    return QStringLiteral("В документе больше %1 фрагментов с разным оформлением, а столько не "
                          "вмещает одна глава.")
        .arg(number(limit));
}
// Definitions a word processor gathers as text is pasted from other documents.
inline QString tooManyStyles(qint64 limit)
{
    return QStringLiteral("В документе больше %1 стилей.").arg(number(limit));
}
inline QString tooManyListDefinitions(qint64 limit)
{
    return QStringLiteral("В документе больше %1 описаний списков.").arg(number(limit));
}
inline QString tooManyRelationships(qint64 limit)
{
    return QStringLiteral("В документе больше %1 ссылок и связей между его частями.")
        .arg(number(limit));
}
inline QString tooMuchMarkup(qint64 limit)
{
    return QStringLiteral("В документе больше %1 элементов разметки.").arg(number(limit));
}
// What one start tag of the markup carries, past what any word processor writes.
inline QString tooManyAttributes(int limit)
{
    return QStringLiteral("В документе есть элемент разметки с атрибутами числом больше %1.")
        .arg(limit);
}
inline QString tooManyNamespaces(int limit)
{
    return QStringLiteral("В документе есть элемент разметки, объявляющий больше %1 пространств "
                          "имён.")
        .arg(limit);
}
inline QString tooManyNamespacesInAll(qint64 limit)
{
    return QStringLiteral("В документе больше %1 объявлений пространств имён.").arg(number(limit));
}
// A piece of markup longer than any word processor writes.
inline QString tagTooLong(qint64 limit)
{
    return QStringLiteral("В документе есть тег разметки длиннее %1 байт.").arg(number(limit));
}
inline QString commentTooLong(qint64 limit)
{
    return QStringLiteral("В документе есть комментарий разметки длиннее %1 байт.")
        .arg(number(limit));
}
inline QString instructionTooLong(qint64 limit)
{
    return QStringLiteral("В документе есть инструкция обработки длиннее %1 байт.")
        .arg(number(limit));
}
inline QString cdataTooLong(qint64 limit)
{
    return QStringLiteral("В документе есть раздел неразбираемого текста длиннее %1 байт.")
        .arg(number(limit));
}
inline QString tooManyAttributesInAll(qint64 limit)
{
    return QStringLiteral("В документе больше %1 атрибутов разметки.").arg(number(limit));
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
        return QStringLiteral("В документе слишком много знаков, записанных кодами разметки.");
    case WordReadingCost::markup:
        break;
    }
    return QStringLiteral("В документе слишком много разметки для одной главы.");
}
inline QString tooManyAttributesOnTags()
{
    return QStringLiteral("В документе слишком много элементов разметки с сотнями атрибутов.");
}
inline QString documentTypeDeclaration()
{
    return QStringLiteral("В документе есть объявление типа документа, которого текстовые "
                          "редакторы не пишут.");
}
// A sentence that opens with where in the document (inPart()).
inline QString opening(QString sentence)
{
    sentence[0] = sentence[0].toUpper();
    return sentence;
}
// Where the markup breaks off or breaks its rules, `where` as inPart() says it.
inline QString damagedPart(const QString &where, qint64 line)
{
    return opening(QStringLiteral("%1 повреждена разметка в строке %2.").arg(where).arg(line));
}
// A part stored in an encoding the program cannot decode, or whose bytes are no text in it.
inline QString unknownEncoding(const QString &where, const QString &encoding)
{
    return opening(QStringLiteral("%1 указана кодировка %2, которую программа не знает.")
                       .arg(where, encoding));
}
inline QString declarationTooLong(const QString &where, qint64 limit)
{
    return opening(QStringLiteral("%1 объявление разметки в начале длиннее %2 байт.")
                       .arg(where, number(limit)));
}
inline QString undecodablePart(const QString &where, const QString &encoding)
{
    return opening(QStringLiteral("%1 есть байты, которые не читаются как текст в кодировке %2.")
                       .arg(where, encoding));
}
inline QString importCanceled()
{
    return QStringLiteral("Импорт документа Word прерван.");
}
inline QString unreadableFile(const QString &name)
{
    return QStringLiteral("Файл «%1» не читается.").arg(name);
}
inline QString defaultImportTitle()
{
    return QStringLiteral("Импорт из Word");
}

} // namespace morvane::word_messages
