// The nine functions of our spelling library as one table, so that the binding can be shown a
// stand-in library in tests; native() is the real one.
#pragma once

#include "morvane_spell/morvane_spell.h"

namespace morvane {

struct MorvaneSpellFunctions
{
    MorvaneHunspell *(*create)(const char *affPath, const char *dicPath);
    void (*destroy)(MorvaneHunspell *checker);
    int32_t (*check)(MorvaneHunspell *checker, const char *word);
    int32_t (*suggest)(MorvaneHunspell *checker, const char *word, char ***list);
    void (*freeSuggestions)(MorvaneHunspell *checker, char ***list, int32_t count);
    int32_t (*add)(MorvaneHunspell *checker, const char *word);
    int32_t (*addWithAffix)(MorvaneHunspell *checker, const char *word, const char *model);
    int32_t (*remove)(MorvaneHunspell *checker, const char *word);
    const char *(*lastError)();

    static const MorvaneSpellFunctions &native();
};

} // namespace morvane
