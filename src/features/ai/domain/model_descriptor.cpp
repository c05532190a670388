/*
 * Builds the fixed model list on the first call and hands every caller a reference to that same
 * list, so nothing is copied and the reference stays good until the program ends.
 */
#include "features/ai/domain/model_descriptor.h"

namespace morvane {

const QList<ModelDescriptor> &modelCatalogue()
{
    using C = ModelCapability;
    // Shared by both DeepSeek entries; unlike the GigaChat entry's set, it also has parallel tool
    // calls and reasoning.
    static const QSet<ModelCapability> deepSeek { C::textInput, C::textOutput, C::streaming,
        C::toolCalling, C::structuredOutput, C::parallelToolCalling, C::reasoning };
    static const QList<ModelDescriptor> models {
        ModelDescriptor(QStringLiteral("deepseek"), QStringLiteral("deepseek-v4-pro"),
            QStringLiteral("DeepSeek V4 Pro"), deepSeek, 1000000),
        ModelDescriptor(QStringLiteral("gigachat"), QStringLiteral("GigaChat-3-Ultra"),
            QStringLiteral("GigaChat-3-Ultra"),
            { C::textInput, C::textOutput, C::streaming, C::toolCalling, C::structuredOutput },
            128000),
        ModelDescriptor(QStringLiteral("deepseek"), QStringLiteral("deepseek-v4-flash"),
            QStringLiteral("DeepSeek V4 Flash"), deepSeek, 1000000),
    };
    return models;
}

} // namespace morvane
