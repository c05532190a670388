// An editing engine that only writes down what was asked of it, for the toolbar's wiring.
#pragma once

#include "core/model/document_editor_controller.h"

#include <QStringList>

namespace morvane::test {

// Stands in for a document engine so that a test can press a toolbar control and read back, in
// order, which commands arrived. The formatting, alignment and focus commands each append a word
// to one public list, while the document queries and edits give empty or negative answers and
// leave no trace there.
class RecordingEditorController : public DocumentEditorController
{
public:
    QStringList calls;

    MorvaneDocument document() const override { return {}; }
    qint64 documentRevision() const override { return 0; }
    bool selectTextRange(const QString &, int, int) override { return false; }
    void replaceText(const QString &, const QString &, int, int) override { }
    std::optional<QString> insertBlockCopyAfter(const std::optional<QString> &,
        const MorvaneBlock &) override
    {
        return std::nullopt;
    }
    bool removeBlock(const QString &) override { return false; }
    // Runs the changes at once, so commands made inside the step still reach the list in their
    // order; the step itself is not recorded.
    void runAsOneUndoStep(const std::function<void()> &changes) override { changes(); }
    void toggleBold() override { calls << QStringLiteral("bold"); }
    void toggleItalics() override { calls << QStringLiteral("italics"); }
    void toggleStrikethrough() override { calls << QStringLiteral("strikethrough"); }
    void toggleHeading() override { calls << QStringLiteral("heading"); }
    void toggleBlockquote() override { calls << QStringLiteral("blockquote"); }
    void toggleUnorderedList() override { calls << QStringLiteral("unorderedList"); }
    void toggleOrderedList() override { calls << QStringLiteral("orderedList"); }
    void setTextAlignment(DocumentTextAlignment alignment) override
    {
        // The enum goes in as its number, so a test builds the word it expects with the same int
        // cast.
        calls << QStringLiteral("align:%1").arg(int(alignment));
    }
    void requestFocus() override { calls << QStringLiteral("focus"); }
};

} // namespace morvane::test
