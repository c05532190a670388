#include "core/model/document_json_codec.h"

#include "core/model/project_json.h"

#include <utility>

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

// The chapter's list of blocks; throws DocumentFormatException when the object has no id or no
// such list.
const Json &requireChapter(const Json &object)
{
    if (!object.is_object() || !requiredId(object))
        throw DocumentFormatException(QStringLiteral("Документ без идентификатора."));
    const Json *blocks = member(object, "blocks");
    if (!blocks || !blocks->is_array())
        throw DocumentFormatException(QStringLiteral("Документ без списка блоков."));
    return *blocks;
}

// The chapter of an object requireChapter() accepted, with its blocks decoded.
MorvaneDocument chapterOf(const Json &object, QList<MorvaneBlock> blocks)
{
    QString title;
    if (const Json *value = member(object, "title"); value && value->is_string())
        title = fromUtf8(value->get_ref<const std::string &>());
    return MorvaneDocument(fromUtf8(*requiredId(object)), std::move(title), std::move(blocks));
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
    const Json &blocks = requireChapter(object);
    QList<MorvaneBlock> decoded;
    decoded.reserve(qsizetype(blocks.size()));
    for (const Json &block : blocks) {
        if (block.is_object())
            decoded.append(decodeBlock(block));
    }
    return chapterOf(object, std::move(decoded));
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
    QByteArray text;
    encodeText(document, [&text](QByteArrayView piece) { text.append(piece); });
    return text;
}

void DocumentJsonCodec::encodeText(const MorvaneDocument &document,
    const std::function<void(QByteArrayView)> &write, qsizetype pieceBytes, WorkProgress *progress)
{
    // The text of json::toProjectText(encode(document)), made a block at a time: the tree of a
    // whole chapter at the length limit held ten times the room of its text, and the text itself
    // need not be held whole either when it goes to a file. Each block is dumped alone and set
    // two levels deep; no line break is ever inside a dumped value (a string keeps its line
    // breaks escaped), so indenting after each one places it exactly.
    const auto dumped = [](const Json &value) {
        return value.dump(2, ' ', false, Json::error_handler_t::replace);
    };
    Json head = Json::object();
    head["schemaVersion"] = 1;
    head["id"] = utf8(document.id());
    head["type"] = "chapter";
    head["title"] = utf8(document.title());
    std::string opening = dumped(head);
    opening.resize(opening.size() - 2); // the closing "\n}"

    QByteArray piece;
    qint64 charactersInPiece = 0;
    const auto handOn = [&](qsizetype atLeast) {
        if (piece.size() >= atLeast) {
            write(piece);
            piece.clear();
            if (progress)
                progress->advanced(std::exchange(charactersInPiece, 0));
        }
    };
    piece.append(opening.data(), qsizetype(opening.size()));
    piece.append(",\n  \"blocks\": [");
    const char *separator = "\n    ";
    for (const MorvaneBlock &block : document.blocks()) {
        const std::string each = dumped(encodeBlock(block));
        piece.append(separator);
        separator = ",\n    ";
        std::size_t from = 0;
        for (std::size_t lineEnd = each.find('\n'); lineEnd != std::string::npos;
             lineEnd = each.find('\n', from)) {
            piece.append(each.data() + from, qsizetype(lineEnd - from));
            piece.append("\n    ");
            from = lineEnd + 1;
        }
        piece.append(each.data() + from, qsizetype(each.size() - from));
        charactersInPiece += block.length();
        handOn(pieceBytes);
    }
    if (!document.blocks().isEmpty())
        piece.append("\n  ");
    piece.append("],\n  \"annotations\": []\n}\n");
    handOn(0);
}

std::optional<MorvaneDocument> DocumentJsonCodec::decodeStoredText(
    const QByteArray &text, QString *notJson)
{
    // Each block of the root's "blocks" is decoded as the parser ends it and dropped from the
    // tree, which so holds one block at a time: the tree of a whole chapter at the length limit
    // took many times the room of its text. A later "blocks" replaces an earlier one, as it does
    // in the tree; a block without an id fails only in the list that stays.
    QList<MorvaneBlock> blocks;
    std::optional<QString> blockFailure;
    bool atBlocksKey = false;
    bool inBlocks = false;
    const auto eachEvent = [&](int depth, Json::parse_event_t event, Json &parsed) {
        using Event = Json::parse_event_t;
        if (depth == 1 && event == Event::key) {
            atBlocksKey = parsed.is_string() && parsed.get_ref<const std::string &>() == "blocks";
        } else if (depth == 1 && event == Event::array_start) {
            inBlocks = atBlocksKey;
            if (inBlocks) {
                blocks.clear();
                blockFailure.reset();
            }
        } else if (depth == 1 && event == Event::array_end) {
            inBlocks = false;
        } else if (depth == 2 && inBlocks && event == Event::object_end) {
            if (!blockFailure) {
                try {
                    blocks.append(decodeBlock(parsed));
                } catch (const DocumentFormatException &failure) {
                    blockFailure = failure.message();
                }
            }
            return false;
        }
        return true;
    };
    Json object;
    try {
        object = Json::parse(text.constData(), text.constData() + text.size(), eachEvent);
    } catch (const Json::exception &error) {
        if (notJson)
            *notJson = QString::fromUtf8(error.what());
        return std::nullopt;
    }
    if (!object.is_object())
        return std::nullopt;
    requireChapter(object);
    if (blockFailure)
        throw DocumentFormatException(*blockFailure);
    return chapterOf(object, std::move(blocks));
}

MorvaneDocument DocumentJsonCodec::decodeText(const QByteArray &text)
{
    QString notJson;
    std::optional<MorvaneDocument> document = decodeStoredText(text, &notJson);
    if (!document && !notJson.isEmpty())
        throw DocumentFormatException(
            QStringLiteral("Не удалось прочитать главу: файл повреждён."));
    if (!document)
        throw DocumentFormatException(QStringLiteral("Документ без идентификатора."));
    return std::move(*document);
}

} // namespace morvane
