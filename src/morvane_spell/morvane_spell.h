/* Morvane's own thin C interface over Hunspell: one checker per handle, nine plain functions.
 * Words, paths and suggestions cross it as NUL-terminated UTF-8 in both directions, whatever
 * encoding the dictionary files use. Words added at run time live only in the checker's memory.
 * A checker is used from one thread at a time. */
#ifndef MORVANE_SPELL_H
#define MORVANE_SPELL_H

#include <stdint.h>

#if defined(MORVANE_SPELL_BUILDING)
#define MORVANE_SPELL_API __attribute__((visibility("default")))
#else
#define MORVANE_SPELL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MorvaneHunspell MorvaneHunspell;

/* A new checker over the two files, or null on failure (see morvane_spell_last_error). */
MORVANE_SPELL_API MorvaneHunspell *morvane_spell_create(const char *aff_path, const char *dic_path);
MORVANE_SPELL_API void morvane_spell_destroy(MorvaneHunspell *checker);

/* 1 when the word is correct, 0 when it is not, negative on failure. */
MORVANE_SPELL_API int32_t morvane_spell_check(MorvaneHunspell *checker, const char *word);

/* Writes a malloc'ed array of suggestions into *list and returns their count (0 or more; the
 * list may stay null when it is 0), or a negative number on failure. The caller hands the list
 * back with morvane_spell_free_suggestions. */
MORVANE_SPELL_API int32_t morvane_spell_suggest(
    MorvaneHunspell *checker, const char *word, char ***list);
MORVANE_SPELL_API void morvane_spell_free_suggestions(
    MorvaneHunspell *checker, char ***list, int32_t count);

/* Negative on failure; otherwise the checker accepts the word from then on. */
MORVANE_SPELL_API int32_t morvane_spell_add(MorvaneHunspell *checker, const char *word);
/* 0 when the word was added with the inflections of the model word, anything else when it was
 * not (for example because the model word is unknown to the dictionary). */
MORVANE_SPELL_API int32_t morvane_spell_add_with_affix(
    MorvaneHunspell *checker, const char *word, const char *model);
/* Negative on failure; otherwise a word added at run time is no longer accepted. */
MORVANE_SPELL_API int32_t morvane_spell_remove(MorvaneHunspell *checker, const char *word);

/* The message of the last failure on this thread; never null; owned by the library. */
MORVANE_SPELL_API const char *morvane_spell_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
