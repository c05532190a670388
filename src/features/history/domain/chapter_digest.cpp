/*
 * Reduces a chapter's JSON to plain text, word counts and per-block strings that two versions can
 * be compared by. digestChapter walks the blocks once, taking the text through blockText and a
 * comparison key through fingerprintOf, which relies on contentWithoutAnchors to even out
 * differences that do not count as edits. Malformed blocks are skipped rather than failing the
 * chapter.
 */
#include "features/history/domain/chapter_digest.h"
#include "core/text/after_colon.h"

namespace morvane {
namespace {

// Stands in when the chapter has no string title; a title that is an empty string is kept as it
// is.
const QString kUntitled = QStringLiteral("Без названия");

// Guards the direct reads of element["text"] in this file, which assume that the key exists and
// holds a string.
bool isTextRun(const Json &element)
{
    if (!element.is_object())
        return false;
    const auto text = element.find("text");
    return text != element.end() && text->is_string();
}

bool isAnchorMark(const Json &mark)
{
    if (!mark.is_string())
        return false;
    const std::string &text = mark.get_ref<const std::string &>();
    return text.starts_with("note:") || text.starts_with("edit:");
}

// Absent values encode as null so that a missing key and an explicit null compare equal.
std::string encodedOrNull(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string("null") : it->dump();
}

// A content list wins over a "text" field even when it yields no text; the field is read only when
// content is missing or not a list. Elements that are not text runs add nothing.
QString blockText(const Json &block)
{
    const auto content = block.find("content");
    if (content != block.end() && content->is_array()) {
        std::string text;
        for (const Json &element : *content) {
            if (isTextRun(element))
                text += element["text"].get_ref<const std::string &>();
        }
        return json::toQString(text);
    }
    const auto text = block.find("text");
    if (text != block.end() && text->is_string())
        return json::toQString(text->get<std::string>());
    return {};
}

// Leaves out the block's id and metadata, so changing those alone does not change the fingerprint.
// A block without content puts its "text" value under the same key, where the string "Hi" still
// differs from a list holding one run "Hi".
Json fingerprintOf(const Json &block)
{
    Json fingerprint = Json::object();
    const auto type = block.find("type");
    fingerprint["type"] = type == block.end() ? Json() : *type;
    const auto content = block.find("content");
    if (content != block.end() && content->is_array())
        fingerprint["content"] = contentWithoutAnchors(*content);
    else if (content != block.end())
        fingerprint["content"] = *content;
    else {
        const auto text = block.find("text");
        fingerprint["content"] = text == block.end() ? Json() : *text;
    }
    return fingerprint;
}

} // namespace

void OrderedTexts::insert(const QString &id, const QString &value)
{
    // A repeated id keeps its first position but takes the latest value: inserting a=1, b=2, a=3
    // leaves the order a, b with a=3.
    if (!values.contains(id))
        ids.append(id);
    values.insert(id, value);
}

Json contentWithoutAnchors(const Json &content)
{
    Json output = Json::array();
    for (const Json &element : content) {
        if (!isTextRun(element)) {
            output.push_back(element);
            continue;
        }
        // The run is rebuilt from text, marks and metadata alone; other keys do not carry over.
        Json run = Json::object();
        run["text"] = element["text"];
        const auto marks = element.find("marks");
        if (marks != element.end() && marks->is_array()) {
            Json kept = Json::array();
            for (const Json &mark : *marks) {
                if (!isAnchorMark(mark))
                    kept.push_back(mark);
            }
            // The key is omitted when no marks remain, so a run that had only anchors matches a
            // neighbour that never had marks.
            if (!kept.empty())
                run["marks"] = std::move(kept);
        }
        const auto metadata = element.find("metadata");
        if (metadata != element.end())
            run["metadata"] = *metadata;

        // Joining after the anchors are gone undoes the splits they caused: "Old ", "house" marked
        // note:7 and "." become one run "Old house.". Marks are compared as encoded lists, so
        // their order matters, and an element that is not a text run keeps its neighbours apart.
        if (!output.empty() && isTextRun(output.back())
            && encodedOrNull(output.back(), "marks") == encodedOrNull(run, "marks")
            && encodedOrNull(output.back(), "metadata") == encodedOrNull(run, "metadata")) {
            Json &last = output.back();
            last["text"] = last["text"].get<std::string>() + run["text"].get<std::string>();
        } else {
            output.push_back(std::move(run));
        }
    }
    return output;
}

std::optional<ChapterDigest> digestChapter(const QByteArray &text, DigestDetail detail)
{
    QString error;
    const std::optional<Json> parsed = json::parse(text, &error);
    if (!parsed)
        throw ChapterTextException(
            afterColon(QStringLiteral("Файл главы не читается как JSON"), error));
    const Json &chapter = *parsed;
    if (!chapter.is_object())
        return std::nullopt;
    const auto blocks = chapter.find("blocks");
    if (blocks == chapter.end() || !blocks->is_array())
        return std::nullopt;

    ChapterDigest digest;
    for (const Json &block : *blocks) {
        if (!block.is_object())
            continue;
        const QString plain = blockText(block);
        digest.text += plain;
        // The space keeps the last word of one block from fusing with the first of the next: "Day"
        // and "Night" give "Day Night ".
        digest.text += u' ';
        const auto id = block.find("id");
        // Tested after the text is appended, so a block without a usable id still counts towards
        // the words, and both detail levels give the same counts.
        if (detail == DigestDetail::textOnly || id == block.end() || !id->is_string())
            continue;
        const QString blockId = json::toQString(id->get<std::string>());
        digest.blockTexts.insert(blockId, plain);
        digest.blockFingerprints.insert(blockId,
                                        QString::fromUtf8(json::toCompactText(fingerprintOf(block))));
        digest.blockJson.insert(blockId, QString::fromUtf8(json::toCompactText(block)));
    }
    const auto id = chapter.find("id");
    if (id != chapter.end() && id->is_string())
        digest.id = json::toQString(id->get<std::string>());
    const auto title = chapter.find("title");
    digest.title = title != chapter.end() && title->is_string()
            ? json::toQString(title->get<std::string>())
            : kUntitled;
    digest.wordCounts = countWords(digest.text);
    return digest;
}

} // namespace morvane
