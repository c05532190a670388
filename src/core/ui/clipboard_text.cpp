#include "core/ui/clipboard_text.h"

#include <QMimeData>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace morvane {
namespace {

// Pasted HTML may name style sheets and images on the disk or the network; none is read.
class InertDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

QString clipboardText(const QMimeData *source)
{
    if (!source)
        return {};
    if (source->hasText() && !source->text().isEmpty())
        return source->text();
    if (!clipboardOffersText(source))
        return {};
    InertDocument document;
    document.setHtml(source->html());
    // Paragraphs come out one a line, as plain text has them; pictures leave no mark.
    return document.toPlainText().remove(QChar::ObjectReplacementCharacter);
}

bool clipboardOffersText(const QMimeData *source)
{
    return source && ((source->hasText() && !source->text().isEmpty()) || source->hasHtml());
}

} // namespace morvane
