// A program that links morvane_spell and asks for nothing more than C++17 itself: it must still
// be built as C++20, the standard the library requires.
#include "morvane_spell/morvane_spell.h"

static_assert(__cplusplus >= 202002L, "morvane_spell does not pass on its C++20 requirement");

int main()
{
    // Calling one function makes the link real.
    (void)morvane_spell_last_error();
    return 0;
}
