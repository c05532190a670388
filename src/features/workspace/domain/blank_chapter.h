// The chapter the author gets from "new chapter": a label with the chapter's number in Roman
// numerals, a heading and one empty paragraph to type into.
#pragma once

#include "core/model/morvane_document.h"
#include "core/text/ids.h"

#include <QString>

#include <optional>

namespace morvane {

// Greedy Roman numerals with no upper limit (4000 is "MMMM"); empty for 0 and below.
QString romanNumeral(int number);

// Chapter `number` of the book; the title, trimmed, names it unless it is empty, otherwise
// "Глава <number>". The id is "chapter-" with a fresh suffix from `sources`.
MorvaneDocument blankChapter(int number, const std::optional<QString> &title,
                             const IdSources &sources = {});

} // namespace morvane
