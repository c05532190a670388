/*
 * Runs poppler's command-line tools on a PDF and parses what they print into page counts, sizes,
 * fonts, words and links. PDF bytes are first written to a temporary file, since the tools are
 * given a path. Queries start a new process through run() and keep nothing, so they can be made in
 * any order. Output that does not match gives an empty result, an invalid size or a page count of
 * -1, not an exception.
 */
#include "poppler_tools.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace morvane::test {

// Copies of the view share the temporary directory, which is removed with the last of them.
PopplerView::PopplerView(const QByteArray &pdf)
    : m_dir(std::make_shared<QTemporaryDir>())
    , m_path(m_dir->filePath(QStringLiteral("book.pdf")))
{
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
}

// No temporary directory is made here, so the file stays on disk when the view goes.
PopplerView PopplerView::ofFile(const QString &path)
{
    PopplerView view;
    view.m_path = path;
    return view;
}

QString PopplerView::run(const QString &program, QStringList arguments) const
{
    QProcess process;
    process.start(program, arguments);
    // -1 waits without a time limit. Only standard output is handed on, so a tool that did not
    // start gives an empty string.
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PopplerView::info(const QStringList &options) const
{
    return run(QStringLiteral("pdfinfo"), QStringList(options) << m_path);
}

int PopplerView::pageCount() const
{
    const auto match = QRegularExpression(
        QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                           .match(info());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QSizeF PopplerView::pageSize(int page) const
{
    const QString text = info({ QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
        QString::number(page) });
    // The "x" and "pts" in the pattern keep it from matching pdfinfo's "File size" line.
    const auto match
        = QRegularExpression(QStringLiteral("size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(text);
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QSizeF();
}

QStringList PopplerView::fonts() const
{
    QStringList result;
    const QStringList lines = run(QStringLiteral("pdffonts"), { m_path }).split(u'\n');
    // The first two lines are the column titles and the dashes under them.
    for (const QString &line : lines.mid(2)) {
        // "emb" is counted from the end because the type may be two words: "Inter CID TrueType
        // Identity-H yes yes yes 12 0" has nine columns, and index 9 - 5 = 4 is the first "yes".
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        // name, type (one or two words), encoding, emb, sub, uni, object, id
        if (columns.size() >= 7)
            result.append(columns.first() + u' ' + columns.at(columns.size() - 5));
    }
    return result;
}

QStringList PopplerView::pageTexts() const
{
    // The split leaves one empty piece after the last form feed. Only that piece is dropped, so a
    // blank last page still counts.
    QStringList pages = run(QStringLiteral("pdftotext"),
        { QStringLiteral("-enc"), QStringLiteral("UTF-8"), m_path, QStringLiteral("-") })
                            .split(u'\f');
    // pdftotext ends every page with a form feed.
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QList<PdfWord> PopplerView::words(int page) const
{
    const QString html = run(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
            QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
            QString::number(page), m_path, QStringLiteral("-") });
    QList<PdfWord> words;
    QXmlStreamReader reader(html);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"word")
            continue;
        const auto attributes = reader.attributes();
        const QPointF topLeft(attributes.value(QStringLiteral("xMin")).toDouble(),
            attributes.value(QStringLiteral("yMin")).toDouble());
        const QPointF bottomRight(attributes.value(QStringLiteral("xMax")).toDouble(),
            attributes.value(QStringLiteral("yMax")).toDouble());
        // readElementText() moves the reader on to the end of the element, so the attributes had
        // to be taken before it.
        words.append(PdfWord { reader.readElementText(), QRectF(topLeft, bottomRight) });
    }
    return words;
}

QStringList PopplerView::links() const
{
    QStringList urls;
    const QStringList lines = info({ QStringLiteral("-url") }).split(u'\n');
    for (const QString &line : lines) {
        // The heading line starts with "Page", which converts to 0 and is passed over.
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        // "Page  Type  URL"
        if (columns.size() >= 3 && columns.first().toInt() > 0)
            urls.append(columns.last());
    }
    return urls;
}

QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace morvane::test
