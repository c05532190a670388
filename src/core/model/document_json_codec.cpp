#include "core/model/document_json_codec.h"

#include "core/model/project_json.h"

namespace morvane {
namespace {

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A decoded text is kept as long as its book is open, beside every other chapter's: it takes the
// room it needs. Decoding sizes it for the worst case, one UTF-16 unit per byte, which for
// Cyrillic prose is nearly twice what the text holds.
QString fromUtf8(const std::string &text)
{
    QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    decoded.squeeze();
    return decoded;
}

const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A non-empty string, or none.
const std::string *requiredId(const Json &object)
{
    const Json *id = member(object, "id");
    if (!id || !id->is_string() || id->get_ref<const std::string &>().empty())
        return nullptr;
    return &id->get_ref<const std::string &>();
}

MorvaneMetadata metadataOf(const Json &object)
{
    const Json *metadata = member(object, "metadata");
    return metadata ? MorvaneMetadata(*metadata) : MorvaneMetadata();
}

MorvaneTextRun decodeRun(const Json &object)
{
    QString text;
    if (const Json *value = member(object, "text"); value && value->is_string())
        text = fromUtf8(value->get_ref<const std::string &>());
    QStringList marks;
    if (const Json *value = member(object, "marks"); value && value->is_array()) {
        marks.reserve(qsizetype(value->size()));
        for (const Json &mark : *value) {
            if (mark.is_string())
                marks.append(fromUtf8(mark.get_ref<const std::string &>()));
        }
    }
    return MorvaneTextRun(std::move(text), std::move(marks), metadataOf(object));
}

Json encodeRun(const MorvaneTextRun &run)
{
    Json marks = Json::array();
    // The run keeps its marks sorted by UTF-16 code units: the order they are written in.
    for (const QString &mark : run.marks())
        marks.push_back(utf8(mark));
    Json object = Json::object();
    object["text"] = utf8(run.text());
    object["marks"] = std::move(marks);
    object["metadata"] = run.metadata().toJson();
    return object;
}

} // namespace

Json DocumentJsonCodec::encode(const MorvaneDocument &document)
{
    Json blocks = Json::array();
    for (const MorvaneBlock &block : document.blocks())
        blocks.push_back(encodeBlock(block));
    Json object = Json::object();
    object["schemaVersion"] = 1;
    object["id"] = utf8(document.id());
    object["type"] = "chapter";
    object["title"] = utf8(document.title());
    object["blocks"] = std::move(blocks);
    object["annotations"] = Json::array();
    return object;
}

Json DocumentJsonCodec::encodeBlock(const MorvaneBlock &block)
{
    Json content = Json::array();
    for (const MorvaneTextRun &run : block.runs())
        content.push_back(encodeRun(run));
    Json object = Json::object();
    object["id"] = utf8(block.id());
    object["type"] = morvaneBlockTypeName(block.type());
    object["metadata"] = block.metadata().toJson();
    object["content"] = std::move(content);
    return object;
}

MorvaneDocument DocumentJsonCodec::decode(const Json &object)
{
    const std::string *id = object.is_object() ? requiredId(object) : nullptr;
    if (!id)
        throw DocumentFormatException(QStringLiteral("Документ без идентификатора."));
    const Json *blocks = member(object, "blocks");
    if (!blocks || !blocks->is_array())
        throw DocumentFormatException(QStringLiteral("Документ без списка блоков."));
    QString title;
    if (const Json *value = member(object, "title"); value && value->is_string())
        title = fromUtf8(value->get_ref<const std::string &>());

    QList<MorvaneBlock> decoded;
    decoded.reserve(qsizetype(blocks->size()));
    for (const Json &block : *blocks) {
        if (block.is_object())
            decoded.append(decodeBlock(block));
    }
    return MorvaneDocument(fromUtf8(*id), std::move(title), std::move(decoded));
}

MorvaneBlock DocumentJsonCodec::decodeBlock(const Json &object)
{
    const std::string *id = object.is_object() ? requiredId(object) : nullptr;
    if (!id)
        throw DocumentFormatException(QStringLiteral("Блок без идентификатора."));

    QList<MorvaneTextRun> runs;
    if (const Json *content = member(object, "content"); content && content->is_array()) {
        runs.reserve(qsizetype(content->size()));
        for (const Json &run : *content) {
            if (run.is_object())
                runs.append(decodeRun(run));
        }
    }
    if (runs.isEmpty())
        runs.append(MorvaneTextRun());

    MorvaneBlockType type = MorvaneBlockType::paragraph;
    if (const Json *value = member(object, "type"); value && value->is_string())
        type = morvaneBlockTypeFromName(value->get_ref<const std::string &>()).value_or(type);

    return MorvaneBlock(fromUtf8(*id), type, std::move(runs), metadataOf(object));
}

QByteArray DocumentJsonCodec::encodeText(const MorvaneDocument &document)
{
    return json::toProjectText(encode(document));
}

MorvaneDocument DocumentJsonCodec::decodeText(const QByteArray &text)
{
    const std::optional<Json> object = json::parse(text);
    if (!object)
        throw DocumentFormatException(
            QStringLiteral("Не удалось прочитать главу: файл повреждён."));
    return decode(*object);
}

} // namespace morvane
