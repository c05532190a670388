/*
 * Gives a block edit its blank test, its short text form, and its equality and hash. Equality and
 * hash read the same six fields, so a field added to one belongs in the other too, or equal edits
 * could hash differently.
 */
#include "features/history/domain/manuscript_edit.h"

#include "core/text/white_space.h"

#include <QHashFunctions>

namespace morvane {
namespace {

QLatin1StringView kindName(ManuscriptEditKind kind)
{
    switch (kind) {
    case ManuscriptEditKind::added:
        return QLatin1StringView("added");
    case ManuscriptEditKind::removed:
        return QLatin1StringView("removed");
    case ManuscriptEditKind::rewritten:
        break;
    }
    return QLatin1StringView("rewritten");
}

} // namespace

// An added or removed edit leaves one of the texts empty, so the other alone decides; a rewritten
// one is blank only when both sides are.
bool ManuscriptEdit::isBlank() const
{
    return trimWhiteSpace(m_fields.beforeText).isEmpty()
        && trimWhiteSpace(m_fields.afterText).isEmpty();
}

QString ManuscriptEdit::toString() const
{
    return QStringLiteral("ManuscriptEdit(%1 at %2)").arg(kindName(kind()), blockId());
}

bool operator==(const ManuscriptEdit &a, const ManuscriptEdit &b)
{
    return a.documentId() == b.documentId() && a.blockId() == b.blockId() && a.kind() == b.kind()
        && a.beforeText() == b.beforeText() && a.afterText() == b.afterText()
        && a.order() == b.order();
}

size_t qHash(const ManuscriptEdit &edit, size_t seed) noexcept
{
    return qHashMulti(seed, edit.documentId(), edit.blockId(), int(edit.kind()),
                      edit.beforeText(), edit.afterText(), edit.order());
}

} // namespace morvane
