// One paragraph-level element of a chapter: an id, a kind, its text runs in order and free block
// metadata. An immutable value held through one shared pointer, so that copies are one reference
// count and an unchanged block stays the very same value across edits (see isSameAs()). The
// pointer is one machine word: a chapter's list of blocks moves half the bytes it would with a
// pointer that carries its count beside it.
#pragma once

#include "core/model/morvane_block_type.h"
#include "core/model/morvane_metadata.h"
#include "core/model/morvane_text_run.h"

#include <QList>
#include <QSharedData>
#include <QString>

namespace morvane {

class MorvaneBlock
{
public:
    // An empty paragraph with an empty id; a placeholder for containers, not a real block.
    MorvaneBlock();
    MorvaneBlock(QString id, MorvaneBlockType type, QList<MorvaneTextRun> runs,
        MorvaneMetadata metadata = {});

    // A block with exactly one run holding `text`, without marks or metadata.
    static MorvaneBlock plain(QString id, MorvaneBlockType type, QString text);

    const QString &id() const { return d->id; }
    MorvaneBlockType type() const { return d->type; }
    const QList<MorvaneTextRun> &runs() const { return d->runs; }
    const MorvaneMetadata &metadata() const { return d->metadata; }
    // The run texts joined with nothing between them; offsets are UTF-16 code units of it.
    const QString &text() const { return d->text; }
    qsizetype length() const { return d->text.size(); }

    MorvaneBlock withType(MorvaneBlockType type) const;
    MorvaneBlock withRuns(QList<MorvaneTextRun> runs) const;
    MorvaneBlock withMetadata(MorvaneMetadata metadata) const;

    // The same value (not merely an equal one): the block was not rebuilt since. Caches keyed by
    // block (page layout, spelling) compare this, or hold identity() as their key.
    bool isSameAs(const MorvaneBlock &other) const { return d == other.d; }
    const void *identity() const { return d.constData(); }

    friend bool operator==(const MorvaneBlock &a, const MorvaneBlock &b);

private:
    struct Data : QSharedData
    {
        QString id;
        MorvaneBlockType type = MorvaneBlockType::paragraph;
        QList<MorvaneTextRun> runs;
        MorvaneMetadata metadata;
        QString text;
    };

    using DataPointer = QExplicitlySharedDataPointer<const Data>;

    explicit MorvaneBlock(DataPointer data)
        : d(std::move(data))
    { }
    static DataPointer makeData(
        QString id, MorvaneBlockType type, QList<MorvaneTextRun> runs, MorvaneMetadata metadata);

    DataPointer d;
};

size_t qHash(const MorvaneBlock &block, size_t seed = 0) noexcept;

} // namespace morvane

// A block is one shared pointer, which may be moved in memory as raw bytes: inserting or removing
// blocks in the middle of a long chapter is then one memmove, not a move per block.
Q_DECLARE_TYPEINFO(morvane::MorvaneBlock, Q_RELOCATABLE_TYPE);
