/*
 * Turns short strings into blocks and chapters for editor tests, and turns blocks and controller
 * signals back into lists of strings that a test can compare. Text given to the chapter builders
 * passes through the notation parser, while proposal text and ready-made blocks are taken as they
 * are. The readers go the other way, so input and expected result can be written in the same form.
 */
#include "editor_fixtures.h"

#include "core/model/morvane_block_keys.h"

#include <nlohmann/json.hpp>

namespace morvane::test {

// Each piece is cut at its first bracket: in "Жир[bold]" that is index 3 of 9 characters, so
// mid(4, 4) gives the mark and left(3) the text. An empty notation still yields one run, with
// empty text, because the split by bars keeps empty pieces.
QList<MorvaneTextRun> runs(const QString &notation)
{
    QList<MorvaneTextRun> result;
    for (const QString &piece : notation.split(u'|')) {
        const qsizetype open = piece.indexOf(u'[');
        // A bracket not closed at the very end of its piece is ordinary text: "a[b" becomes one
        // run without marks.
        if (open < 0 || !piece.endsWith(u']')) {
            result.append(MorvaneTextRun(piece));
            continue;
        }
        const QStringList marks
            = piece.mid(open + 1, piece.size() - open - 2).split(u',', Qt::SkipEmptyParts);
        result.append(MorvaneTextRun(piece.left(open), marks));
    }
    return result;
}

// Marks come out in the order the run returns them; a run without marks gets no brackets.
QString notation(const QList<MorvaneTextRun> &runs)
{
    QStringList pieces;
    for (const MorvaneTextRun &run : runs) {
        pieces.append(
            run.marks().isEmpty() ? run.text() : run.text() + u'[' + run.marks().join(u',') + u']');
    }
    return pieces.join(u'|');
}

MorvaneBlock paragraph(const QString &id, const QString &notation)
{
    return MorvaneBlock(id, MorvaneBlockType::paragraph, runs(notation));
}

// The text is stored as one run without parsing, so bars and brackets in it stay literal.
MorvaneBlock proposal(const QString &id, const QString &text, const QString &editId)
{
    return MorvaneBlock(id, MorvaneBlockType::paragraph, { MorvaneTextRun(text) },
        MorvaneMetadata(
            Json { { std::string(MorvaneBlockKeys::kProposedByEdit), editId.toStdString() } }));
}

MorvaneDocument chapter(const QList<QPair<QString, QString>> &blocks)
{
    QList<MorvaneBlock> list;
    for (const auto &[id, text] : blocks)
        list.append(paragraph(id, text));
    // The list's type selects the overload for ready blocks, so this does not call itself.
    return chapter(list);
}

MorvaneDocument chapter(const QList<MorvaneBlock> &blocks)
{
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"), blocks);
}

MorvaneDocument chapterOfTexts(const QStringList &texts)
{
    QList<MorvaneBlock> list;
    // These texts are read as notation too: a bar in one splits it into two runs of the same
    // block.
    for (qsizetype i = 0; i < texts.size(); ++i)
        list.append(paragraph(QStringLiteral("b%1").arg(i), texts.at(i)));
    return chapter(list);
}

QStringList blockIds(const QList<MorvaneBlock> &blocks)
{
    QStringList ids;
    for (const MorvaneBlock &block : blocks)
        ids.append(block.id());
    return ids;
}

QStringList blockNotations(const QList<MorvaneBlock> &blocks)
{
    QStringList notations;
    for (const MorvaneBlock &block : blocks)
        notations.append(notation(block));
    return notations;
}

QStringList blockTexts(const QList<MorvaneBlock> &blocks)
{
    QStringList texts;
    for (const MorvaneBlock &block : blocks)
        texts.append(block.text());
    return texts;
}

// The time stands still at 42, so it adds no difference between test runs.
IdSources pinnedIdClock()
{
    return IdSources { [] { return qint64(42); }, {} };
}

NotificationLog::NotificationLog(MorvaneEditorController &controller)
{
    MorvaneEditorController *c = &controller;
    // Copied into each slot below, since this local ends with the constructor while the
    // connections live on until the log or the controller is destroyed.
    const auto record = [this, c](const QString &event) {
        events.append(event + u'@' + QString::number(c->documentRevision()));
    };
    QObject::connect(c, &MorvaneEditorController::selectionChanged, this,
        [record] { record(QStringLiteral("selection")); });
    QObject::connect(c, &MorvaneEditorController::lastChangedBlockIdChanged, this,
        [record](const QString &id) { record(QStringLiteral("lastChanged(%1)").arg(id)); });
    QObject::connect(c, &MorvaneEditorController::structureRevisionChanged, this,
        [record](int revision) { record(QStringLiteral("structure(%1)").arg(revision)); });
    QObject::connect(c, &MorvaneEditorController::focusRequestsChanged, this,
        [record](int count) { record(QStringLiteral("focus(%1)").arg(count)); });
    QObject::connect(c, &MorvaneEditorController::changed, this,
        [record] { record(QStringLiteral("changed")); });
}

} // namespace morvane::test
