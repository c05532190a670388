// What spell checking needs of a checker: find the misspelt words among tokens, rank suggestions
// for a word, learn a word of the project dictionary and forget it again.
#pragma once

#include "features/text_analysis/domain/word_token.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// Where the installed dictionary files are.
struct SpellEngineConfig
{
    QString affPath;
    QString dicPath;

    friend bool operator==(const SpellEngineConfig &, const SpellEngineConfig &) = default;
};

struct SpellContext
{
    // Compute ranked suggestions for every misspelt word (costly: only off the typing path).
    bool includeSuggestions = false;
    int maxSuggestions = 5;

    friend bool operator==(const SpellContext &, const SpellContext &) = default;
};

class SpellIssue
{
public:
    SpellIssue(WordToken token, QStringList suggestions)
        : m_token(std::move(token))
        , m_suggestions(std::move(suggestions))
    { }

    const WordToken &token() const { return m_token; }
    // Best first; empty when suggestions were not asked for.
    const QStringList &suggestions() const { return m_suggestions; }

    friend bool operator==(const SpellIssue &, const SpellIssue &) = default;

private:
    WordToken m_token;
    QStringList m_suggestions;
};

class SpellEngine
{
public:
    virtual ~SpellEngine() = default;

    virtual void initialize(const SpellEngineConfig &config) = 0;
    // The misspelt words in the order given.
    virtual QList<SpellIssue> checkWords(
        const QList<WordToken> &words, const SpellContext &context) const = 0;
    // Ranked, not cut.
    virtual QStringList suggest(const QString &word) const = 0;
    // True when the checker now accepts the word because of this call.
    virtual bool addToProjectDictionary(const QString &word) = 0;
    virtual void removeWord(const QString &word) = 0;
    virtual void dispose() = 0;
};

} // namespace morvane
