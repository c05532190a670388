// "ask_author": the model stops and asks the author when a choice is the author's to make.
#pragma once

#include "features/ai/domain/morvane_tool.h"

namespace morvane {

class AskAuthorTool : public MorvaneTool
{
public:
    QString name() const override;
    QString description() const override;
    JsonValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }
    QFuture<JsonValue> execute(
        const JsonValue &arguments, const ToolExecutionContext &context) const override;
};

} // namespace morvane
