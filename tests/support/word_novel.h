// A long novel written as word processors write it, for the tests and benchmarks of the Word
// import: the markup, not the text, is what makes its reading cost.
#pragma once

#include "features/word/infrastructure/docx_zip.h"

#include <QByteArray>
#include <QStringList>

namespace morvane::test {

enum class NovelMarkup {
    // A desktop word processor: every paragraph split into runs of one to three words wherever
    // it was edited, each run repeating the font, the size and the language; a word in italics
    // now and then, and the spelling checker's marks around some words.
    desktop,
    // A current Word: a paragraph id, a text id and revision ids on every paragraph and run,
    // runs of two to five words, a footnote and a comment now and then.
    word,
};

struct WordNovel
{
    QByteArray body; // what goes inside w:body
    // The package's parts: the text, and the notes, comments and header when there are any.
    QList<DocxZip::Part> parts;
    qint64 words = 0;
    qint64 characters = 0; // of the text, the notes left out
};

// Chapters of `sentences` joined at random, each opening with a heading, until the text holds
// `words` words or would pass `maxCharacters` characters with its next paragraph.
WordNovel wordNovel(const QStringList &sentences, qint64 words, NovelMarkup markup,
    qint64 maxCharacters = 10'000'000);

} // namespace morvane::test
