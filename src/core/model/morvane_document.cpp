/*
 * Builds, searches and compares immutable chapters. A change puts the new field and copies of the
 * others into a fresh Data; the copied block list shares its storage, so withTitle() copies no
 * blocks.
 */
#include "core/model/morvane_document.h"

namespace morvane {

MorvaneDocument::MorvaneDocument()
{
    // Default documents share one empty Data, so the accessors can follow d without a test.
    static const std::shared_ptr<const Data> empty = std::make_shared<const Data>();
    d = empty;
}

MorvaneDocument::MorvaneDocument(QString id, QString title, QList<MorvaneBlock> blocks)
    : d(std::make_shared<const Data>(Data { std::move(id), std::move(title), std::move(blocks) }))
{ }

qint64 MorvaneDocument::characterCount() const
{
    qint64 characters = 0;
    for (const MorvaneBlock &block : d->blocks)
        characters += block.length();
    return characters;
}

// A linear search; of blocks with the same id the first is found.
qsizetype MorvaneDocument::indexOfBlock(const QString &blockId) const
{
    for (qsizetype i = 0; i < d->blocks.size(); ++i) {
        if (d->blocks.at(i).id() == blockId)
            return i;
    }
    return -1;
}

MorvaneDocument MorvaneDocument::withTitle(QString title) const
{
    return MorvaneDocument(
        std::make_shared<const Data>(Data { d->id, std::move(title), d->blocks }));
}

MorvaneDocument MorvaneDocument::withBlocks(QList<MorvaneBlock> blocks) const
{
    return MorvaneDocument(
        std::make_shared<const Data>(Data { d->id, d->title, std::move(blocks) }));
}

bool operator==(const MorvaneDocument &a, const MorvaneDocument &b)
{
    return a.d == b.d
        || (a.d->id == b.d->id && a.d->title == b.d->title && a.d->blocks == b.d->blocks);
}

size_t qHash(const MorvaneDocument &document, size_t seed) noexcept
{
    // Only the number of blocks is hashed, which keeps hashing cheap; chapters that differ just in
    // a block's text collide and are told apart by operator==.
    return qHashMulti(seed, document.id(), document.title(), document.blocks().size());
}

} // namespace morvane
