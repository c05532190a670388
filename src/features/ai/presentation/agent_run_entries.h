// What the chat list shows of a live run, as values: the streamed text pieces, the corrections a
// proposal tool is making and the rows of tool activity, with the keys under which the list finds
// them again from one update to the next.
#pragma once

#include "features/ai/application/agent_run_controller.h"
#include "features/ai/domain/agent_chat_message.h"
#include "features/edits/domain/book_edit_kind.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace morvane {

// One change of the text as the author sees it on a correction card.
struct AgentCorrectionActivity
{
    BookEditKind kind = BookEditKind::replace;
    QString anchorQuote;
    QString replacement;
    QString reason;
    bool isAppend = false;
    bool completed = false;
    bool failed = false;
    std::optional<QString> editId;
    std::optional<QString> error;

    // The corrections one tool activity makes (none for a tool that proposes nothing). A result
    // that is not an object, or lacks the ids, yields failed corrections once the call is over.
    static QList<AgentCorrectionActivity> fromAll(const AgentToolActivity &activity);
    // A correction kept in the transcript: finished.
    static AgentCorrectionActivity fromArchived(const AgentChatCorrection &correction);

    bool isPending() const { return !completed && !failed; }
    bool canOpen() const { return completed && editId.has_value(); }
    bool operator==(const AgentCorrectionActivity &) const = default;
};

struct AgentRunTextEntry
{
    // The untrimmed text of one text item of the timeline.
    QString text;
    bool operator==(const AgentRunTextEntry &) const = default;
};

struct AgentRunToolEntry
{
    // The last call of a run of consecutive calls of one tool.
    AgentToolActivity activity;
    int count = 1;
    bool operator==(const AgentRunToolEntry &) const = default;
};

struct AgentRunEntry
{
    // Stable while the run goes on: "agent-run-text-<n>" for the n-th text item, and keys made
    // of the timeline position for tools and corrections.
    QString key;
    std::variant<AgentRunTextEntry, AgentCorrectionActivity, AgentRunToolEntry> value;
    bool operator==(const AgentRunEntry &) const = default;
};

// The entries of a live run's timeline: blank text is left out, "ask_author" shows nothing (the
// question card stands for it), a proposal tool shows its corrections, and consecutive calls of
// one other tool share a row.
QList<AgentRunEntry> agentRunEntries(const QList<AgentRunTimelineItem> &timeline);

} // namespace morvane
