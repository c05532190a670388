// The agent's answers as formatted text. What the model writes is never trusted to reach out:
// an image shows as its alt text and no resource it names is loaded, raw HTML stays text, and a
// link opens only when the author clicks it and only for http, https and mailto.
#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace morvane {

class AgentMarkdownView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit AgentMarkdownView(const QString &markdown = {}, QWidget *parent = nullptr);

    // Lays the text out anew only when it differs from what is shown.
    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_markdown; }

    static bool isOpenableLink(const QUrl &url);
    // Opens a clicked link that may be opened; the system's browser unless replaced (tests).
    static void setLinkOpener(std::function<void(const QUrl &)> opener);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_markdown;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace morvane
