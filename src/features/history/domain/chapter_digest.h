// A light digest of a chapter file, read straight from its JSON without building the chapter
// model: what the history needs to compare two versions of a chapter.
#pragma once

#include "core/base/morvane_exception.h"
#include "core/model/project_json.h"
#include "features/history/domain/word_counts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

MORVANE_DECLARE_EXCEPTION(ChapterTextException, MorvaneException)

// Block id → text, in the order of the chapter's blocks.
struct OrderedTexts
{
    QList<QString> ids;
    QHash<QString, QString> values;

    bool contains(const QString &id) const { return values.contains(id); }
    QString value(const QString &id) const { return values.value(id); }
    void insert(const QString &id, const QString &value);
};

struct ChapterDigest
{
    std::optional<QString> id;
    QString title;
    // The text of every block followed by one space.
    QString text;
    WordCounts wordCounts;
    OrderedTexts blockTexts;
    // Block type and content without anchor marks, as compact JSON: equal for blocks that only
    // differ in anchors, in the way text is split into runs, or in block metadata.
    OrderedTexts blockFingerprints;
    // The whole block as stored, as compact JSON.
    OrderedTexts blockJson;
};

// How much of a digest to build: the snapshot listing needs only the text and its words.
enum class DigestDetail { blocks, textOnly };

// The digest of a chapter file's text; none when the JSON is not an object with a list of
// blocks. Throws ChapterTextException when the text is not JSON at all.
std::optional<ChapterDigest> digestChapter(const QByteArray &text,
                                           DigestDetail detail = DigestDetail::blocks);

// A block's "content" list with the "note:" and "edit:" marks removed and neighbouring runs of
// equal marks and metadata joined.
Json contentWithoutAnchors(const Json &content);

} // namespace morvane
