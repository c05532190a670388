/*
 * Feeds short texts to the tokenizer and compares the words it finds, written out as text, range
 * and script. The rows pin down the rules: letters form words, a single hyphen or apostrophe
 * between letters joins them, and digits, dashes and addresses are left out. Ranges exclude their
 * end and count UTF-16 units of the original text.
 */
#include "features/text_analysis/domain/russian_word_tokenizer.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// "слово@0-5/c": text, range and script in one readable line.
QString describe(const QList<WordToken> &tokens)
{
    QStringList parts;
    for (const WordToken &token : tokens) {
        // m is the remaining case, seen below in words that mix both alphabets.
        const char script = token.script() == ScriptType::cyrillic ? 'c'
            : token.script() == ScriptType::latin                  ? 'l'
                                                                   : 'm';
        parts.append(QStringLiteral("%1@%2-%3/%4")
                         .arg(token.text())
                         .arg(token.range().start())
                         .arg(token.range().end())
                         .arg(QChar::fromLatin1(script)));
    }
    return parts.join(u' ');
}

} // namespace

class TestRussianWordTokenizer : public QObject
{
    Q_OBJECT

private slots:
    void tokenize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("ё and Ё are Cyrillic") << "Ёлка и ёж"
                                              << "Ёлка@0-4/c и@5-6/c ёж@7-9/c";
        QTest::newRow("hyphenated word") << "кто-нибудь пришёл"
                                         << "кто-нибудь@0-10/c пришёл@11-17/c";
        // U+2011 joins like a plain hyphen, and the token keeps it as written.
        QTest::newRow("non-breaking hyphen") << "из\u2011за"
                                             << "из\u2011за@0-5/c";
        // The dash and the spaces around it take offsets 6 to 8, so и starts at 9.
        QTest::newRow("dash is no connector") << "сказал — и"
                                              << "сказал@0-6/c и@9-10/c";
        // A connector joins only when a letter follows directly. Here a second hyphen follows, so
        // the word ends at 3 and a new one starts at 5.
        QTest::newRow("two connectors end the word") << "кто--то"
                                                     << "кто@0-3/c то@5-7/c";
        QTest::newRow("connectors at the ends stay out") << "'слово'-"
                                                         << "слово@1-6/c";
        // The apostrophe does not affect the script, so the word stays Cyrillic.
        QTest::newRow("apostrophe inside Cyrillic") << "д'Артаньян"
                                                    << "д'Артаньян@0-10/c";
        QTest::newRow("typographic apostrophe") << "O\u2019Neil"
                                                << "O\u2019Neil@0-6/l";
        QTest::newRow("Latin with apostrophe") << "O'Neil"
                                               << "O'Neil@0-6/l";
        QTest::newRow("mixed alphabets") << "Wi-Fi-сеть"
                                         << "Wi-Fi-сеть@0-10/m";
        QTest::newRow("digits split words") << "abc123def"
                                            << "abc@0-3/l def@6-9/l";
        QTest::newRow("number before word") << "2024год"
                                            << "год@4-7/c";
        // The combining mark is a unit of its own: five letters and a mark give 0-6, four letters
        // and a mark give 7-12.
        QTest::newRow("stress mark stays inside the word") << "замо\u0301к до\u0301ма"
                                                           << "замо\u0301к@0-6/c до\u0301ма@7-12/c";
        // A mark belongs to the letter before it and extends что to 0-4; after a question mark it
        // starts no word.
        QTest::newRow("mark that ends the word") << "что\u0301, ?\u0301"
                                                 << "что\u0301@0-4/c";
        // The mark stands between the letter and the hyphen and must not keep the hyphen from
        // joining.
        QTest::newRow("mark before a connector") << "кто\u0300-то"
                                                 << "кто\u0300-то@0-7/c";
        // U+00AD splits the word, unlike the hyphens above, and takes offset 4 itself.
        QTest::newRow("soft hyphen") << "пере\u00ADнос"
                                     << "пере@0-4/c нос@5-8/c";
        // U+00D7 lies among the accented letters of Latin-1, and the tokenizer takes it for one of
        // them.
        QTest::newRow("multiplication sign is Latin") << "2×3"
                                                      << "×@1-2/l";
        // Letters from the extended Cyrillic blocks count too, and so does U+2DE0, a combining
        // letter that stays with its base.
        QTest::newRow("old Cyrillic letters") << "\u0463\u2DE0 \uA640\u0501"
                                              << "\u0463\u2DE0@0-2/c \uA640\u0501@3-5/c";
        // A surrogate pair is neither letter nor connector, so the offsets after it still count
        // UTF-16 units.
        QTest::newRow("outside the Basic Multilingual Plane") << "кот\U0001F600пёс \U0001D400слон"
                                                              << "кот@0-3/c пёс@5-8/c слон@11-15/c";
        // Web and e-mail addresses are not words.
        QTest::newRow("e-mail and web address with a Cyrillic domain")
            << "Пишите на ivan.petrov@mail.ru или смотрите https://пример.рф/книги/глава сразу"
            << "Пишите@0-6/c на@7-9/c или@30-33/c смотрите@34-42/c сразу@73-78/c";
        // The address takes 16 units and the no-break space one, so далее starts at 17.
        QTest::newRow("address ends at a no-break space") << "ftp://host.org/x\u00A0далее"
                                                          << "далее@17-22/c";
        // Without a scheme or an at sign nothing marks an address, and the full stop splits the
        // words.
        QTest::newRow("host name without scheme is words")
            << "сайт example.com"
            << "сайт@0-4/c example@5-12/l com@13-16/l";
        // The run of letters begins before the address, so it is kept to its end, 6 + 5 = 11
        // units. The rest still counts as address, which is why x and ru give no words.
        QTest::newRow("word running into an address stays whole") << "смотриhttps://x.ru"
                                                                  << "смотриhttps@0-11/m";
        // дом has no dot, so this is not taken for an e-mail address and both sides are words.
        QTest::newRow("at sign without a domain") << "кот@дом"
                                                  << "кот@0-3/c дом@4-7/c";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no letters") << "123 — !? …"
                                    << "";
    }
    void tokenize()
    {
        QFETCH(QString, text);
        QFETCH(QString, tokens);
        QCOMPARE(describe(RussianWordTokenizer::shared().tokenize(text)), tokens);
    }
};

MORVANE_TEST(TestRussianWordTokenizer)
#include "tst_russian_word_tokenizer.moc"
