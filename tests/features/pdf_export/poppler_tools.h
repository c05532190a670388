// Reading a PDF back the way a reader sees it, through poppler's command-line tools: page sizes,
// embedded fonts, the text of each page and where its words stand, links and metadata.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace morvane::test {

struct PdfWord
{
    QString text;
    QRectF box; // points, from the top left corner of the page
};

class PopplerView
{
public:
    explicit PopplerView(const QByteArray &pdf);
    // A PDF already on disk.
    static PopplerView ofFile(const QString &path);

    const QString &path() const { return m_path; }
    int pageCount() const;
    // The page's size in points as pdfinfo prints it.
    QSizeF pageSize(int page = 1) const;
    // The "name" and "emb" columns of pdffonts, as "Literata-Regular yes".
    QStringList fonts() const;
    // The text of each page, in reading order; element 0 is page 1.
    QStringList pageTexts() const;
    // The words of one page (1-based) with their boxes.
    QList<PdfWord> words(int page) const;
    // The URLs of the link annotations.
    QStringList links() const;
    QString info(const QStringList &options = {}) const;

private:
    PopplerView() = default;
    QString run(const QString &program, QStringList arguments) const;

    std::shared_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// The words of a text, white space of any kind between them.
QStringList wordsOf(const QString &text);

} // namespace morvane::test
