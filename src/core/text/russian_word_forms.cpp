/*
 * Guesses case forms word by word and joins them into every combination. The text is split at
 * white space, each word is lowered and matched against the ending rules, and the growing list of
 * phrases is multiplied by the forms of the next word. Ordered sets drop duplicates along the way
 * and keep the order of first appearance.
 */
#include "core/text/russian_word_forms.h"

#include "core/text/white_space.h"

#include <QSet>

namespace morvane {
namespace {

// Combinations multiply: three words of five forms give 125, a fourth would give 625 and passes
// the limit.
constexpr qsizetype kMaxCombinations = 256;

bool isRussianLetter(QChar c)
{
    // The letter ё lies outside the range а to я in Unicode. Capitals fail here, so words must be
    // lowered first.
    return (c >= u'а' && c <= u'я') || c == u'ё';
}

bool isInflectableWord(const QString &word)
{
    if (word.size() < 3)
        return false;
    for (QChar c : word) {
        if (!isRussianLetter(c) && c != u'-')
            return false;
    }
    return true;
}

// Distinct strings in the order they were first added.
class OrderedSet
{
public:
    void add(const QString &value)
    {
        if (!m_seen.contains(value)) {
            m_seen.insert(value);
            m_items.append(value);
        }
    }
    void remove(const QString &value)
    {
        if (m_seen.remove(value))
            m_items.removeOne(value);
    }
    qsizetype size() const { return m_items.size(); }
    const QStringList &items() const { return m_items; }

private:
    QSet<QString> m_seen;
    QStringList m_items;
};

// One row of the table: a word with this ending loses its last `cut` letters and takes each of
// `endings` in turn.
struct EndingRule
{
    QStringView ending;
    qsizetype cut;
    QList<QStringView> endings;
};

// Declared early because hyphenated words call back into it for their halves.
QStringList wordForms(const QString &word);

QStringList withEndings(const QString &word, qsizetype cut, const QList<QStringView> &endings)
{
    OrderedSet forms;
    // The word itself goes first, so a phrase may keep some words unchanged while others vary.
    forms.add(word);
    const QString stem = word.left(word.size() - cut);
    for (QStringView ending : endings)
        forms.add(QString(stem).append(ending));
    return forms.items();
}

QStringList hyphenatedForms(const QString &word)
{
    const QStringList parts = word.split(u'-');
    // Words with two or more hyphens are not inflected. The halves contain no hyphen, so the
    // recursion goes one level deep.
    if (parts.size() != 2)
        return { word };
    OrderedSet forms;
    // Both halves vary independently, so two halves of five forms each give 25.
    const QStringList second = wordForms(parts.at(1));
    for (const QString &first : wordForms(parts.at(0))) {
        for (const QString &last : second)
            forms.add(first + u'-' + last);
    }
    return forms.items();
}

// The forms of one word, the lower-cased word itself first.
QStringList wordForms(const QString &input)
{
    const QString word = input.toLower();
    if (!isInflectableWord(word))
        return { word };
    if (word.contains(u'-'))
        return hyphenatedForms(word);

    // Longer endings come first, so "ий", "ый", "ой", "ая" and "яя" never fall to the one-letter
    // rules below them. An empty list of endings stands for the rule of "а", whose genitive
    // depends on the letter before it.
    static const QList<EndingRule> rules = {
        { u"ий", 2, { u"ия", u"ию", u"ием", u"ии" } },
        { u"ый", 2, { u"ого", u"ому", u"ым", u"ом" } },
        { u"ой", 2, { u"ого", u"ому", u"ым", u"ом" } },
        { u"ая", 2, { u"ой", u"ую" } },
        { u"яя", 2, { u"ей", u"юю" } },
        { u"а", 1, {} },
        { u"я", 1, { u"и", u"е", u"ю", u"ей", u"ею" } },
        { u"й", 1, { u"я", u"ю", u"ем", u"е" } },
        { u"ь", 1, { u"я", u"ю", u"ем", u"е", u"и", u"ью" } },
    };
    // The first matching rule decides, and later rows are not tried.
    for (const EndingRule &rule : rules) {
        if (!word.endsWith(rule.ending))
            continue;
        if (!rule.endings.isEmpty())
            return withEndings(word, rule.cut, rule.endings);
        static const QString velarsAndSibilants = QStringLiteral("гкхжчшщ");
        // The word has at least three letters here, so the one before "а" exists. "ольга" gives
        // "ольги", "анна" gives "анны".
        const bool afterVelar = velarsAndSibilants.contains(word.at(word.size() - 2));
        return withEndings(word, 1, { afterVelar ? u"и" : u"ы", u"е", u"у", u"ой", u"ою" });
    }
    // A final consonant takes endings with nothing cut: "иван" gives "ивана", "ивану", "иваном",
    // "иване". Other endings, as in "отелло", leave the word alone.
    static const QString consonants = QStringLiteral("бвгджзклмнпрстфхцчшщ");
    if (consonants.contains(word.back()))
        return withEndings(word, 0, { u"а", u"у", u"ом", u"е" });
    return { word };
}

} // namespace

QStringList approximateRussianNameForms(const QString &text)
{
    const QStringList parts = splitAtWhiteSpace(text);
    if (parts.isEmpty())
        return {};
    // One empty phrase seeds the product; with an empty list the loops would never add anything.
    QStringList combinations { QString() };
    for (const QString &part : parts) {
        OrderedSet next;
        const QStringList forms = wordForms(part);
        for (const QString &combination : std::as_const(combinations)) {
            for (const QString &form : forms) {
                next.add(combination.isEmpty() ? form : combination + u' ' + form);
                // Checked after each addition, so exactly 256 still pass and the set never grows
                // far. Beyond that the result is empty, not a truncated list.
                if (next.size() > kMaxCombinations)
                    return {};
            }
        }
        combinations = next.items();
    }
    OrderedSet result;
    for (const QString &combination : std::as_const(combinations))
        result.add(combination);
    // Joined by single spaces like the combinations, so it matches the unchanged phrase whatever
    // blanks the input had.
    result.remove(parts.join(u' ').toLower());
    return result.items();
}

} // namespace morvane
