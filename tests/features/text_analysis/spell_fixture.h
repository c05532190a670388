// The small dictionaries the spelling tests use, and the real Russian one installed into a
// temporary application data folder.
#pragma once

#include "features/text_analysis/domain/spell_engine.h"
#include "support/test_paths.h"

#include <QString>

namespace morvane::test {

// A UTF-8 dictionary of a dozen words: "кот" and "дом" inflect (кота, коту, котом, коте, коты,
// котов), "скорость" too (скорости, скоростью, скоростей); plus привет, мир, медведь, ёжик,
// Москва, москва, слово, окно, хороший.
inline SpellEngineConfig fixtureDictionary()
{
    return { QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/fixture.aff"),
        QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/fixture.dic") };
}

// The same words in KOI8-R.
inline SpellEngineConfig koi8Dictionary()
{
    return { QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/koi8.aff"),
        QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/koi8.dic") };
}

} // namespace morvane::test
