// Neighbouring block edits shown together as one card, with a little unchanged text around them
// for orientation.
#pragma once

#include "features/history/domain/manuscript_edit.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

// A neighbouring block's text, shortened to the end next to the edit.
class ManuscriptEditContext
{
public:
    // At most this many UTF-16 code units are kept (one fewer rather than half a surrogate pair).
    static constexpr qsizetype kMaxLength = 140;

    ManuscriptEditContext() = default;
    ManuscriptEditContext(QString text, bool cutAtStart, bool cutAtEnd)
        : m_text(std::move(text))
        , m_cutAtStart(cutAtStart)
        , m_cutAtEnd(cutAtEnd)
    {
    }

    const QString &text() const { return m_text; }
    bool cutAtStart() const { return m_cutAtStart; }
    bool cutAtEnd() const { return m_cutAtEnd; }

    friend bool operator==(const ManuscriptEditContext &, const ManuscriptEditContext &) = default;

private:
    QString m_text;
    bool m_cutAtStart = false;
    bool m_cutAtEnd = false;
};

class ManuscriptEditGroup
{
public:
    ManuscriptEditGroup() = default;
    ManuscriptEditGroup(QString documentId, QList<ManuscriptEdit> edits,
                        QList<ManuscriptEditContext> contextBefore,
                        QList<ManuscriptEditContext> contextAfter)
        : m_documentId(std::move(documentId))
        , m_edits(std::move(edits))
        , m_contextBefore(std::move(contextBefore))
        , m_contextAfter(std::move(contextAfter))
    {
    }

    const QString &documentId() const { return m_documentId; }
    // Never empty, in the order they were found.
    const QList<ManuscriptEdit> &edits() const { return m_edits; }
    // Nothing, or the nearest non-blank block before (after) the group.
    const QList<ManuscriptEditContext> &contextBefore() const { return m_contextBefore; }
    const QList<ManuscriptEditContext> &contextAfter() const { return m_contextAfter; }

    int wordsAdded() const;
    int wordsRemoved() const;
    // The kind every edit shares; none when they differ.
    std::optional<ManuscriptEditKind> kind() const;
    // Where the change is shown in the text: the block of the first edit.
    QString anchorBlockId() const;

    friend bool operator==(const ManuscriptEditGroup &, const ManuscriptEditGroup &) = default;

private:
    QString m_documentId;
    QList<ManuscriptEdit> m_edits;
    QList<ManuscriptEditContext> m_contextBefore;
    QList<ManuscriptEditContext> m_contextAfter;
};

} // namespace morvane
