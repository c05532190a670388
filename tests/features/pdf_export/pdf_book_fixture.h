// Small books for the PDF tests: chapters of plain blocks, Russian prose of a given length, and
// the page of a pocket book.
#pragma once

#include "core/model/morvane_document.h"
#include "features/pdf_export/domain/pdf_book.h"

#include <nlohmann/json.hpp>

namespace morvane::test {

// 148 × 210 mm with 20 mm margins all round.
PageSetup pocketPage();

MorvaneBlock pdfBlock(const QString &text, MorvaneBlockType type = MorvaneBlockType::paragraph,
    const Json &metadata = Json::object());
MorvaneBlock pdfBlock(
    QList<MorvaneTextRun> runs, MorvaneBlockType type = MorvaneBlockType::paragraph);
MorvaneDocument pdfChapter(const QList<MorvaneBlock> &blocks);
PdfBook pdfBook(const QList<MorvaneDocument> &chapters,
    const QString &title = QStringLiteral("Книга"),
    const QString &author = QStringLiteral("Анна Петрова"));

// `count` words of inflected Russian prose, every word told apart by its place: the n-th sentence
// is followed by the word "№n".
QString russianProse(int count);

} // namespace morvane::test
