// The reference guides of the agent's writing method, read on demand: their topics with the
// one-line summaries the model sees, the manifest placed in the system message, and the tool.
#pragma once

#include "features/ai/domain/morvane_tool.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace morvane {

struct WritingGuideTopic
{
    QString id;
    QString summary;
};

namespace WritingGuide {
// In their fixed order.
const QList<WritingGuideTopic> &topics();
QStringList topicIds();
// Seven lines: the heading line and one per topic.
QString manifest();
} // namespace WritingGuide

// Yields a guide's text by topic id.
using WritingGuideLoader = std::function<QFuture<QString>(const QString &topicId)>;

class WritingGuideTool : public MorvaneTool
{
public:
    explicit WritingGuideTool(WritingGuideLoader loader)
        : m_loader(std::move(loader))
    { }
    QString name() const override;
    QString description() const override;
    JsonValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }
    QFuture<JsonValue> execute(const JsonValue &arguments, const ToolExecutionContext &context) const override;

private:
    WritingGuideLoader m_loader;
};

} // namespace morvane
