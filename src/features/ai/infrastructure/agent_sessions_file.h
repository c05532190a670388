// The form of "content/agent_sessions.json": the chat sessions of a book with their transcripts
// and model histories. The reader is tolerant of entries (a damaged session, message or part is
// left out, a field of the wrong type falls back to its default) but not of the file: a file
// that is not a JSON object with a "sessions" array throws, so that it is kept rather than
// taken for no sessions and written over.
#pragma once

#include "features/ai/application/agent_session_store.h"

#include <QByteArray>

namespace morvane::agent_sessions_file {

inline constexpr auto kRelativePath = "content/agent_sessions.json";

// Two-space indentation, non-ASCII as it is, a trailing line break.
QByteArray encode(const AgentSessionStoreState &state);
// Throws ProjectFileUnreadable with a Russian reason for a file it cannot read at all.
AgentSessionStoreState decode(const QByteArray &bytes);

} // namespace morvane::agent_sessions_file
