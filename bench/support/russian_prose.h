// Chapters of inflected Russian prose for the benchmarks.
#pragma once

#include "core/model/morvane_document.h"

#include <QStringList>

namespace morvane {

// `paragraphs` paragraphs of about 31 words each (800 make 25,000 words), blocks
// "morvane-block-<index>". With `misspeltEvery` above 0, every such paragraph ends with a sentence
// that holds a character's name and two misspelt words, as a draft does.
MorvaneDocument novelChapter(int paragraphs = 800, int misspeltEvery = 0);

// The distinct word forms, lower case, of a few paragraphs of ordinary Russian prose: inflected
// as a book has them, not the dictionary's headwords.
QStringList inflectedProseWords();

// A dozen sentences of a novel's narration and dialogue, for benchmarks that join them at random
// into chapters of any length.
const QStringList &novelSentences();

} // namespace morvane
