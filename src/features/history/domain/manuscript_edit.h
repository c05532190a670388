// One block-level edit between two versions of a chapter: a paragraph added, removed or
// rewritten, with its texts before and after and, for a rewritten one, the word diff.
#pragma once

#include "core/model/morvane_block.h"
#include "features/history/domain/literary_diff_part.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

enum class ManuscriptEditKind { added, removed, rewritten };

class ManuscriptEdit
{
public:
    struct Fields
    {
        QString documentId;
        // Added and rewritten: the block itself; removed: the block of the newer version it is
        // shown at (the last block before it that survived, or the first block for a leading one).
        QString blockId;
        ManuscriptEditKind kind = ManuscriptEditKind::rewritten;
        QString beforeText;
        QString afterText;
        int wordsAdded = 0;
        int wordsRemoved = 0;
        QList<LiteraryDiffPart> parts;
        // Index in the newer version's block list of the block the edit is shown at.
        int order = 0;
        // Removed blocks that stood before every surviving block: they go back in front of
        // `blockId`, not after it.
        bool leading = false;
        // The older version's block, so that a removed block comes back with its type, marks and
        // block formatting; none for added edits.
        std::optional<MorvaneBlock> beforeBlock;
    };

    ManuscriptEdit() = default;
    explicit ManuscriptEdit(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    const QString &documentId() const { return m_fields.documentId; }
    const QString &blockId() const { return m_fields.blockId; }
    ManuscriptEditKind kind() const { return m_fields.kind; }
    const QString &beforeText() const { return m_fields.beforeText; }
    const QString &afterText() const { return m_fields.afterText; }
    int wordsAdded() const { return m_fields.wordsAdded; }
    int wordsRemoved() const { return m_fields.wordsRemoved; }
    const QList<LiteraryDiffPart> &parts() const { return m_fields.parts; }
    int order() const { return m_fields.order; }
    bool isLeading() const { return m_fields.leading; }
    const std::optional<MorvaneBlock> &beforeBlock() const { return m_fields.beforeBlock; }

    // Both texts are empty or white space only.
    bool isBlank() const;

    // "ManuscriptEdit(rewritten at b7)".
    QString toString() const;

    // The word counts, the parts and the older block take no part: two edits are the same edit
    // when they change the same text at the same place.
    friend bool operator==(const ManuscriptEdit &a, const ManuscriptEdit &b);

private:
    Fields m_fields;
};

size_t qHash(const ManuscriptEdit &edit, size_t seed = 0) noexcept;

} // namespace morvane
