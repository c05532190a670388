// Small chapters for editor tests, written in a compact run notation: runs are separated by "|",
// a run's marks follow its text in brackets ("Жир[bold]|ный" is a bold run and a plain one).
#pragma once

#include "core/model/morvane_block.h"
#include "core/model/morvane_document.h"
#include "features/editor/application/morvane_editor_controller.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace morvane::test {

QList<MorvaneTextRun> runs(const QString &notation);
// The notation of runs (marks sorted), so that a failed comparison shows the runs.
QString notation(const QList<MorvaneTextRun> &runs);
inline QString notation(const MorvaneBlock &block)
{
    return notation(block.runs());
}

MorvaneBlock paragraph(const QString &id, const QString &notation);
// A proposal block of `editId`: a paragraph carrying "proposedByEdit".
MorvaneBlock proposal(const QString &id, const QString &text, const QString &editId);
// A chapter "ch" of paragraphs, given as (id, run notation) pairs.
MorvaneDocument chapter(const QList<QPair<QString, QString>> &blocks);
MorvaneDocument chapter(const QList<MorvaneBlock> &blocks);
// Paragraphs "b0", "b1", … with the given texts.
MorvaneDocument chapterOfTexts(const QStringList &texts);

QStringList blockIds(const QList<MorvaneBlock> &blocks);
QStringList blockNotations(const QList<MorvaneBlock> &blocks);
QStringList blockTexts(const QList<MorvaneBlock> &blocks);

// A pinned clock for new block ids: "morvane-block-42-0", "morvane-block-42-1", …
IdSources pinnedIdClock();

// The controller with its primitives for blocks shown outside the history reachable, so that
// tests can put proposal-like blocks around the blocks they edit.
class TestableEditorController : public MorvaneEditorController
{
public:
    explicit TestableEditorController(const MorvaneDocument &document)
        : MorvaneEditorController(document, pinnedIdClock())
    { }
    using MorvaneEditorController::insertOutsideHistory;
    using MorvaneEditorController::removeOutsideHistory;
};

// Every notification of a controller in order, each with the document revision at the time it
// was heard: "selection@1", "lastChanged()@1", "lastChanged(b0)@1", "structure(2)@3",
// "changed@1", "focus(1)@0".
class NotificationLog : public QObject
{
public:
    explicit NotificationLog(MorvaneEditorController &controller);
    QStringList events;
    void clear() { events.clear(); }
};

} // namespace morvane::test
