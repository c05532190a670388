/*
 * Fills the function table with the spelling library's own functions, a single table for the whole
 * program.
 */
#include "features/text_analysis/infrastructure/morvane_spell_functions.h"

namespace morvane {

const MorvaneSpellFunctions &MorvaneSpellFunctions::native()
{
    // Filled by position in the struct's field order; check, add and remove share one signature,
    // so a swap would still compile.
    static const MorvaneSpellFunctions functions {
        morvane_spell_create,
        morvane_spell_destroy,
        morvane_spell_check,
        morvane_spell_suggest,
        morvane_spell_free_suggestions,
        morvane_spell_add,
        morvane_spell_add_with_affix,
        morvane_spell_remove,
        morvane_spell_last_error,
    };
    return functions;
}

} // namespace morvane
