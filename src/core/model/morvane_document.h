// One chapter: its id (also its file name), its title and its blocks in reading order. An
// immutable value held through one shared pointer; a change builds a new document that shares
// every untouched block with the old one.
#pragma once

#include "core/model/morvane_block.h"

#include <QList>
#include <QString>

#include <memory>

namespace morvane {

class MorvaneDocument
{
public:
    MorvaneDocument();
    MorvaneDocument(QString id, QString title, QList<MorvaneBlock> blocks);

    const QString &id() const { return d->id; }
    const QString &title() const { return d->title; }
    const QList<MorvaneBlock> &blocks() const { return d->blocks; }

    // Index of the block with that id, or -1.
    qsizetype indexOfBlock(const QString &blockId) const;
    // The characters of all its blocks (UTF-16 code units).
    qint64 characterCount() const;

    MorvaneDocument withTitle(QString title) const;
    MorvaneDocument withBlocks(QList<MorvaneBlock> blocks) const;

    bool isSameAs(const MorvaneDocument &other) const { return d == other.d; }

    // Blocks compare by identity first, so a document compared with its own edited successor
    // costs about one pointer comparison per unchanged block.
    friend bool operator==(const MorvaneDocument &a, const MorvaneDocument &b);

private:
    struct Data
    {
        QString id;
        QString title;
        QList<MorvaneBlock> blocks;
    };

    explicit MorvaneDocument(std::shared_ptr<const Data> data)
        : d(std::move(data))
    { }

    std::shared_ptr<const Data> d;
};

size_t qHash(const MorvaneDocument &document, size_t seed = 0) noexcept;

} // namespace morvane
