// What became of an edit proposal of the agent: applied to the open chapter, or refused with the
// reason. A refusal leaves the text and the stored proposals as they were.
#pragma once

#include "features/edits/domain/book_edit.h"

#include <variant>

namespace morvane {

// anchorNotFound: the quote is not in the chapter at that occurrence, or the anchored text was
// gone by the time the proposal was applied; chapterUnavailable: no open chapter, another one,
// or it was left meanwhile; emptyContent: nothing to append; useAppend: new paragraphs offered
// as an insert.
enum class EditProposalError { anchorNotFound, chapterUnavailable, emptyContent, useAppend };

class EditProposed
{
public:
    EditProposed(BookEdit edit, bool anchorFallback)
        : m_edit(std::move(edit))
        , m_anchorFallback(anchorFallback)
    {
    }
    const BookEdit &edit() const { return m_edit; }
    // An append asked for a block the chapter lacks, so its paragraphs went to the end.
    bool anchorFallback() const { return m_anchorFallback; }
    bool operator==(const EditProposed &) const = default;

private:
    BookEdit m_edit;
    bool m_anchorFallback;
};

class EditProposalFailed
{
public:
    explicit EditProposalFailed(EditProposalError error)
        : m_error(error)
    {
    }
    EditProposalError error() const { return m_error; }
    bool operator==(const EditProposalFailed &) const = default;

private:
    EditProposalError m_error;
};

using EditProposalResult = std::variant<EditProposed, EditProposalFailed>;

} // namespace morvane
