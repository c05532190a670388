#include "core/model/morvane_block.h"

namespace morvane {
namespace {

// `length` characters of `whole` from `from`, in whole's own storage: one reference more to it, no
// copy. Changing the span copies it first, as changing any shared string does.
QString spanOf(const QString &whole, qsizetype from, qsizetype length)
{
    QString::DataPointer span = whole.data_ptr();
    span.setBegin(span.data() + from);
    span.size = length;
    return QString(std::move(span));
}

} // namespace

static_assert(sizeof(MorvaneBlock) == sizeof(void *), "a block moves as one machine word");

MorvaneBlock::MorvaneBlock()
{
    static const DataPointer empty(new Data);
    d = empty;
}

MorvaneBlock::MorvaneBlock(
    QString id, MorvaneBlockType type, QList<MorvaneTextRun> runs, MorvaneMetadata metadata)
    : d(makeData(std::move(id), type, std::move(runs), std::move(metadata)))
{ }

MorvaneBlock::DataPointer MorvaneBlock::makeData(
    QString id, MorvaneBlockType type, QList<MorvaneTextRun> runs, MorvaneMetadata metadata)
{
    QExplicitlySharedDataPointer<Data> data(new Data);
    data->id = std::move(id);
    data->type = type;
    data->metadata = std::move(metadata);
    // A block of one run (the usual case) shares that run's text instead of copying it; the runs
    // of a block of several hold spans of the block's text, so that the text is held once (a
    // chapter written in a word processor has a run per change of look in most paragraphs).
    if (runs.size() == 1) {
        data->text = runs.constFirst().text();
    } else {
        qsizetype length = 0;
        for (const MorvaneTextRun &run : std::as_const(runs))
            length += run.text().size();
        data->text.reserve(length);
        for (const MorvaneTextRun &run : std::as_const(runs))
            data->text.append(run.text());
        qsizetype at = 0;
        for (MorvaneTextRun &run : runs) {
            const qsizetype size = run.text().size();
            if (size > 0)
                run = run.withText(spanOf(data->text, at, size));
            at += size;
        }
    }
    data->runs = std::move(runs);
    return DataPointer(std::move(data));
}

MorvaneBlock MorvaneBlock::plain(QString id, MorvaneBlockType type, QString text)
{
    return MorvaneBlock(std::move(id), type, { MorvaneTextRun(std::move(text)) });
}

MorvaneBlock MorvaneBlock::withType(MorvaneBlockType type) const
{
    QExplicitlySharedDataPointer<Data> data(new Data(*d));
    data->type = type;
    return MorvaneBlock(DataPointer(std::move(data)));
}

MorvaneBlock MorvaneBlock::withRuns(QList<MorvaneTextRun> runs) const
{
    return MorvaneBlock(makeData(d->id, d->type, std::move(runs), d->metadata));
}

MorvaneBlock MorvaneBlock::withMetadata(MorvaneMetadata metadata) const
{
    QExplicitlySharedDataPointer<Data> data(new Data(*d));
    data->metadata = std::move(metadata);
    return MorvaneBlock(DataPointer(std::move(data)));
}

bool operator==(const MorvaneBlock &a, const MorvaneBlock &b)
{
    if (a.d == b.d)
        return true;
    // The joined text is a cheap early reject for the common case of an edited block.
    return a.d->id == b.d->id && a.d->type == b.d->type && a.d->text == b.d->text
        && a.d->runs == b.d->runs && a.d->metadata == b.d->metadata;
}

size_t qHash(const MorvaneBlock &block, size_t seed) noexcept
{
    return qHashMulti(seed, block.id(), int(block.type()), block.runs(), block.metadata());
}

} // namespace morvane
