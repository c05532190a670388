/*
 * Checks, suggests and learns words through one Hunspell object, which exists between initialize
 * and dispose; word operations outside that span throw std::logic_error. Words are brought to
 * their spelling form before the library sees them, so a word learnt with a stress mark or a
 * typographic hyphen is later checked and removed under the same spelling. Learning tries to give
 * a Russian word inflections, by a known tail or else by its ending, before it adds the bare word.
 */
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"

#include "core/text/white_space.h"
#include "features/text_analysis/domain/spelling_form.h"

#include <stdexcept>

namespace morvane {
namespace {

// At least three letters, all lower-case Russian.
bool isLowerCaseRussianWord(const QString &word)
{
    if (word.size() < 3)
        return false;
    for (QChar c : word) {
        // "ё" (U+0451) lies outside the run from "а" to "я" (U+0430 to U+044F), so it needs its
        // own test. A hyphen, an apostrophe or a Latin letter fails the word.
        if (!((c >= u'а' && c <= u'я') || c == u'ё'))
            return false;
    }
    return true;
}

} // namespace

// The ranker and the function table are held for later calls, so the caller must keep both alive
// as long as the engine.
HunspellSpellEngine::HunspellSpellEngine(
    const SuggestionRanker &ranker, const MorvaneSpellFunctions &functions)
    : m_ranker(ranker)
    , m_functions(functions)
{ }

HunspellSpellEngine::~HunspellSpellEngine() = default;

void HunspellSpellEngine::initialize(const SpellEngineConfig &config)
{
    // The old checker closes before the new one opens. If opening throws, the engine is left
    // uninitialized, and words learnt in the old checker have to be added again.
    m_hunspell.reset();
    m_hunspell.emplace(Hunspell::open(config.affPath, config.dicPath, m_functions));
}

void HunspellSpellEngine::dispose()
{
    m_hunspell.reset();
}

const Hunspell &HunspellSpellEngine::requireInitialized() const
{
    if (!m_hunspell)
        throw std::logic_error("HunspellSpellEngine has not been initialized");
    return *m_hunspell;
}

Hunspell &HunspellSpellEngine::requireInitialized()
{
    if (!m_hunspell)
        throw std::logic_error("HunspellSpellEngine has not been initialized");
    return *m_hunspell;
}

QList<SpellIssue> HunspellSpellEngine::checkWords(
    const QList<WordToken> &words, const SpellContext &context) const
{
    const Hunspell &hunspell = requireInitialized();
    QList<SpellIssue> issues;
    for (const WordToken &word : words) {
        // Purely Latin words are not judged by the Russian dictionary; mixed ones are.
        if (word.script() == ScriptType::latin)
            continue;
        const QString form = spellingFormOf(word.text());
        if (hunspell.check(form))
            continue;
        QStringList suggestions;
        // The form goes to the library and the ranker, while the issue keeps the token as written,
        // with its range in the text.
        if (context.includeSuggestions)
            suggestions
                = m_ranker.rank(form, hunspell.suggest(form)).mid(0, context.maxSuggestions);
        issues.append(SpellIssue(word, suggestions));
    }
    return issues;
}

QStringList HunspellSpellEngine::suggest(const QString &word) const
{
    const QString form = spellingFormOf(word);
    return m_ranker.rank(form, requireInitialized().suggest(form));
}

void HunspellSpellEngine::removeWord(const QString &word)
{
    // The same trimming and normalizing as in learn, so that the entry removed is the one that was
    // added.
    requireInitialized().remove(spellingFormOf(trimWhiteSpace(word).toString()));
}

bool HunspellSpellEngine::addToProjectDictionary(const QString &word)
{
    return learn(word);
}

bool HunspellSpellEngine::learn(const QString &input)
{
    Hunspell &hunspell = requireInitialized();
    const QString word = spellingFormOf(trimWhiteSpace(input).toString());
    // False also means the word was accepted already; a caller that later undoes its additions can
    // tell those words from the ones it added.
    if (word.isEmpty() || hunspell.check(word))
        return false;
    // The lower-case copy serves to find a model; the word is added with the capitals it was
    // given.
    const QString lower = word.toLower();
    if (!isLowerCaseRussianWord(lower)) {
        hunspell.add(word);
        return true;
    }
    // The longest known tail first: "суперкот" inflects like "уперкот", "перкот", …, "кот".
    for (qsizetype k = 1; k <= lower.size() - 3; ++k) {
        if (hunspell.addWithAffix(word, lower.mid(k)))
            return true;
    }
    // When no tail of the word is a known word, its ending picks a typical word to inflect like.
    static const QList<QPair<QString, QString>> endingModels = {
        { QStringLiteral("ость"), QStringLiteral("скорость") },
        { QStringLiteral("ство"), QStringLiteral("свойство") },
        { QStringLiteral("ние"), QStringLiteral("здание") },
        { QStringLiteral("нуть"), QStringLiteral("прыгнуть") },
        { QStringLiteral("овать"), QStringLiteral("рисовать") },
        { QStringLiteral("ать"), QStringLiteral("читать") },
        { QStringLiteral("ять"), QStringLiteral("гулять") },
        { QStringLiteral("ить"), QStringLiteral("говорить") },
        { QStringLiteral("еть"), QStringLiteral("смотреть") },
        { QStringLiteral("ый"), QStringLiteral("красный") },
        { QStringLiteral("ий"), QStringLiteral("синий") },
        { QStringLiteral("ой"), QStringLiteral("простой") },
        { QStringLiteral("ка"), QStringLiteral("сказка") },
        { QStringLiteral("а"), QStringLiteral("вода") },
        { QStringLiteral("я"), QStringLiteral("няня") },
        { QStringLiteral("о"), QStringLiteral("окно") },
        { QStringLiteral("е"), QStringLiteral("море") },
        { QStringLiteral("й"), QStringLiteral("случай") },
        { QStringLiteral("ь"), QStringLiteral("тень") },
    };
    // Order matters: a word in "овать" also ends in "ать" and "ь", so longer endings must stand
    // before the shorter ones they contain. When the library refuses a model, the search goes on
    // to the next ending that fits.
    for (const auto &[ending, model] : endingModels) {
        if (lower.endsWith(ending) && hunspell.addWithAffix(word, model))
            return true;
    }
    // With no model accepted, the word is added bare, without inflections taken from another word.
    hunspell.add(word);
    return true;
}

} // namespace morvane
