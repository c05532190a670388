#include "features/ai/presentation/agent_markdown_view.h"

#include "core/ui/morvane_theme.h"
#include "core/ui/plain_text.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace morvane {
namespace {

// Every resource the text names resolves to an empty stand-in, never to a file or the network.
// The stand-in must not be null: given nothing, Qt's image drawing loads the name from disk itself.
class SealedDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &) override
    {
        switch (type) {
        case QTextDocument::ImageResource: {
            static const QImage blank = [] {
                QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                return image;
            }();
            return blank;
        }
        case QTextDocument::StyleSheetResource:
            return QString();
        default:
            return QByteArray();
        }
    }
};

// An image the model names is shown by its alt text: no picture is ever fetched or drawn.
void replaceImagesByAltText(QTextDocument &document)
{
    struct Image
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Image> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.append({ fragment.position(), fragment.length(), fragment.charFormat() });
        }
    }
    // From the end, so that the positions still to visit stay where they were.
    for (auto image = images.crbegin(); image != images.crend(); ++image) {
        QTextCharFormat text = image->format;
        const QString alt = text.stringProperty(QTextFormat::ImageAltText);
        for (int property : { int(QTextFormat::ObjectType), int(QTextFormat::ImageName),
                 int(QTextFormat::ImageTitle), int(QTextFormat::ImageAltText),
                 int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight),
                 int(QTextFormat::ImageQuality) })
            text.clearProperty(property);
        QTextCursor cursor(&document);
        cursor.setPosition(image->position);
        cursor.setPosition(image->position + image->length, QTextCursor::KeepAnchor);
        // One object character stands for each image; an image run of several keeps one alt each.
        QString shown;
        for (int i = 0; i < image->length; ++i)
            shown += alt;
        cursor.insertText(shown, text);
    }
}

std::function<void(const QUrl &)> &linkOpener()
{
    static std::function<void(const QUrl &)> opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

constexpr auto kDialect = QTextDocument::MarkdownFeatures(
    QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);

// Headings at the panel's scale rather than a page's: a little above the text, bold.
void fitHeadings(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        QTextCharFormat format;
        format.setProperty(QTextFormat::FontSizeAdjustment, 0);
        format.setFont(theme::interfaceFont(level == 1 ? 15 : level == 2 ? 14 : 13, QFont::Bold),
            QTextCharFormat::FontPropertiesSpecifiedOnly);
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

// A link's title becomes its tooltip, and Qt's tooltip takes markup for rich text (an "<img>" in
// it would be loaded): each is given the escaped form that shows the title as written.
void makeToolTipsPlain(QTextDocument &document)
{
    QList<std::pair<int, int>> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString tip = it.fragment().charFormat().toolTip();
            if (!tip.isEmpty() && plainToolTip(tip) != tip)
                runs.append({ it.fragment().position(), it.fragment().length() });
        }
    }
    for (const auto &[position, length] : std::as_const(runs)) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat plain;
        plain.setToolTip(plainToolTip(cursor.charFormat().toolTip()));
        cursor.mergeCharFormat(plain);
    }
}

} // namespace

AgentMarkdownView::AgentMarkdownView(const QString &markdown, QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("agent-markdown"));
    setDocument(new SealedDocument(this));
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    document()->setDefaultFont(theme::interfaceFont(12));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    // Colours through the palette: a style sheet would make every repaint slower.
    QPalette look = palette();
    look.setColor(QPalette::Link, theme::kLinkText);
    look.setColor(QPalette::Text, theme::kInk);
    look.setColor(QPalette::Base, Qt::transparent);
    setPalette(look);
    setAutoFillBackground(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (isOpenableLink(url))
            linkOpener()(url);
    });
    setMarkdown(markdown);
}

void AgentMarkdownView::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    document()->setMarkdown(markdown, kDialect);
    replaceImagesByAltText(*document());
    makeToolTipsPlain(*document());
    fitHeadings(*document());
    m_measuredWidth = -1;
    updateGeometry();
}

bool AgentMarkdownView::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
            || scheme == QLatin1String("mailto"));
}

void AgentMarkdownView::setLinkOpener(std::function<void(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}

int AgentMarkdownView::heightForWidth(int width) const
{
    if (width != m_measuredWidth) {
        document()->setTextWidth(qMax(1, width));
        m_measuredWidth = width;
        m_measuredHeight = int(std::ceil(document()->size().height()));
    }
    return m_measuredHeight;
}

QSize AgentMarkdownView::sizeHint() const
{
    const int width = m_measuredWidth > 0 ? m_measuredWidth : 240;
    return { width, heightForWidth(width) };
}

QSize AgentMarkdownView::minimumSizeHint() const
{
    return { 40, 0 };
}

void AgentMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    verticalScrollBar()->setValue(0);
    if (width() != m_measuredWidth) {
        heightForWidth(width());
        updateGeometry();
    }
}

} // namespace morvane
