// The uncommitted change of one chapter file against the last fixation, with what its blocks
// were at that fixation (for change marks and block revert).
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

// The order is the index.
enum class WorkingChangeKind { added, modified, deleted };

class WorkingChange
{
public:
    WorkingChange(WorkingChangeKind kind, QString title, std::optional<QString> documentId,
        QSet<QString> addedBlockIds = {}, QSet<QString> changedBlockIds = {},
        QMap<QString, QString> beforeBlockTexts = {}, QMap<QString, QString> beforeBlockJson = {},
        QStringList beforeBlockOrder = {})
        : m_kind(kind)
        , m_title(std::move(title))
        , m_documentId(std::move(documentId))
        , m_addedBlockIds(std::move(addedBlockIds))
        , m_changedBlockIds(std::move(changedBlockIds))
        , m_beforeBlockTexts(std::move(beforeBlockTexts))
        , m_beforeBlockJson(std::move(beforeBlockJson))
        , m_beforeBlockOrder(std::move(beforeBlockOrder))
    { }

    WorkingChangeKind kind() const { return m_kind; }
    const QString &title() const { return m_title; }
    // None when the changed file is not a chapter.
    const std::optional<QString> &documentId() const { return m_documentId; }
    // Blocks that did not exist at the last fixation.
    const QSet<QString> &addedBlockIds() const { return m_addedBlockIds; }
    // Blocks that exist in both and differ.
    const QSet<QString> &changedBlockIds() const { return m_changedBlockIds; }
    // Plain text of changed and removed blocks at the last fixation, by block id.
    const QMap<QString, QString> &beforeBlockTexts() const { return m_beforeBlockTexts; }
    // The stored block object (as the chapter codec writes it) of changed and removed blocks at
    // the last fixation, as JSON text, by block id.
    const QMap<QString, QString> &beforeBlockJson() const { return m_beforeBlockJson; }
    // The chapter's block ids in order at the last fixation.
    const QStringList &beforeBlockOrder() const { return m_beforeBlockOrder; }
    // The chapter's text as it stands cannot be read: why, in the author's words ("её текст
    // повреждён…"); none when it reads or is deleted. Such a chapter has no changed pages to
    // list and is no deletion, whatever its kind.
    const std::optional<QString> &unreadableReason() const { return m_unreadableReason; }
    bool isUnreadable() const { return m_unreadableReason.has_value(); }
    WorkingChange withUnreadableReason(QString reason) const
    {
        WorkingChange copy = *this;
        copy.m_unreadableReason = std::move(reason);
        return copy;
    }

    friend bool operator==(const WorkingChange &, const WorkingChange &) = default;

private:
    WorkingChangeKind m_kind;
    QString m_title;
    std::optional<QString> m_documentId;
    QSet<QString> m_addedBlockIds;
    QSet<QString> m_changedBlockIds;
    QMap<QString, QString> m_beforeBlockTexts;
    QMap<QString, QString> m_beforeBlockJson;
    QStringList m_beforeBlockOrder;
    std::optional<QString> m_unreadableReason;
};

} // namespace morvane
