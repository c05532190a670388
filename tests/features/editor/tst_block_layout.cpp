#include "core/model/morvane_block_keys.h"
#include "editor_fixtures.h"
#include "features/editor/domain/block_layout.h"
#include "features/editor/domain/block_layout_cache.h"
#include "features/editor/domain/caret_motion.h"
#include "features/editor/domain/glyph_runs.h"
#include "features/editor/domain/styled_block_span.h"
#include "support/screen_ratio.h"
#include "support/test_registry.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <optional>
#include <random>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kProse = QStringLiteral(
    "Осенью в старом саду становилось тихо: яблони роняли последние листья, и дорожки, "
    "засыпанные жёлтым, вели к беседке, где по вечерам собиралась вся семья. Никто уже не "
    "помнил, кто посадил первую яблоню, но каждый знал её по имени и берёг, как берегут "
    "старых друзей.");

MorvaneBlock blockWith(MorvaneBlockType type, const QString &text, const Json &metadata = {})
{
    return MorvaneBlock(
        QStringLiteral("b"), type, { MorvaneTextRun(text) }, MorvaneMetadata(metadata));
}

QString piecesText(const QList<StyledPiece> &pieces)
{
    QStringList parts;
    for (const StyledPiece &piece : pieces)
        parts.append(QStringLiteral("%1-%2").arg(piece.start).arg(piece.end));
    return parts.join(u' ');
}

// A long paragraph of the novel: many lines at the widths below.
QString longProse()
{
    return kProse + u' ' + kProse + QStringLiteral(" «Ну что ж, — сказала она, — пойдём».  ")
        + kProse;
}

// A paragraph of the novel's prose, named `id`.
MorvaneBlock proseBlock(const char *id)
{
    return MorvaneBlock(
        QString::fromLatin1(id), MorvaneBlockType::paragraph, { MorvaneTextRun(kProse) });
}

// What an author sees of a layout, line by line: every break, the place of every caret position,
// every glyph's line, and where the keys move the caret.
void compareLayouts(const BlockLayout &made, const BlockLayout &whole)
{
    QCOMPARE(made.lineCount(), whole.lineCount());
    QCOMPARE(made.height(), whole.height());
    for (int line = 0; line < whole.lineCount(); ++line) {
        QCOMPARE(made.lineStart(line), whole.lineStart(line));
        QCOMPARE(made.lineLength(line), whole.lineLength(line));
        QCOMPARE(made.naturalWidth(line), whole.naturalWidth(line));
        QCOMPARE(made.baseline(line), whole.baseline(line));
        QCOMPARE(made.glyphHeight(line), whole.glyphHeight(line));
        for (int offset = whole.lineStart(line);
             offset <= whole.lineStart(line) + whole.lineLength(line); ++offset)
            QCOMPARE(made.cursorToX(line, offset), whole.cursorToX(line, offset));
    }
    const int length = int(whole.block().length());
    for (int offset = 0; offset <= length; ++offset) {
        QCOMPARE(made.caretRect(offset), whole.caretRect(offset));
        for (const auto mode : { QTextLayout::SkipCharacters, QTextLayout::SkipWords }) {
            QCOMPARE(made.previousCursorPosition(offset, mode),
                whole.previousCursorPosition(offset, mode));
            QCOMPARE(made.nextCursorPosition(offset, mode), whole.nextCursorPosition(offset, mode));
        }
    }
    for (double y = 0; y < whole.textHeight(); y += whole.lineHeight() / 2) {
        for (double x = -5; x < whole.width() + 5; x += 37)
            QCOMPARE(made.offsetAt(QPointF(x, y)), whole.offsetAt(QPointF(x, y)));
    }
    // Drawn alike, pixel for pixel.
    QImage drawn(int(whole.width()) + 20, int(whole.height()) + 20, QImage::Format_RGB32);
    QImage expected = drawn;
    for (QImage *image : { &drawn, &expected }) {
        image->fill(Qt::white);
        QPainter painter(image);
        const BlockLayout &layout = image == &drawn ? made : whole;
        for (int line = 0; line < layout.lineCount(); ++line)
            layout.drawLine(&painter, line, QPointF(10, 10));
    }
    QVERIFY(drawn == expected);
}

// A paragraph as an author writes it, one look per character: "b" bold, "i" italic, "bi" both.
struct Written
{
    QString text;
    QStringList looks;

    MorvaneBlock block(const Json &metadata, MorvaneBlockType type) const
    {
        QList<MorvaneTextRun> runs;
        for (int at = 0; at < text.size();) {
            int end = at + 1;
            while (end < text.size() && looks.at(end) == looks.at(at))
                ++end;
            QStringList marks;
            if (looks.at(at).contains(u'b'))
                marks.append(QStringLiteral("bold"));
            if (looks.at(at).contains(u'i'))
                marks.append(QStringLiteral("italic"));
            runs.append(MorvaneTextRun(text.mid(at, end - at), marks));
            at = end;
        }
        return MorvaneBlock(QStringLiteral("b"), type, runs, MorvaneMetadata(metadata));
    }
    void insert(int at, const QString &what, const QString &look)
    {
        text.insert(at, what);
        for (int i = 0; i < what.size(); ++i)
            looks.insert(at, look);
    }
    void remove(int at, int count)
    {
        text.remove(at, count);
        looks.remove(at, count);
    }
};

// The pieces of an author's prose: Russian words, some Latin, numbers, punctuation, words with
// soft hyphens and stress marks, non-breaking spaces, a tab now and then.
class ProseMaker
{
public:
    explicit ProseMaker(std::mt19937 &random)
        : m_random(random)
    { }

    int below(int bound) { return int(m_random() % unsigned(std::max(1, bound))); }

    QString word()
    {
        static const QStringList words { QStringLiteral("сад"), QStringLiteral("яблоня"),
            QStringLiteral("осенью"), QStringLiteral("беседке"), QStringLiteral("собиралась"),
            QStringLiteral("по"), QStringLiteral("и"), QStringLiteral("никто"),
            QStringLiteral("вечерам"), QStringLiteral("жёлтым"), QStringLiteral("дорожки"),
            QStringLiteral("Москва"), QStringLiteral("Wi-Fi"), QStringLiteral("Stanford"),
            QStringLiteral("кто-то"), QStringLiteral("1812"), QStringLiteral("3,14"),
            QStringLiteral("XIX"), QStringLiteral("достопримечательность"),
            QStringLiteral("пере\u00adписы\u00adвались"), QStringLiteral("за\u0301мок"),
            QStringLiteral("замо\u0301к"), QStringLiteral("«Ну»"), QStringLiteral("(так)"),
            QStringLiteral("щщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщ") };
        // A name or an abbreviation every fifth word, as in a novel's dialogue and its dates.
        static const QStringList names { QStringLiteral("Андрей"), QStringLiteral("Наташа"),
            QStringLiteral("Пьер"), QStringLiteral("т.\u00a0е."), QStringLiteral("СССР"),
            QStringLiteral("им."), QStringLiteral("Ф.\u00a0М."), QStringLiteral("Hemingway"),
            QStringLiteral("г."), QStringLiteral("Ильи\u0301ч") };
        if (m_names && ++m_wordsSinceName == 5) {
            m_wordsSinceName = 0;
            for (;;) {
                const QString name = names.at(below(int(names.size())));
                if (!m_plain || !hasRareCharacters(name))
                    return name;
            }
        }
        for (;;) {
            const QString word = words.at(below(int(words.size())));
            // A novel's words, a line break only at a space between them.
            if (m_names && (word.contains(u'-') || word.size() >= 30))
                continue;
            if (!m_plain || (!hasRareCharacters(word) && word.size() < 30))
                return word;
        }
    }
    QString between()
    {
        static const QStringList gaps { QStringLiteral(" "), QStringLiteral(" "),
            QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(", "), QStringLiteral(". "),
            QStringLiteral(" — "), QStringLiteral("\u00a0"), QStringLiteral("\u00a0— "),
            QStringLiteral("; "), QStringLiteral("!.. "), QStringLiteral("  "),
            QStringLiteral("\t"), QStringLiteral(": «"), QStringLiteral("» ") };
        for (;;) {
            const QString gap = gaps.at(below(int(gaps.size())));
            if (!m_plain || !hasRareCharacters(gap))
                return gap;
        }
    }
    // What one key or one paste puts in.
    QString typed()
    {
        static const QStringList keys { QStringLiteral("а"), QStringLiteral("о"),
            QStringLiteral("ш"), QStringLiteral("Ж"), QStringLiteral("q"), QStringLiteral("7"),
            QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(","), QStringLiteral("."),
            QStringLiteral("—"), QStringLiteral("\u00a0"), QStringLiteral("\u00ad"),
            QStringLiteral("\u0301"), QStringLiteral("\t"), QStringLiteral("«"),
            QStringLiteral("-") };
        switch (below(6)) {
        case 0:
            return word() + between();
        case 1:
            return between() + word();
        default:
            for (;;) {
                const QString key = keys.at(below(int(keys.size())));
                if (!m_plain || !hasRareCharacters(key))
                    return key;
            }
        }
    }
    // Prose without tabs, soft hyphens or stress marks, or prose with them.
    void setPlain(bool plain) { m_plain = plain; }
    // A novel's prose, a name or an abbreviation every fifth word and no word joined by a hyphen
    // or longer than a line, or any words drawn alike.
    void setNames(bool names) { m_names = names; }
    QString look()
    {
        static const QStringList looks { QString(), QString(), QString(), QStringLiteral("b"),
            QStringLiteral("i"), QStringLiteral("bi") };
        return looks.at(below(int(looks.size())));
    }
    Written paragraph(int words)
    {
        Written written;
        QString look;
        for (int i = 0; i < words; ++i) {
            if (below(8) == 0)
                look = this->look();
            written.insert(
                int(written.text.size()), word() + (i + 1 < words ? between() : QString()), look);
        }
        return written;
    }

private:
    // A novel's prose keeps its stress marks.
    bool hasRareCharacters(const QString &text) const
    {
        return std::any_of(text.cbegin(), text.cend(), [this](QChar c) {
            return c == u'\t' || c == QChar(0x00AD) || (c.isMark() && !m_names);
        });
    }

    std::mt19937 &m_random;
    bool m_plain = false;
    bool m_names = false;
    int m_wordsSinceName = 0;
};

// Where the lines of two layouts of one block differ, said in words: their breaks, widths and the
// places of their caret positions.
std::optional<QString> sameLines(const BlockLayout &made, const BlockLayout &whole)
{
    if (made.lineCount() != whole.lineCount())
        return QStringLiteral("line count made: %1 whole: %2")
            .arg(made.lineCount())
            .arg(whole.lineCount());
    for (int line = 0; line < whole.lineCount(); ++line) {
        const int start = whole.lineStart(line);
        if (made.lineStart(line) != start || made.lineLength(line) != whole.lineLength(line))
            return QStringLiteral("line %1 breaks otherwise").arg(line);
        if (made.naturalWidth(line) != whole.naturalWidth(line))
            return QStringLiteral("line %1 width made: %2 whole: %3")
                .arg(line)
                .arg(made.naturalWidth(line))
                .arg(whole.naturalWidth(line));
        for (int offset = start; offset <= start + whole.lineLength(line); ++offset) {
            if (made.cursorToX(line, offset) != whole.cursorToX(line, offset))
                return QStringLiteral("line %1: x of %2 made: %3 whole: %4")
                    .arg(line)
                    .arg(offset)
                    .arg(made.cursorToX(line, offset))
                    .arg(whole.cursorToX(line, offset));
        }
    }
    return std::nullopt;
}

// Where a layout of a block's first lines breaks, measures or places a caret otherwise than the
// block laid out whole does on those lines; none when they agree.
std::optional<QString> firstLinesDiffer(const BlockLayout &shown, const BlockLayout &whole)
{
    if (shown.lineCount() > whole.lineCount())
        return QStringLiteral("%1 lines shown of %2").arg(shown.lineCount()).arg(whole.lineCount());
    for (int line = 0; line < shown.lineCount(); ++line) {
        const int start = whole.lineStart(line);
        if (shown.lineStart(line) != start || shown.lineLength(line) != whole.lineLength(line)
            || shown.naturalWidth(line) != whole.naturalWidth(line)
            || shown.baseline(line) != whole.baseline(line))
            return QStringLiteral("line %1 of %2 shown differs").arg(line).arg(shown.lineCount());
        for (int offset = start; offset <= start + whole.lineLength(line); ++offset) {
            if (shown.cursorToX(line, offset) != whole.cursorToX(line, offset))
                return QStringLiteral("line %1 shown: x of %2").arg(line).arg(offset);
        }
        // A click anywhere along the line, right of its last letter too.
        const double y = (line + 0.5) * whole.lineHeight();
        for (double x = -5; x < whole.width() + 40; x += 13) {
            if (shown.offsetAt(QPointF(x, y)) != whole.offsetAt(QPointF(x, y)))
                return QStringLiteral("line %1 shown: a click at %2").arg(line).arg(x);
        }
    }
    return std::nullopt;
}

// Where the two layouts of one block answer an author differently, said in words; none when they
// answer alike: lines, widths, carets, a click at every pixel column of every line, drawing, and
// where the keys take the caret. The columns are the device's on a screen of `screenRatio`
// device pixels to a pixel, where a click lands a fraction of a pixel across.
std::optional<QString> differenceBetween(const BlockLayout &made, const BlockLayout &whole,
    const std::optional<qreal> &drawnAtRatio, qreal screenRatio = 1)
{
    // Said only when they differ: words for each of the many answers cost more than the answers.
    const auto said = [](const QString &what, auto a, auto b) {
        QString words;
        QDebug(&words) << what << "made:" << a << "whole:" << b;
        return words;
    };
#define MORVANE_SAME(what, a, b)                                                                   \
    if (const auto madeAnswer = (a), wholeAnswer = (b); madeAnswer != wholeAnswer)                 \
        return said(what, madeAnswer, wholeAnswer);
    MORVANE_SAME(QStringLiteral("line count"), made.lineCount(), whole.lineCount());
    MORVANE_SAME(QStringLiteral("height"), made.height(), whole.height());
    const int length = int(whole.block().length());
    for (int line = 0; line < whole.lineCount(); ++line) {
        const auto at = [line] { return QStringLiteral("line %1: ").arg(line); };
        MORVANE_SAME(at() + QStringLiteral("start"), made.lineStart(line), whole.lineStart(line));
        MORVANE_SAME(
            at() + QStringLiteral("length"), made.lineLength(line), whole.lineLength(line));
        MORVANE_SAME(
            at() + QStringLiteral("width"), made.naturalWidth(line), whole.naturalWidth(line));
        MORVANE_SAME(at() + QStringLiteral("baseline"), made.baseline(line), whole.baseline(line));
        MORVANE_SAME(
            at() + QStringLiteral("glyph height"), made.glyphHeight(line), whole.glyphHeight(line));
        const int start = whole.lineStart(line);
        for (int offset = start; offset <= start + whole.lineLength(line); ++offset) {
            MORVANE_SAME(at() + QStringLiteral("x of %1").arg(offset), made.cursorToX(line, offset),
                whole.cursorToX(line, offset));
        }
        // A click at every pixel column across the line, its trailing spaces and the margin
        // beyond.
        const int lastColumn = int(std::ceil((whole.width() + 3) * screenRatio));
        for (int column = int(-3 * screenRatio); column <= lastColumn; ++column) {
            const double x = column / screenRatio;
            const QPointF point(x, (line + 0.5) * whole.lineHeight());
            MORVANE_SAME(at() + QStringLiteral("click at %1").arg(x), made.offsetAt(point),
                whole.offsetAt(point));
        }
    }
    const QList<MorvaneBlock> madeBlocks { made.block() };
    const QList<MorvaneBlock> wholeBlocks { whole.block() };
    const auto indexOf = [](const QString &) -> qsizetype { return 0; };
    const CaretMotion madeMotion(madeBlocks, indexOf, [&made](const MorvaneBlock &) {
        return std::shared_ptr<const BlockLayout>(&made, [](auto *) {});
    });
    const CaretMotion wholeMotion(wholeBlocks, indexOf, [&whole](const MorvaneBlock &) {
        return std::shared_ptr<const BlockLayout>(&whole, [](auto *) {});
    });
    const auto offsetOf
        = [](const std::optional<DocumentPosition> &at) { return at ? at->offset : -1; };
    for (int offset = 0; offset <= length; ++offset) {
        const auto at = [offset] { return QStringLiteral("at %1: ").arg(offset); };
        const DocumentPosition from { QStringLiteral("b"), offset };
        MORVANE_SAME(
            at() + QStringLiteral("caret"), made.caretRect(offset), whole.caretRect(offset));
        for (const auto mode : { QTextLayout::SkipCharacters, QTextLayout::SkipWords }) {
            MORVANE_SAME(at() + QStringLiteral("previous %1").arg(int(mode)),
                made.previousCursorPosition(offset, mode),
                whole.previousCursorPosition(offset, mode));
            MORVANE_SAME(at() + QStringLiteral("next %1").arg(int(mode)),
                made.nextCursorPosition(offset, mode), whole.nextCursorPosition(offset, mode));
        }
        const double x = wholeMotion.xOf(from);
        MORVANE_SAME(at() + QStringLiteral("caret x"), madeMotion.xOf(from), x);
        MORVANE_SAME(at() + QStringLiteral("Up"), offsetOf(madeMotion.vertical(from, -1, x)),
            offsetOf(wholeMotion.vertical(from, -1, x)));
        MORVANE_SAME(at() + QStringLiteral("Down"), offsetOf(madeMotion.vertical(from, 1, x)),
            offsetOf(wholeMotion.vertical(from, 1, x)));
        MORVANE_SAME(at() + QStringLiteral("Home"), madeMotion.lineStart(from).offset,
            wholeMotion.lineStart(from).offset);
        MORVANE_SAME(at() + QStringLiteral("End"), madeMotion.lineEnd(from).offset,
            wholeMotion.lineEnd(from).offset);
    }
#undef MORVANE_SAME
    if (drawnAtRatio) {
        // Drawn alike, pixel for pixel, on a screen of this many device pixels to a pixel.
        const qreal ratio = *drawnAtRatio;
        const QSize size(int(whole.width()) + 20, int(whole.height()) + 20);
        QImage drawn(size * ratio, QImage::Format_RGB32);
        drawn.setDevicePixelRatio(ratio);
        QImage expected = drawn;
        for (QImage *image : { &drawn, &expected }) {
            image->fill(Qt::white);
            QPainter painter(image);
            const BlockLayout &layout = image == &drawn ? made : whole;
            for (int line = 0; line < layout.lineCount(); ++line)
                layout.drawLine(&painter, line, QPointF(10, 10));
        }
        if (drawn != expected)
            return QStringLiteral("drawn otherwise at ratio %1").arg(ratio);
    }
    return std::nullopt;
}

} // namespace

class TestBlockLayout : public QObject
{
    Q_OBJECT

private slots:
    void styleOfEachBlockType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("bottomPadding");
        // Default typography: 13.5 pt (18 px), leading 1.55, paragraph spacing 9 pt (12 px).
        QTest::newRow("chapter label") << int(MorvaneBlockType::chapterLabel) << "Inter"
                                       << 18 * 0.78 << 700 << false << 1.55 << 18.0;
        QTest::newRow("heading") << int(MorvaneBlockType::heading) << "Literata" << 30.96 << 700
                                 << false << 1.2 << 26.0;
        QTest::newRow("paragraph") << int(MorvaneBlockType::paragraph) << "Literata" << 18.0 << 500
                                   << false << 1.55 << 12.0;
        QTest::newRow("blockquote") << int(MorvaneBlockType::blockquote) << "Literata" << 18.0
                                    << 500 << true << 1.55 << 12.0;
        QTest::newRow("list item, no bullet of its own")
            << int(MorvaneBlockType::orderedListItem) << "Literata" << 18.0 << 500 << false << 1.55
            << 12.0;
    }
    void styleOfEachBlockType()
    {
        QFETCH(int, type);
        const BlockTextStyle style
            = BlockTextStyle::forBlock(MorvaneBlockType(type), ManuscriptTypography());
        QFETCH(QString, family);
        QFETCH(double, pixelSize);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(double, lineHeight);
        QFETCH(double, bottomPadding);
        QCOMPARE(style.family, family);
        QCOMPARE(style.pixelSize, pixelSize);
        QCOMPARE(style.weight, weight);
        QCOMPARE(style.italic, italic);
        QCOMPARE(style.lineHeight, lineHeight);
        QCOMPARE(style.bottomPadding, bottomPadding);
    }

    void alignment_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("center") << "\"center\"" << int(DocumentTextAlignment::center);
        QTest::newRow("right") << "\"right\"" << int(DocumentTextAlignment::right);
        QTest::newRow("justify") << "\"justify\"" << int(DocumentTextAlignment::justify);
        QTest::newRow("wrong case") << "\"Center\"" << int(DocumentTextAlignment::left);
        QTest::newRow("not text") << "true" << int(DocumentTextAlignment::left);
        QTest::newRow("missing") << "" << int(DocumentTextAlignment::left);
    }
    void alignment()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        Json metadata = Json::object();
        if (!stored.isEmpty())
            metadata[std::string(MorvaneBlockKeys::kTextAlign)] = Json::parse(stored.toStdString());
        QCOMPARE(int(blockAlignment(blockWith(MorvaneBlockType::paragraph, kProse, metadata))),
            expected);
    }

    void piecesCutAtRunEndsAndHighlightEdges()
    {
        const MorvaneBlock block
            = paragraph(QStringLiteral("b"), QStringLiteral("Старый сад|у реки[bold]"));
        const QList<DocumentTextHighlight> highlights {
            DocumentTextHighlight(
                QStringLiteral("h"), QStringLiteral("b"), 3, 7, QStringLiteral("spelling")),
        };
        QCOMPARE(piecesText(StyledBlockSpan::pieces(block, highlights)),
            QStringLiteral("0-3 3-7 7-10 10-16"));
        QCOMPARE(piecesText(StyledBlockSpan::pieces(
                     paragraph(QStringLiteral("b"), QStringLiteral("Старый сад")), highlights)),
            QStringLiteral("0-3 3-7 7-10"));
        QVERIFY(StyledBlockSpan::pieces(paragraph(QStringLiteral("b"), QString()), {}).isEmpty());
    }

    void pieceLook_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("highlightKind");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("textColour");
        QTest::addColumn<QString>("decorations");
        QTest::newRow("note wins over a highlight colour") << "сад[highlight:#FFEE00,note:n1]"
                                                           << ""
                                                           << "#3defb960"
                                                           << ""
                                                           << "";
        QTest::newRow("edit wins over a note") << "сад[edit:e1,note:n1]"
                                               << ""
                                               << "#338b6fc9"
                                               << ""
                                               << "";
        QTest::newRow("character highlight under a highlight mark") << "сад[highlight:#FFEE00]"
                                                                    << "character"
                                                                    << "#2e58a6e7"
                                                                    << ""
                                                                    << "";
        QTest::newRow("highlight mark") << "сад[highlight:FFEE00]"
                                        << ""
                                        << "#ffffee00"
                                        << ""
                                        << "";
        QTest::newRow("colour with #, opaque") << "сад[color:#B3261E]"
                                               << ""
                                               << ""
                                               << "#ffb3261e"
                                               << "";
        QTest::newRow("colour without #") << "сад[color:B3261E]"
                                          << ""
                                          << ""
                                          << "#ffb3261e"
                                          << "";
        QTest::newRow("eight digits carry alpha") << "сад[color:80B3261E]"
                                                  << ""
                                                  << ""
                                                  << "#80b3261e"
                                                  << "";
        QTest::newRow("colour word changes nothing") << "сад[color:red]"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "";
        QTest::newRow("spelling over struck text") << "сад[strikethrough]"
                                                   << "spelling"
                                                   << ""
                                                   << ""
                                                   << "underline strike wavy";
        QTest::newRow("underline mark") << "сад[underline]"
                                        << ""
                                        << ""
                                        << ""
                                        << "underline";
    }
    void pieceLook()
    {
        QFETCH(QString, runs);
        QFETCH(QString, highlightKind);
        QFETCH(QString, background);
        QFETCH(QString, textColour);
        QFETCH(QString, decorations);
        QList<DocumentTextHighlight> highlights;
        if (!highlightKind.isEmpty())
            highlights.append(DocumentTextHighlight(
                QStringLiteral("h"), QStringLiteral("b"), 0, 3, highlightKind));
        const StyledPiece piece
            = StyledBlockSpan::pieceFor(paragraph(QStringLiteral("b"), runs), highlights, 0, 3);
        QCOMPARE(
            piece.background ? piece.background->name(QColor::HexArgb) : QString(), background);
        QCOMPARE(
            piece.textColour ? piece.textColour->name(QColor::HexArgb) : QString(), textColour);
        QStringList found;
        if (piece.underline)
            found.append(QStringLiteral("underline"));
        if (piece.strikethrough)
            found.append(QStringLiteral("strike"));
        if (piece.misspelled)
            found.append(QStringLiteral("wavy"));
        QCOMPARE(found.join(u' '), decorations);
    }

    void marksAtOffset_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("marks");
        QTest::newRow("inside the first run") << "Сад[bold]|у реки[italic]" << 1 << "bold";
        QTest::newRow("boundary: the later run") << "Сад[bold]|у реки[italic]" << 3 << "italic";
        QTest::newRow("end of text: the last run") << "Сад[bold]|у реки[italic]" << 9 << "italic";
        QTest::newRow("beyond the text") << "Сад[bold]|у реки[italic]" << 10 << "";
        QTest::newRow("no runs") << "" << 0 << "";
    }
    void marksAtOffset()
    {
        QFETCH(QString, runs);
        QFETCH(int, offset);
        QFETCH(QString, marks);
        const QList<MorvaneTextRun> list
            = runs.isEmpty() ? QList<MorvaneTextRun>() : test::runs(runs);
        QCOMPARE(StyledBlockSpan::marksAtOffset(list, offset).join(u','), marks);
    }

    void heightIsLinesTimesLeadingPlusSpacing()
    {
        const ManuscriptTypography typography;
        const auto wide
            = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), typography, 620);
        const auto narrow
            = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), typography, 300);
        QVERIFY(wide->lineCount() >= 3);
        QVERIFY(narrow->lineCount() > wide->lineCount());
        QCOMPARE(wide->height(), wide->lineCount() * 18 * 1.55 + 12);
        // Bold and larger leading make more or taller lines; never fewer.
        const auto airy = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, kProse), typography.withLineHeight(2.0), 620);
        QCOMPARE(airy->height(), airy->lineCount() * 36.0 + 12);
        // An empty paragraph keeps one line.
        const auto empty = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, QString()), typography, 620);
        QCOMPARE(empty->lineCount(), 1);
        QCOMPARE(empty->height(), 18 * 1.55 + 12);
    }

    void everyLineFitsTheColumn()
    {
        const auto layout
            = BlockLayout::build(paragraph(QStringLiteral("b"),
                                     kProse.left(60) + QStringLiteral("|") + kProse.mid(60, 40)
                                         + QStringLiteral("[bold]|") + kProse.mid(100)),
                ManuscriptTypography(), 420);
        int covered = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const double natural = layout->naturalWidth(i);
            QVERIFY2(natural <= 420.5, qPrintable(QString::number(natural)));
            QCOMPARE(layout->lineStart(i), covered);
            covered += layout->lineLength(i);
            // Glyphs sit inside their own line box.
            QVERIFY(layout->glyphTop(i) >= i * layout->lineHeight() - 1);
            QVERIFY(
                layout->glyphTop(i) + layout->glyphHeight(i) <= (i + 1) * layout->lineHeight() + 1);
        }
        QCOMPARE(covered, int(kProse.size()));
    }

    // An edit lays out again only the lines it can have changed; the layout it gives is the one the
    // block laid out whole has, in every line, caret place and glyph, however the edit moved the
    // breaks around it.
    void aLayoutAfterAnEditIsTheBlocksWholeLayout_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("align");
        const QString prose = longProse();
        const int middle = int(prose.indexOf(u' ', prose.size() / 2));
        QTest::newRow("a letter in the middle") << prose << middle << 0 << "я"
                                                << "";
        QTest::newRow("a letter erased in the middle") << prose << middle - 1 << 1 << ""
                                                       << "";
        QTest::newRow("a word typed near the start") << prose << 20 << 0 << "очень "
                                                     << "";
        QTest::newRow("a space that splits a word") << prose << middle - 3 << 0 << " "
                                                    << "";
        QTest::newRow("the space between two words erased") << prose << middle << 1 << ""
                                                            << "";
        QTest::newRow("a long word pasted") << prose << middle << 0 << QString(60, u'ж') << "";
        QTest::newRow("a sentence cut") << prose << 30 << 200 << ""
                                        << "";
        QTest::newRow("typing at the very end") << prose << int(prose.size()) << 0 << "ы"
                                                << "";
        QTest::newRow("typing at the very start") << prose << 0 << 0 << "И "
                                                  << "";
        QTest::newRow("a hard line break") << prose << middle << 0 << "\n"
                                           << "";
        QTest::newRow("a letter in a justified paragraph") << prose << middle << 0 << "я"
                                                           << "\"justify\"";
        QTest::newRow("a letter in a centred paragraph") << prose << middle << 0 << "я"
                                                         << "\"center\"";
        QTest::newRow("everything erased") << prose << 0 << int(prose.size()) << ""
                                           << "";
        QTest::newRow("into an empty paragraph") << QString() << 0 << 0 << "Дом."
                                                 << "";
        QTest::newRow("a letter over a letter") << prose << middle - 1 << 1 << "ю"
                                                << "";
        // Backspace at a paragraph's start joins it to the one above: the text of the one below
        // comes onto the end, or (the joined paragraph keeping the lower one's layout) the text
        // of the one above before its start.
        QTest::newRow("a paragraph joined onto the end")
            << prose << int(prose.size()) << 0 << kProse << "";
        QTest::newRow("a paragraph joined before the start") << prose << 0 << 0 << kProse << "";
        const QString bidi
            = kProse + QStringLiteral(" «שלום עולם», — сказал он, и «مرحبا بكم» ") + kProse;
        const int hebrew = int(bidi.indexOf(QStringLiteral("עולם")));
        QTest::newRow("a letter in a right-to-left word") << bidi << hebrew + 2 << 0 << "ל"
                                                          << "";
        QTest::newRow("a right-to-left word erased") << bidi << hebrew << 4 << ""
                                                     << "";
        QTest::newRow("a letter before right-to-left words")
            << bidi << int(bidi.indexOf(u'«')) - 2 << 0 << "ё"
            << "";
        const QString rightToLeft
            = kProse + u' ' + QStringLiteral("שלום עולם ").repeated(30) + kProse;
        QTest::newRow("a letter among lines of right-to-left words")
            << rightToLeft << int(kProse.size()) + 150 << 0 << "ל"
            << "";
        // Past 4,096 characters of one script Qt shapes the rest as a run of its own, cut where the
        // count ends wherever that falls: a letter typed or erased above moves the cut along the
        // text, here from inside "Ту", whose letters the type sets closer, to the letters before.
        QString twoRuns = kProse;
        while (twoRuns.size() < 4400)
            twoRuns += u' ' + kProse;
        twoRuns.replace(4095, 2, QStringLiteral("Ту"));
        QTest::newRow("a letter above where a long run is cut")
            << twoRuns << 20 << 0 << "я"
            << "";
        QTest::newRow("a letter erased above where a long run is cut")
            << twoRuns << 20 << 1 << ""
            << "";
        // Enter at the second line's start leaves the rest in a block laid out from the
        // paragraph's layout, every line below in step and every cut moved; the joining
        // Backspace puts the words above back.
        const int secondLine = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, twoRuns), ManuscriptTypography(), 420)
                                   ->lineStart(1);
        QTest::newRow("the text after an Enter above where a long run is cut")
            << twoRuns << 0 << secondLine << ""
            << "";
        QTest::newRow("a paragraph joined before one cut into long runs")
            << twoRuns << 0 << 0 << kProse.left(int(kProse.indexOf(u' ', 30)) + 1) << "";
        // A paragraph repeating one sentence seldom has its breaks fall back in step after an
        // edit near its start: a ripple that runs on past the stretch tried first, and past the
        // longer one tried next, is laid out to the paragraph's end.
        QString repeated = kProse;
        while (repeated.size() < 12000)
            repeated += u' ' + kProse;
        const int firstLineCut = int(repeated.indexOf(u' ', 30)) + 1;
        QTest::newRow("the text after an Enter in a paragraph repeating one sentence")
            << repeated << 0 << firstLineCut << ""
            << "";
        QTest::newRow("a paragraph joined before one repeating one sentence")
            << repeated << 0 << 0 << repeated.left(firstLineCut) << "";
        QTest::newRow("a word typed near the start of a paragraph repeating one sentence")
            << repeated << 20 << 0 << "очень "
            << "";
        QTest::newRow("a letter above where a long run is cut, justified")
            << twoRuns << 20 << 0 << "я"
            << "\"justify\"";
        const QString longWord = kProse + u' ' + QString(300, u'щ') + u' ' + kProse;
        QTest::newRow("a letter in a word longer than a line")
            << longWord << int(kProse.size()) + 150 << 0 << "ы"
            << "";
        QTest::newRow("a space in a word longer than a line")
            << longWord << int(kProse.size()) + 150 << 0 << " "
            << "";
    }
    void aLayoutAfterAnEditIsTheBlocksWholeLayout()
    {
        QFETCH(QString, before);
        QFETCH(int, at);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QFETCH(QString, align);
        Json metadata = Json::object();
        if (!align.isEmpty())
            metadata[std::string(MorvaneBlockKeys::kTextAlign)] = Json::parse(align.toStdString());
        const ManuscriptTypography typography;
        const auto was = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, before, metadata), typography, 420);
        const MorvaneBlock edited = blockWith(
            MorvaneBlockType::paragraph, QString(before).replace(at, removed, inserted), metadata);
        const auto made = BlockLayout::rebuild(*was, edited, typography);
        compareLayouts(*made, *BlockLayout::build(edited, typography, 420));
    }

    // A word made bold, or plain again, keeps the text as it was: the lines it lies on are laid
    // out in its new type, and so are those whose breaks it moved.
    void aLayoutAfterAWordChangesItsTypeIsTheBlocksWholeLayout()
    {
        const ManuscriptTypography typography;
        const QString prose = longProse();
        const int at = int(prose.indexOf(u' ', prose.size() / 2)) + 1;
        const int end = int(prose.indexOf(u' ', at));
        const MorvaneBlock plain = paragraph(QStringLiteral("b"), prose);
        const MorvaneBlock bold = paragraph(QStringLiteral("b"),
            prose.left(at) + u'|' + prose.mid(at, end - at) + QStringLiteral("[bold]|")
                + prose.mid(end));
        compareLayouts(
            *BlockLayout::rebuild(*BlockLayout::build(plain, typography, 420), bold, typography),
            *BlockLayout::build(bold, typography, 420));
        compareLayouts(
            *BlockLayout::rebuild(*BlockLayout::build(bold, typography, 420), plain, typography),
            *BlockLayout::build(plain, typography, 420));
    }

    // An author's typing, deleting and pasting all over a paragraph: every layout is made from
    // the one before, lending its lines on, and stays the whole layout of its block.
    void aLayoutMadeFromLayoutsMadeAfterEditsStaysTheWholeLayout()
    {
        const ManuscriptTypography typography;
        std::mt19937 random(93);
        QString text = longProse();
        auto layout
            = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, text), typography, 380);
        const QStringList typed { QStringLiteral("а"), QStringLiteral(" "), QStringLiteral("ш"),
            QStringLiteral("здесь "), QStringLiteral(", — "), QStringLiteral("в") };
        for (int edit = 0; edit < 160; ++edit) {
            const int at = int(random() % (text.size() + 1));
            if (random() % 3 == 0 && !text.isEmpty())
                text.remove(std::min<int>(at, int(text.size()) - 1), 1 + int(random() % 3));
            else
                text.insert(at, typed.at(random() % typed.size()));
            const MorvaneBlock block = blockWith(MorvaneBlockType::paragraph, text);
            layout = BlockLayout::rebuild(*layout, block, typography);
            const auto whole = BlockLayout::build(block, typography, 380);
            QCOMPARE(layout->lineCount(), whole->lineCount());
            for (int line = 0; line < whole->lineCount(); ++line) {
                QCOMPARE(layout->lineStart(line), whole->lineStart(line));
                QCOMPARE(layout->naturalWidth(line), whole->naturalWidth(line));
            }
            if (edit % 40 == 0)
                compareLayouts(*layout, *whole);
        }
    }

    // A line's break weighed the word after it: shortened until it fits, that word goes up onto
    // the line, and lengthened, the line's last word goes down to the next. A word taken out or
    // put in moves the breaks of the lines below, as far down as the ripple runs.
    void aWordAtALinesStartMovesTheBreakBeforeIt()
    {
        const ManuscriptTypography typography;
        const QString prose = longProse();
        const auto was
            = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, prose), typography, 420);
        int moved = 0;
        for (int line = 1; line < was->lineCount(); ++line) {
            const int start = was->lineStart(line);
            const int wordEnd = int(prose.indexOf(u' ', start));
            if (wordEnd < start + 2)
                continue;
            for (const QString &edited : { QString(prose).remove(start + 1, wordEnd - start - 1),
                     QString(prose).insert(start - 1, QStringLiteral("ооооо")),
                     QString(prose).remove(start, wordEnd - start + 1),
                     QString(prose).insert(start, QStringLiteral("Да ")) }) {
                const MorvaneBlock block = blockWith(MorvaneBlockType::paragraph, edited);
                const auto whole = BlockLayout::build(block, typography, 420);
                const auto made = BlockLayout::rebuild(*was, block, typography);
                if (whole->lineStart(line) != start)
                    ++moved;
                QCOMPARE(made->lineCount(), whole->lineCount());
                for (int i = 0; i < whole->lineCount(); ++i)
                    QCOMPARE(made->lineStart(i), whole->lineStart(i));
            }
        }
        // The paragraph has such lines.
        QVERIFY(moved > 2);
    }

    // A paragraph of thousands of words laid out a few lines at a time, each step ending once its
    // time is up, comes out as the paragraph laid out whole, with tabs, soft hyphens, stress
    // marks and bold and italic words in it or without; the cache keeps it once it is whole.
    // Past its budget the cache lets go of the layouts used longest ago and keeps only their
    // lines; a layout let go of is made again, as it was, when it is asked for. Whatever leaves
    // the chapter or the cache leaves with its layout.
    void theCacheHoldsOnlyTheLayoutsUsedLast()
    {
        const ManuscriptTypography typography;
        const MorvaneBlock a = proseBlock("a");
        const MorvaneBlock b = proseBlock("b");
        const MorvaneBlock c = proseBlock("c");
        BlockLayoutCache cache(2 * kProse.size());
        cache.setTypesetting(typography, 420);
        const BlockLines linesOfA = cache.layoutOf(a)->lines();
        cache.layoutOf(b);
        cache.layoutOf(c);
        QCOMPARE(cache.heldBlocks(), QStringList({ "b", "c" }));
        QVERIFY(!cache.held("a"));
        QVERIFY(cache.held("b") && cache.held("c"));
        QCOMPARE(cache.size(), 3);
        QCOMPARE(cache.linesOfBlock("a"), linesOfA);
        QCOMPARE(cache.linesOf(a), linesOfA);
        QCOMPARE(cache.builds(), 3);

        const auto again = cache.cached("a");
        QCOMPARE(cache.builds(), 4);
        compareLayouts(*again, *BlockLayout::build(a, typography, 420));
        QCOMPARE(cache.held("a"), again);
        QCOMPARE(cache.layoutOf(a), again);
        QVERIFY(!cache.held("b"));
        QCOMPARE(cache.heldBlocks(), QStringList({ "c", "a" }));

        cache.forget("c");
        QVERIFY(!cache.held("c"));
        QVERIFY(!cache.cached("c"));
        cache.retainOnly({ "b" });
        QVERIFY(!cache.held("a"));
        QVERIFY(!cache.cached("a"));
        QCOMPARE(cache.size(), 1);
        QVERIFY(cache.cached("b"));
        cache.clear();
        QVERIFY(!cache.held("b"));
        QCOMPARE(cache.size(), 0);

        BlockLayoutCache all(BlockLayoutCache::kHoldAll);
        all.setTypesetting(typography, 420);
        for (const MorvaneBlock &each : { a, b, c })
            all.layoutOf(each);
        QVERIFY(all.held("a") && all.held("b") && all.held("c"));
    }

    // Blocks laid out, laid out again in other values, forgotten and dropped in random order:
    // each block still laid out answers with the lines and the very value it was laid out last,
    // whatever was let go around it, and a block let go answers with nothing.
    void everyBlockLaidOutAnswersWithItsOwnLinesWhateverIsLetGoAround_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 3; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    void everyBlockLaidOutAnswersWithItsOwnLinesWhateverIsLetGoAround()
    {
        QFETCH(quint32, seed);
        std::mt19937 random(seed);
        const auto below = [&](int bound) { return int(random() % quint32(bound)); };
        BlockLayoutCache cache(3 * kProse.size());
        cache.setTypesetting(ManuscriptTypography(), 420);
        QHash<QString, std::pair<MorvaneBlock, BlockLines>> laidOut;
        QStringList ids;
        for (int i = 0; i < 120; ++i)
            ids.append(QStringLiteral("block-%1").arg(i));
        for (int step = 0; step < 1500; ++step) {
            const QString &id = ids.at(below(int(ids.size())));
            const int kind = below(20);
            if (kind < 14) {
                // A value of its own length, from a few words to a few lines.
                const MorvaneBlock block(id, MorvaneBlockType::paragraph,
                    { MorvaneTextRun(kProse.left(5 + below(int(kProse.size()) * 2) / 2)
                        + QString(below(3), u'ж')) });
                laidOut.insert(id, { block, cache.layoutOf(block)->lines() });
            } else if (kind < 19) {
                cache.forget(id);
                laidOut.remove(id);
            } else {
                QSet<QString> kept;
                for (const QString &each : std::as_const(ids)) {
                    if (below(4) != 0)
                        kept.insert(each);
                }
                cache.retainOnly(kept);
                laidOut.removeIf([&](const auto &entry) { return !kept.contains(entry.key()); });
            }
            if (step % 25 != 0)
                continue;
            QCOMPARE(cache.size(), laidOut.size());
            for (const QString &each : std::as_const(ids)) {
                const auto expected = laidOut.constFind(each);
                QCOMPARE(cache.linesOfBlock(each),
                    expected == laidOut.cend() ? std::nullopt
                                               : std::optional<BlockLines>(expected->second));
                if (expected != laidOut.cend() && below(8) == 0)
                    QVERIFY(cache.cached(each)->block().isSameAs(expected->first));
            }
        }
    }

    void theLayoutsUsedAreHeldWithinABudgetOfTheirOwnOnceAFrameIsDrawn()
    {
        const ManuscriptTypography typography;
        const MorvaneBlock a = proseBlock("a");
        const MorvaneBlock b = proseBlock("b");
        const MorvaneBlock c = proseBlock("c");
        const MorvaneBlock d = proseBlock("d");
        BlockLayoutCache cache(10 * kProse.size(), 2 * kProse.size());
        cache.setTypesetting(typography, 420);
        const BlockLines linesOfA = cache.layoutOf(a)->lines();
        cache.frameDrawn();
        // Until a frame is drawn, nothing used is let go.
        cache.layoutOf(b);
        cache.layoutOf(c);
        QCOMPARE(cache.usedBlocks(), QStringList({ "a", "b", "c" }));
        cache.frameDrawn();
        QCOMPARE(cache.usedBlocks(), QStringList({ "b", "c" }));
        QCOMPARE(cache.usedCharacters(), 2 * kProse.size());
        QCOMPARE(cache.heldBlocks(), QStringList({ "b", "c" }));
        QVERIFY(!cache.held("a"));
        QCOMPARE(cache.linesOfBlock("a"), linesOfA);
        QCOMPARE(cache.builds(), 3);
        // A frame that draws more than the budget holds all it drew, and the next one drawing
        // them again lays none out again.
        for (int frame = 0; frame < 2; ++frame) {
            for (const char *id : { "a", "b", "c" })
                QVERIFY(cache.cached(QString::fromLatin1(id)));
            cache.frameDrawn();
            QCOMPARE(cache.usedBlocks(), QStringList({ "a", "b", "c" }));
            QCOMPARE(cache.builds(), 4);
        }
        // One drawing less lets go of those used longest ago past the budget.
        cache.cached("c");
        cache.frameDrawn();
        QCOMPARE(cache.usedBlocks(), QStringList({ "b", "c" }));
        // Laid out ahead of its use, it counts as used, and a frame not drawing it lets it go
        // past the budget.
        QVERIFY(cache.layOutBy(d, QDeadlineTimer::Forever));
        QCOMPARE(cache.usedBlocks(), QStringList({ "b", "c", "d" }));
        QCOMPARE(cache.builds(), 5);
        cache.cached("c");
        cache.frameDrawn();
        QCOMPARE(cache.usedBlocks(), QStringList({ "d", "c" }));
        QVERIFY(!cache.held("b"));
        cache.cached("c");
        cache.cached("b");
        cache.frameDrawn();
        QCOMPARE(cache.usedBlocks(), QStringList({ "c", "b" }));
        QCOMPARE(cache.builds(), 6);
        // Gone from the chapter, a block's layout no longer counts as used.
        cache.forget("c");
        QCOMPARE(cache.usedBlocks(), QStringList({ "b" }));
        cache.layoutOf(a);
        cache.retainOnly({ "b" });
        QCOMPARE(cache.usedBlocks(), QStringList({ "b" }));
        QCOMPARE(cache.usedCharacters(), kProse.size());
        // Holding all, every layout is held as it was used.
        BlockLayoutCache all(BlockLayoutCache::kHoldAll);
        all.setTypesetting(typography, 420);
        for (const MorvaneBlock &each : { a, b, c })
            all.layoutOf(each);
        all.frameDrawn();
        QVERIFY(all.held("a") && all.held("b") && all.held("c"));
        QCOMPARE(all.usedBlocks(), QStringList());
    }

    void aLayoutMadeInStepsIsTheWholeLayout_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<double>("width");
        QTest::newRow("plain prose") << true << 420.0;
        QTest::newRow("rare characters") << false << 420.0;
        QTest::newRow("narrow column") << false << 97.0;
    }
    void aLayoutMadeInStepsIsTheWholeLayout()
    {
        QFETCH(bool, plain);
        QFETCH(double, width);
        const ManuscriptTypography typography;
        std::mt19937 random(99);
        ProseMaker maker(random);
        maker.setPlain(plain);
        const MorvaneBlock block
            = maker.paragraph(1500).block(Json::object(), MorvaneBlockType::paragraph);
        const auto whole = BlockLayout::build(block, typography, width);
        QVERIFY(whole->lineCount() > 50);
        BlockLayoutCache cache;
        cache.setTypesetting(typography, width);
        // A deadline already passed: each step lays out one line.
        int steps = 1;
        while (!cache.layOutBy(block, QDeadlineTimer(0))) {
            QVERIFY(cache.midLayout());
            QVERIFY(!cache.cached(block.id()));
            ++steps;
        }
        QCOMPARE(steps, whole->lineCount() + 1);
        QVERIFY(!cache.midLayout());
        const auto made = cache.cached(block.id());
        QVERIFY(made);
        QCOMPARE(made->laidOutLines(), whole->lineCount());
        compareLayouts(*made, *whole);
        QCOMPARE(cache.layoutOf(block), made);
        // Steps begun on a block that changed meanwhile start again on its new value.
        const MorvaneBlock other
            = maker.paragraph(300).block(Json::object(), MorvaneBlockType::paragraph);
        BlockLayoutCache again;
        again.setTypesetting(typography, width);
        QVERIFY(!again.layOutBy(block, QDeadlineTimer(0)));
        QVERIFY(again.layOutBy(other, QDeadlineTimer::Forever));
        compareLayouts(*again.cached(other.id()), *BlockLayout::build(other, typography, width));
    }

    // A letter in a paragraph of many lines lays out its own line and the one before it, whose
    // break its word weighed; a line more or less lays out the lines down to where the breaks
    // come back in step.
    void anEditLaysOutOnlyTheLinesItCanHaveChanged()
    {
        const ManuscriptTypography typography;
        const QString prose = longProse();
        const auto was
            = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, prose), typography, 420);
        QVERIFY(was->lineCount() >= 12);
        QCOMPARE(was->laidOutLines(), was->lineCount());
        const int line = was->lineCount() / 2;
        const int at = was->lineStart(line) + was->lineLength(line) / 2;
        const auto typed = BlockLayout::rebuild(*was,
            blockWith(MorvaneBlockType::paragraph, QString(prose).insert(at, u'я')), typography);
        QVERIFY2(typed->laidOutLines() <= 3, qPrintable(QString::number(typed->laidOutLines())));
        // A word in the paragraph's last line: the lines above stay.
        const int last = was->lineStart(was->lineCount() - 1) + 2;
        const auto atEnd = BlockLayout::rebuild(*was,
            blockWith(MorvaneBlockType::paragraph, QString(prose).insert(last, u'я')), typography);
        QVERIFY2(atEnd->laidOutLines() <= 2, qPrintable(QString::number(atEnd->laidOutLines())));
        // A stress mark in the paragraph changes none of that.
        const QString stressed = QString(prose).insert(prose.indexOf(u' ', 30), u'\u0301');
        const auto withMark = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, stressed), typography, 420);
        const auto typedBesideMark = BlockLayout::rebuild(*withMark,
            blockWith(MorvaneBlockType::paragraph, QString(stressed).insert(at, u'я')),
            typography);
        QVERIFY2(typedBesideMark->laidOutLines() <= 3,
            qPrintable(QString::number(typedBesideMark->laidOutLines())));
        // A letter on the first line of a paragraph of three runs lays out its own lines and, at
        // each of the two cuts it moved, the lines holding it.
        QString long3 = prose;
        while (long3.size() < 9000)
            long3 += u' ' + prose;
        const auto longWas = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, long3), typography, 420);
        const auto typedAtStart = BlockLayout::rebuild(*longWas,
            blockWith(MorvaneBlockType::paragraph, QString(long3).insert(10, u'я')), typography);
        QVERIFY2(typedAtStart->laidOutLines() <= 9,
            qPrintable(QString::number(typedAtStart->laidOutLines())));
    }

    // Enter near a long paragraph's start leaves its text in a block of its own, and the
    // Backspace that joins it again puts it after the few words left above: the block holding the
    // long text takes its lines from the layout offered that holds most of it, not laid out whole,
    // and comes out as the whole layout. A block sharing little with any laid out is laid out
    // whole.
    void aBlockEnterCutOffOrJoinedTakesTheLinesOfTheLayoutHoldingItsText()
    {
        const ManuscriptTypography typography;
        std::mt19937 random(5);
        ProseMaker maker(random);
        maker.setPlain(true);
        maker.setNames(true);
        const QString text = maker.paragraph(1400).text;
        QVERIFY(text.size() > 8192);
        const int cut = int(text.indexOf(u' ', 30)) + 1;
        const auto block = [](const char *id, const QString &text) {
            return MorvaneBlock(QString::fromLatin1(id), MorvaneBlockType::paragraph,
                { MorvaneTextRun(text) });
        };
        BlockLayoutCache cache;
        cache.setTypesetting(typography, 420);
        const auto paragraph = cache.layoutOf(block("a", text));
        const auto head = block("a", text.left(cut));
        const auto tail = block("b", text.mid(cut));
        // Enter: the block split, as it was, is offered to those the edit put in.
        cache.offerForBlocksPutIn({ paragraph });
        const auto madeHead = cache.layoutOf(head);
        const auto madeTail = cache.layoutOf(tail);
        compareLayouts(*madeHead, *BlockLayout::build(head, typography, 420));
        compareLayouts(*madeTail, *BlockLayout::build(tail, typography, 420));
        QVERIFY2(madeTail->laidOutLines() < madeTail->lineCount() / 4,
            qPrintable(QStringLiteral("%1 of %2").arg(madeTail->laidOutLines()).arg(madeTail->lineCount())));
        // The joining Backspace: the block taken out and the one joined onto, as they were.
        cache.offerForBlocksPutIn({ madeTail, madeHead });
        const auto joined = cache.layoutOf(block("a", text));
        compareLayouts(*joined, *BlockLayout::build(block("a", text), typography, 420));
        QVERIFY2(joined->laidOutLines() < joined->lineCount() / 4,
            qPrintable(QString::number(joined->laidOutLines())));
        // Another text altogether is laid out whole.
        const auto other = cache.layoutOf(block("c", kProse));
        QCOMPARE(other->laidOutLines(), other->lineCount());
    }

    // With the height a frame shows set, the block Enter cut off near a long paragraph's start,
    // and the one the joining Backspace makes, hold their first lines alone, down past that
    // height, each line as the block laid out whole has it; the rest is laid out a few lines at a
    // time and the block's whole layout is held then. Another value of the block, or the block
    // offered to an edit, is made from its whole layout, laid out at once then.
    void aBlockPutInHoldsTheLinesShownUntilItsRestIsLaidOut()
    {
        const ManuscriptTypography typography;
        std::mt19937 random(8);
        ProseMaker maker(random);
        maker.setPlain(true);
        maker.setNames(true);
        const QString text = maker.paragraph(1400).text;
        const int cut = int(text.indexOf(u' ', 30)) + 1;
        const auto block = [](const char *id, const QString &text) {
            return MorvaneBlock(QString::fromLatin1(id), MorvaneBlockType::paragraph,
                { MorvaneTextRun(text) });
        };
        const auto head = block("a", text.left(cut));
        const auto tail = block("b", text.mid(cut));
        const auto wholeTail = BlockLayout::build(tail, typography, 420);
        const auto wholeJoined = BlockLayout::build(block("a", text), typography, 420);
        const auto split = [&](BlockLayoutCache &cache) {
            cache.setTypesetting(typography, 420);
            const auto paragraph = cache.layoutOf(block("a", text));
            cache.offerForBlocksPutIn({ paragraph });
            cache.setShownHeight(10 * paragraph->lineHeight());
            cache.layoutOf(head);
            return cache.layoutOf(tail);
        };
        BlockLayoutCache cache;
        const auto shown = split(cache);
        QVERIFY(cache.layingOutRest());
        QCOMPARE(cache.restBlockId(), QStringLiteral("b"));
        QVERIFY2(shown->lineCount() >= 10 && shown->lineCount() < wholeTail->lineCount() / 4,
            qPrintable(QString::number(shown->lineCount())));
        QCOMPARE(firstLinesDiffer(*shown, *wholeTail), std::nullopt);
        QCOMPARE(cache.linesOf(tail), shown->lines());
        QCOMPARE(cache.cached(tail.id()), shown);
        int steps = 1;
        while (!cache.layOutRestBy(QDeadlineTimer(0)))
            ++steps;
        QVERIFY(steps > 1);
        QVERIFY(!cache.layingOutRest());
        compareLayouts(*cache.cached(tail.id()), *wholeTail);
        QCOMPARE(cache.linesOf(tail), wholeTail->lines());
        // The joining Backspace shows its first lines alone in turn.
        cache.offerForBlocksPutIn({ cache.cached(tail.id()), cache.cached(head.id()) });
        const auto joined = cache.layoutOf(block("a", text));
        QVERIFY(cache.layingOutRest());
        QVERIFY(joined->lineCount() < wholeJoined->lineCount() / 4);
        QCOMPARE(firstLinesDiffer(*joined, *wholeJoined), std::nullopt);
        while (!cache.layOutRestBy(QDeadlineTimer(0))) { }
        compareLayouts(*cache.cached(QStringLiteral("a")), *wholeJoined);

        // Offered to an edit before its rest is laid out, as the joining Backspace offers it.
        BlockLayoutCache offered;
        const auto shownAgain = split(offered);
        QVERIFY(offered.layingOutRest());
        offered.setShownHeight(0);
        offered.offerForBlocksPutIn({ shownAgain, offered.cached(head.id()) });
        QVERIFY(!offered.layingOutRest());
        compareLayouts(*offered.layoutOf(block("a", text)), *wholeJoined);
        // Typed into before its rest is laid out.
        BlockLayoutCache typed;
        split(typed);
        QVERIFY(typed.layingOutRest());
        // Laid out whole at once where no frame is to show its first lines.
        typed.setShownHeight(0);
        const auto longer = block("b", tail.text() + QStringLiteral(" Конец."));
        compareLayouts(*typed.layoutOf(longer), *BlockLayout::build(longer, typography, 420));
        QVERIFY(!typed.layingOutRest());
    }

    // A key near the start of a paragraph whose breaks, once moved, never come back in step with
    // those below (prose that repeats its sentences) lays out for the frame the lines the screen
    // can show, each the whole layout's, and the rest a few lines a turn: the layout it comes to
    // is the whole layout. A key whose breaks come back in step is laid out at once.
    void aKeyWhoseBreaksMoveToTheEndShowsItsFirstLinesFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("erased");
        // Columns at which these keys' breaks come back in step nowhere below.
        QTest::addColumn<double>("width");
        QTest::newRow("a letter") << QStringLiteral("я") << 0 << 514.0;
        QTest::newRow("a letter erased") << QString() << 1 << 506.0;
        QTest::newRow("a word pasted") << QStringLiteral("тоже ") << 0 << 514.0;
    }
    void aKeyWhoseBreaksMoveToTheEndShowsItsFirstLinesFirst()
    {
        QFETCH(QString, typed);
        QFETCH(int, erased);
        QFETCH(double, width);
        const ManuscriptTypography typography;
        QString text;
        while (text.size() < 12'000)
            text += kProse + u' ';
        const auto block = [](const QString &text) {
            return MorvaneBlock(QStringLiteral("a"), MorvaneBlockType::paragraph,
                { MorvaneTextRun(text) });
        };
        const MorvaneBlock was = block(text);
        const MorvaneBlock now = block(QString(text).remove(30, erased).insert(30, typed));
        const auto wholeWas = BlockLayout::build(was, typography, width);
        const auto whole = BlockLayout::build(now, typography, width);
        // The breaks below the key: none of the lines after the first few starts where one did.
        const int shift = int(now.length() - was.length());
        QSet<int> starts;
        for (int line = 0; line < wholeWas->lineCount(); ++line)
            starts.insert(wholeWas->lineStart(line) + shift);
        int inStep = 0;
        for (int line = 5; line < whole->lineCount(); ++line)
            inStep += starts.contains(whole->lineStart(line)) ? 1 : 0;
        QCOMPARE(inStep, 0);

        BlockLayoutCache cache;
        cache.setTypesetting(typography, width);
        cache.layoutOf(was);
        cache.setShownHeight(10 * wholeWas->lineHeight());
        const auto shown = cache.layoutOf(now);
        QVERIFY(cache.layingOutRest());
        QCOMPARE(cache.restBlockId(), QStringLiteral("a"));
        QVERIFY2(shown->lineCount() >= 10 && shown->lineCount() < whole->lineCount() / 4,
            qPrintable(QStringLiteral("%1 of %2").arg(shown->lineCount()).arg(whole->lineCount())));
        QCOMPARE(firstLinesDiffer(*shown, *whole), std::nullopt);
        QCOMPARE(cache.linesOf(now), shown->lines());
        int steps = 1;
        while (!cache.layOutRestBy(QDeadlineTimer(0)))
            ++steps;
        QVERIFY(steps > 1);
        compareLayouts(*cache.cached(now.id()), *whole);
        QCOMPARE(cache.linesOf(now), whole->lines());

        // Near the paragraph's end the breaks reach its end within the lines shown.
        const MorvaneBlock nearEnd
            = block(QString(now.text()).insert(int(now.length()) - 200, QStringLiteral("я")));
        const auto last = cache.layoutOf(nearEnd);
        QVERIFY(!cache.layingOutRest());
        compareLayouts(*last, *BlockLayout::build(nearEnd, typography, width));
        // Typed into before the rest is laid out: the layout from the whole one.
        cache.layoutOf(was);
        const auto again = cache.layoutOf(now);
        QVERIFY(cache.layingOutRest());
        QCOMPARE(firstLinesDiffer(*again, *whole), std::nullopt);
        cache.setShownHeight(0);
        compareLayouts(*cache.layoutOf(was), *wholeWas);
        QVERIFY(!cache.layingOutRest());
    }

    // The layout a keystroke makes from the one before answers the author as the block laid out
    // whole does, whatever was typed, erased, pasted or made bold, however many edits were
    // chained, at any column width and alignment: the breaks, the widths, where every caret
    // position stands, where a click at any pixel column of a line puts the caret (right of its
    // last letter too), where Up, Down, Home and End take it, and the drawn glyphs.
    void aLayoutAfterRandomEditsAnswersAsTheWholeLayoutDoes_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("editsEach");
        // Words in each paragraph at the least, of a novel's prose (see setNames); none: a
        // paragraph of a few lines of any words.
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("splits");
        // The alignment of every paragraph (none: each its own), and the most lines Enter and the
        // joining Backspace lay out at once.
        QTest::addColumn<QString>("aligned");
        QTest::addColumn<int>("shownMost");
        // The device pixels to a pixel of the screen the rows after the first are run on: the
        // clicks land on its pixel columns, and the lines are drawn on its pixels.
        QTest::addColumn<qreal>("ratio");
        // Each seed found a fault of its own: a click right of a line's last letter and Down from
        // a line's end; a line ending before a word in Latin, bold or italic as wide as the whole
        // block makes it, which hangs on where the runs of glyphs after it start and end; and a
        // justified line a pixel narrow, whose width hung on a run two lines further down.
        QTest::newRow("clicks and Down") << 97 << 20 << 30 << 0 << false << QString() << 12 << 1.0;
        QTest::newRow("a line's width before another run")
            << 1 << 6 << 30 << 0 << false << QString() << 12 << 1.0;
        QTest::newRow("a run two lines down")
            << 32 << 6 << 60 << 0 << false << QString() << 12 << 1.0;
        // Paragraphs of 8,500 to 12,000 characters, past the runs of 4,096 characters Qt shapes at
        // once: an edit above a cut moves it along the text, inside a line laid out before.
        QTest::newRow("paragraphs longer than two runs")
            << 7 << 6 << 40 << 1300 << false << QString() << 12 << 1.0;
        // Enter wherever the caret was put, and Backspace joining the two again: the block left
        // with the text after the caret takes its lines from the paragraph's layout, and the
        // joined one from that block's, its runs now cut elsewhere.
        QTest::newRow("Enter and a joining Backspace in paragraphs longer than two runs")
            << 5 << 6 << 40 << 1300 << true << QString() << 12 << 1.0;
        // A page of lines shown at once, the rest laid out after, in paragraphs past two runs,
        // stress marks and Latin names among the Russian, right-aligned, where a line's width
        // moves every caret on it.
        QTest::newRow("a page shown at once, right-aligned")
            << 23 << 5 << 24 << 1500 << true << QStringLiteral("\"right\"") << 90 << 1.0;
        QTest::newRow("a page shown at once")
            << 29 << 5 << 24 << 1500 << true << QString() << 90 << 1.0;
        // A novel's paragraphs of a few lines, names and stress marks among their words.
        QTest::newRow("a novel's paragraphs")
            << 11 << 20 << 30 << 1 << false << QString() << 12 << 1.0;
        // On screens of the fractional ratios and of twice the pixels, each row in a program of its
        // own on such a screen: a few paragraphs each, all that their cost allows.
        QTest::newRow("clicks and Down at ratio 1.25")
            << 97 << 4 << 30 << 0 << false << QString() << 12 << 1.25;
        QTest::newRow("a novel's paragraphs at ratio 1.5")
            << 11 << 4 << 30 << 1 << false << QString() << 12 << 1.5;
        QTest::newRow("a page shown at once, justified, at ratio 2")
            << 23 << 2 << 24 << 1500 << true << QStringLiteral("\"justify\"") << 90 << 2.0;
    }

    void aLayoutAfterRandomEditsAnswersAsTheWholeLayoutDoes()
    {
        const ManuscriptTypography typography;
        // A longer or another run by hand: MORVANE_LAYOUT_SEED, MORVANE_LAYOUT_PARAGRAPHS and
        // MORVANE_LAYOUT_EDITS set the seed, the paragraphs and the edits of each.
        const auto setting = [](const char *name, int otherwise) {
            bool ok = false;
            const int value = qEnvironmentVariableIntValue(name, &ok);
            return ok ? value : otherwise;
        };
        QFETCH(int, seed);
        QFETCH(int, paragraphs);
        QFETCH(int, editsEach);
        QFETCH(int, words);
        QFETCH(bool, splits);
        QFETCH(QString, aligned);
        QFETCH(int, shownMost);
        QFETCH(qreal, ratio);
        if (!runsOnScreenOfRatio(ratio))
            return;
        std::mt19937 random(unsigned(setting("MORVANE_LAYOUT_SEED", seed)));
        ProseMaker maker(random);
        const QStringList alignments { QString(), QStringLiteral("\"left\""),
            QStringLiteral("\"center\""), QStringLiteral("\"right\""),
            QStringLiteral("\"justify\""), QStringLiteral("\"justify\"") };
        paragraphs = setting("MORVANE_LAYOUT_PARAGRAPHS", paragraphs);
        editsEach = setting("MORVANE_LAYOUT_EDITS", editsEach);
        int edits = 0;
        int partial = 0;
        int shownInPart = 0;
        for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
            maker.setPlain(paragraph % 3 != 0);
            maker.setNames(words > 0);
            Written written = maker.paragraph(words + 2 + maker.below(90 + words / 3));
            // Typing and pasting go on up to a little past the paragraph's own length.
            const int longest = int(written.text.size()) + 700;
            // Narrow columns cut long words anywhere; ordinary ones only at spaces and dashes.
            const double width = (paragraph % 3 == 0 && words == 0 ? 60 : 200) + maker.below(460)
                + maker.below(4) * 0.25;
            Json metadata = Json::object();
            const QString drawn = alignments.at(maker.below(int(alignments.size())));
            const QString align = aligned.isEmpty() ? drawn : aligned;
            if (!align.isEmpty())
                metadata[std::string(MorvaneBlockKeys::kTextAlign)]
                    = Json::parse(align.toStdString());
            const MorvaneBlockType type
                = maker.below(5) == 0 ? MorvaneBlockType::blockquote : MorvaneBlockType::paragraph;
            auto layout = BlockLayout::build(written.block(metadata, type), typography, width);
            int caret = maker.below(int(written.text.size()) + 1);
            for (int edit = 0; edit < editsEach; ++edit) {
                const int length = int(written.text.size());
                const int kind = maker.below(100);
                if (kind < 55 && length < longest) {
                    // Typing on at the caret, in the look of the letter before it.
                    const QString look = caret > 0 ? written.looks.at(caret - 1) : QString();
                    const QString typed = maker.typed();
                    written.insert(caret, typed, look);
                    caret += int(typed.size());
                } else if (kind < 70 && caret > 0) {
                    // Backspace, a letter or a word.
                    const int from = layout->previousCursorPosition(caret,
                        maker.below(4) == 0 ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
                    written.remove(from, caret - from);
                    caret = from;
                } else if (kind < 75 && caret < length) {
                    const int to = layout->nextCursorPosition(caret, QTextLayout::SkipCharacters);
                    written.remove(caret, to - caret);
                } else if (kind < 83) {
                    if (splits) {
                        // Enter at the caret: the block keeping the text before it and the one
                        // taking the text after it, each from the paragraph's layout; Backspace
                        // then joins the second onto the first, laid out from the second's.
                        Written before = written;
                        before.remove(caret, length - caret);
                        Written after = written;
                        after.remove(0, caret);
                        std::shared_ptr<const BlockLayout> joined;
                        for (const Written *part : { &before, &after, &written }) {
                            const MorvaneBlock block = part->block(metadata, type);
                            const BlockLayout &from = part == &written ? *joined : *layout;
                            const auto whole = BlockLayout::build(block, typography, width);
                            // Made as the frame after the key makes it: a few lines at once, and
                            // the rest a line at a time, its first lines shown meanwhile.
                            BlockLayout::Steps steps(
                                from, block, typography, maker.below(shownMost));
                            while (true) {
                                const auto shown = steps.shown();
                                if (shown && shown->lineCount() < whole->lineCount())
                                    ++shownInPart;
                                if (shown) {
                                    if (const auto difference = firstLinesDiffer(*shown, *whole))
                                        QFAIL(qPrintable(QStringLiteral(
                                            "Enter at %1 of %2, at a width of %3, shown in part: "
                                            "%4\n%5")
                                                             .arg(caret)
                                                             .arg(length)
                                                             .arg(width)
                                                             .arg(*difference, part->text)));
                                }
                                if (steps.advance(QDeadlineTimer(0)))
                                    break;
                                // A few lines laid out between looks.
                                for (int more = maker.below(4); more > 0; --more)
                                    steps.advance(QDeadlineTimer(0));
                            }
                            const auto made = steps.layout();
                            if (const auto difference = sameLines(*made, *whole)) {
                                QFAIL(qPrintable(QStringLiteral("Enter at %1 of %2, at a width of "
                                                                "%3: %4\n%5")
                                                     .arg(caret)
                                                     .arg(length)
                                                     .arg(width)
                                                     .arg(*difference, part->text)));
                            }
                            joined = made;
                            if (made->laidOutLines() < made->lineCount())
                                ++partial;
                            ++edits;
                        }
                        layout = joined;
                    }
                    // The caret put elsewhere, by a click or the keys.
                    caret = maker.below(length + 1);
                    continue;
                } else if (kind < 89 && length > 0) {
                    // A selection erased, or typed over.
                    const int from = maker.below(length);
                    const int to = std::min(length, from + 1 + maker.below(120));
                    written.remove(from, to - from);
                    caret = from;
                    if (maker.below(2) == 0) {
                        const QString typed = maker.typed();
                        written.insert(caret, typed, QString());
                        caret += int(typed.size());
                    }
                } else if (kind < 96 && length > 0) {
                    // A stretch made bold, italic or plain.
                    const int from = maker.below(length);
                    const int to = std::min(length, from + 1 + maker.below(60));
                    const QString look = maker.look();
                    for (int i = from; i < to; ++i)
                        written.looks[i] = look;
                } else if (length < longest) {
                    // A paragraph joined on at the start or the end, or pasted in.
                    const Written joined = maker.paragraph(1 + maker.below(20));
                    const int at = maker.below(3) == 0 ? 0 : maker.below(2) == 0 ? length : caret;
                    written.text.insert(at, joined.text);
                    for (int i = 0; i < joined.looks.size(); ++i)
                        written.looks.insert(at + i, joined.looks.at(i));
                    caret = at + int(joined.text.size());
                } else {
                    continue;
                }
                caret = std::clamp(caret, 0, int(written.text.size()));
                const MorvaneBlock block = written.block(metadata, type);
                const auto whole = BlockLayout::build(block, typography, width);
                if (shownMost > 0) {
                    // Made as the frame after a key makes it: where the breaks below the edit
                    // move down to the end, a few lines at once and the rest a line at a time,
                    // its first lines shown meanwhile.
                    // (Its count not drawn from the random edits, which stay those of a
                    // layout made at once.)
                    BlockLayout::Steps steps(*layout, block, typography, edits % shownMost);
                    if (const auto shown = steps.shown();
                        shown && shown->lineCount() < whole->lineCount()) {
                        ++shownInPart;
                        if (const auto difference = firstLinesDiffer(*shown, *whole))
                            QFAIL(qPrintable(QStringLiteral(
                                "after %1 edits, at a width of %2, shown in part: %3\n%4")
                                                 .arg(edits)
                                                 .arg(width)
                                                 .arg(*difference, written.text)));
                    }
                    steps.advance(QDeadlineTimer::Forever);
                    layout = steps.layout();
                } else {
                    layout = BlockLayout::rebuild(*layout, block, typography);
                }
                ++edits;
                if (layout->laidOutLines() < layout->lineCount())
                    ++partial;
                // Drawn on the screen's pixels, and on a screen of ordinary or of twice the pixels.
                std::optional<qreal> drawnAt;
                if (edit % 10 == 9)
                    drawnAt = ratio != 1 ? ratio : edit % 20 == 9 ? 1.0 : 2.0;
                // A long paragraph's clicks and caret motion cost far more than its layouts: its
                // lines, widths and caret places after every edit, the rest every few edits.
                std::optional<QString> difference;
                if (words > 0 && edit % 5 != 4 && !drawnAt)
                    difference = sameLines(*layout, *whole);
                else
                    difference = differenceBetween(*layout, *whole, drawnAt, ratio);
                if (difference) {
                    QFAIL(qPrintable(QStringLiteral("after %1 edits, at a width of %2, aligned %3: "
                                                    "%4\n%5")
                                         .arg(edits)
                                         .arg(width)
                                         .arg(align.isEmpty() ? QStringLiteral("as set") : align)
                                         .arg(*difference, written.text)));
                }
            }
        }
        qInfo("%d edits, %d laid out in part, %d first lines shown before the rest", edits, partial,
            shownInPart);
        // Enter and the joining Backspace in long paragraphs showed their first lines alone.
        if (splits && words > 0)
            QVERIFY2(shownInPart > edits / 4, qPrintable(QString::number(shownInPart)));
        // Many keystrokes took lines from the layout before: the partial path was tried. This prose
        // mixes Latin, bold and italic far more than a novel, and a line ending before a change of
        // either is laid out whole.
        QVERIFY2(partial > edits / 8, qPrintable(QString::number(partial)));
    }

    // Enter anywhere in the first third of a paragraph of a novel longer than four runs of glyphs
    // (Latin names and stress marks among the Russian), and the Backspace joining it again, each
    // with a page of lines to show at once: the lines shown before the rest is laid out and the
    // finished layout are those of the block laid out whole.
    void aPageShownAtOnceAfterEnterOrAJoinIsTheWholeLayouts_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<QString>("aligned");
        QTest::addColumn<double>("width");
        QTest::newRow("as set") << 3 << QString() << 420.0;
        QTest::newRow("right") << 4 << QStringLiteral("\"right\"") << 377.25;
        QTest::newRow("justified") << 6 << QStringLiteral("\"justify\"") << 512.5;
    }
    void aPageShownAtOnceAfterEnterOrAJoinIsTheWholeLayouts()
    {
        QFETCH(int, seed);
        QFETCH(QString, aligned);
        QFETCH(double, width);
        const ManuscriptTypography typography;
        std::mt19937 random { unsigned(seed) };
        ProseMaker maker(random);
        maker.setPlain(true);
        maker.setNames(true);
        const Written written = maker.paragraph(2600);
        QVERIFY(written.text.size() > 4 * 4096);
        QVERIFY(written.text.contains(QChar(0x0301)));
        Json metadata = Json::object();
        if (!aligned.isEmpty())
            metadata[std::string(MorvaneBlockKeys::kTextAlign)] = Json::parse(aligned.toStdString());
        const MorvaneBlock paragraph = written.block(metadata, MorvaneBlockType::paragraph);
        const auto laidOut = BlockLayout::build(paragraph, typography, width);
        int shownInPart = 0;
        for (int round = 0; round < 30; ++round) {
            const int caret = maker.below(int(written.text.size()) / 3);
            Written tail = written;
            tail.remove(0, caret);
            const MorvaneBlock cutOff = tail.block(metadata, MorvaneBlockType::paragraph);
            std::shared_ptr<const BlockLayout> made;
            for (const MorvaneBlock &block : { cutOff, paragraph }) {
                const BlockLayout &from = made ? *made : *laidOut;
                const auto whole = BlockLayout::build(block, typography, width);
                BlockLayout::Steps steps(from, block, typography, 40 + maker.below(30));
                if (const auto shown = steps.shown()) {
                    if (shown->lineCount() < whole->lineCount())
                        ++shownInPart;
                    if (const auto difference = firstLinesDiffer(*shown, *whole))
                        QFAIL(qPrintable(QStringLiteral("Enter at %1, shown: %2")
                                             .arg(caret)
                                             .arg(*difference)));
                }
                while (!steps.advance(QDeadlineTimer(0))) { }
                made = steps.layout();
                if (const auto difference = sameLines(*made, *whole))
                    QFAIL(qPrintable(
                        QStringLiteral("Enter at %1: %2").arg(caret).arg(*difference)));
            }
        }
        QVERIFY2(shownInPart >= 5, qPrintable(QString::number(shownInPart)));
    }

    // A sentence typed letter by letter into a long paragraph of a novel that holds a word in
    // italics and a Latin name, near each of them and away from both, in each alignment: every key
    // lays out the block as it is laid out whole. The keys that lay the block out whole are
    // counted: a line ending before the italic word or the name, whose width hangs on runs reaching
    // over the edit, is the common case here, and nearly every key still keeps lines as in plain
    // prose.
    void aSentenceTypedNearItalicsAndLatinIsTheWholeLayoutAfterEachKey()
    {
        const ManuscriptTypography typography;
        Written written;
        const auto add = [&written](const QString &text, const QString &look) {
            written.insert(int(written.text.size()), text, look);
            return int(written.text.size()) - int(text.size());
        };
        const int wordAt = int(kProse.indexOf(QStringLiteral("беседке")));
        add(kProse + u' ' + kProse.left(wordAt), QString());
        const int italicAt = add(QStringLiteral("беседке"), QStringLiteral("i"));
        add(kProse.mid(wordAt + 7) + QStringLiteral(" По вечерам отец читал вслух "), QString());
        const int latinAt = add(QStringLiteral("Hemingway"), QString());
        add(QStringLiteral(", и никто не перебивал его. ") + kProse, QString());
        const QString sentence
            = QStringLiteral("Дождь стучал по крыше, и сад за окном темнел с каждой минутой. ");
        // Where the author types: a line above the italic word, right after it, before the name,
        // and in the plain prose after both.
        const QList<int> places { int(written.text.lastIndexOf(u' ', italicAt - 60)) + 1,
            italicAt + 9, int(written.text.lastIndexOf(u' ', latinAt - 2)) + 1,
            int(written.text.indexOf(u' ', latinAt + 200)) + 1 };
        int keys = 0;
        int wholeKeys = 0;
        for (const QString &align : { QStringLiteral("\"left\""), QStringLiteral("\"justify\""),
                 QStringLiteral("\"right\"") }) {
            Json metadata = Json::object();
            metadata[std::string(MorvaneBlockKeys::kTextAlign)] = Json::parse(align.toStdString());
            for (const int place : places) {
                Written typed = written;
                auto layout = BlockLayout::build(
                    typed.block(metadata, MorvaneBlockType::paragraph), typography, 420);
                QVERIFY(layout->lineCount() > 15);
                for (int letter = 0; letter < sentence.size(); ++letter) {
                    typed.insert(place + letter, sentence.mid(letter, 1), QString());
                    const MorvaneBlock block = typed.block(metadata, MorvaneBlockType::paragraph);
                    layout = BlockLayout::rebuild(*layout, block, typography);
                    const auto whole = BlockLayout::build(block, typography, 420);
                    ++keys;
                    if (layout->laidOutLines() == layout->lineCount())
                        ++wholeKeys;
                    // Every key's lines, widths and caret places; every few keys' clicks and
                    // caret motion too, which cost more than the layouts.
                    std::optional<QString> difference = sameLines(*layout, *whole);
                    if (!difference && (letter % 8 == 7 || letter + 1 == sentence.size()))
                        difference = differenceBetween(*layout, *whole, std::nullopt);
                    if (difference) {
                        QFAIL(qPrintable(QStringLiteral("%1, at %2, after %3 letters: %4")
                                             .arg(align)
                                             .arg(place)
                                             .arg(letter + 1)
                                             .arg(*difference)));
                    }
                }
            }
        }
        qInfo("%d keys, %d laid the block out whole", keys, wholeKeys);
        // A line kept beside the italic word or the name keeps its width without the block laid
        // out whole, far from both and near them.
        QVERIFY2(wholeKeys < keys / 10, qPrintable(QString::number(wholeKeys)));
    }

    // The bearing a line before a word cut into runs is given, counted from the runs where each of
    // their characters is one glyph, and asked of a layout of those runs alone, is the one Qt
    // gives the line in the paragraph laid out whole: in long paragraphs of Russian prose, runs of
    // 4,096 characters cut wherever the count ends, bold and italic words, Latin names and
    // abbreviations, stress marks, hyphens and non-breaking spaces, at many widths; neither
    // answers for a line the bearing takes past the column, which Qt lays out again.
    void aLinesBearingBeforeARunIsTheWholeLayouts_data()
    {
        QTest::addColumn<int>("seed");
        QTest::newRow("seed 3") << 3;
        QTest::newRow("seed 17") << 17;
        QTest::newRow("seed 40") << 40;
    }
    void aLinesBearingBeforeARunIsTheWholeLayouts()
    {
        QFETCH(int, seed);
        std::mt19937 random { unsigned(seed) };
        ProseMaker maker(random);
        const QFont font = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 400)
                               ->font();
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);
        option.setUseDesignMetrics(true);
        int lines = 0;
        int counted = 0;
        int countedWithBearing = 0;
        int readInRun = 0;
        int readPastRun = 0;
        int laidOut = 0;
        int russianLines = 0;
        int russianCounted = 0;
        for (int paragraph = 0; paragraph < 9; ++paragraph) {
            // Russian words alone, in one type or a word now and then in another; or Latin
            // words and stress marks among them too.
            const bool russian = paragraph % 3 != 2;
            maker.setPlain(true);
            maker.setNames(true);
            const int looksEvery = paragraph % 3 == 0 ? 0 : 4 + maker.below(30);
            Written written;
            QString look;
            const int length = 8500 + maker.below(5000);
            while (written.text.size() < length) {
                // Now and then two words joined by a hyphen, a line's chance to break inside.
                const QString word = (maker.below(10) == 0 ? maker.word() + u'-' : QString())
                    + maker.word() + maker.between();
                if (russian && std::any_of(word.cbegin(), word.cend(), [](QChar c) {
                        return c.script() == QChar::Script_Latin || c.isMark();
                    }))
                    continue;
                if (looksEvery > 0 && maker.below(looksEvery) == 0)
                    look = maker.look();
                written.insert(int(written.text.size()), word, look);
            }
            QList<QTextLayout::FormatRange> formats;
            for (int at = 0; at < written.text.size();) {
                int end = at + 1;
                while (end < written.text.size() && written.looks.at(end) == written.looks.at(at))
                    ++end;
                QTextCharFormat format;
                if (written.looks.at(at).contains(u'b'))
                    format.setFontWeight(QFont::Bold);
                if (written.looks.at(at).contains(u'i'))
                    format.setFontItalic(true);
                if (!written.looks.at(at).isEmpty())
                    formats.append({ at, end - at, format });
                at = end;
            }
            const QString &text = written.text;
            const QList<bool> edges = runEdges(text, formats);
            for (int widths = 0; widths < 8; ++widths) {
                QTextLayout whole(text, font);
                whole.setTextOption(option);
                whole.setFormats(formats);
                whole.beginLayout();
                const double width = 150 + maker.below(500) + maker.below(4) * 0.25;
                for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine())
                    line.setLineWidth(width);
                whole.endLayout();
                const LineEndBearing bearing(text, formats, edges, font, option, width);
                for (int index = 0; index + 1 < whole.lineCount(); ++index) {
                    const QTextLine line = whole.lineAt(index);
                    const int next = whole.lineAt(index + 1).textStart();
                    if (!breakableSpace(text.at(next - 1)))
                        continue;
                    const WeighedWord word = weighedWord(text, edges, next);
                    if (word.run < 0)
                        continue;
                    ++lines;
                    russianLines += russian ? 1 : 0;
                    const double truth = line.naturalTextWidth() - line.horizontalAdvance();
                    const QString where = QStringLiteral("paragraph %1, width %2, line %3")
                                              .arg(paragraph)
                                              .arg(width)
                                              .arg(index);
                    const double advance = line.horizontalAdvance();
                    if (const std::optional<double> fast = bearing.counted(word, advance)) {
                        QVERIFY2(*fast == truth,
                            qPrintable(where
                                + QStringLiteral(": counted %1, whole %2").arg(*fast).arg(truth)));
                        ++counted;
                        russianCounted += russian ? 1 : 0;
                        countedWithBearing += truth != 0 ? 1 : 0;
                        (word.run - 1 - word.runBefore < word.runEnd - word.run ? readInRun
                                                                                : readPastRun)++;
                    }
                    if (const std::optional<double> slow
                        = bearing.laidOut(word, line.textStart(), next, advance)) {
                        QVERIFY2(*slow == truth,
                            qPrintable(where
                                + QStringLiteral(": laid out %1, whole %2").arg(*slow).arg(truth)));
                        ++laidOut;
                    }
                }
            }
        }
        qInfo("%d lines before a run: %d counted (%d with a bearing; the glyph read in the run %d, "
              "past it %d), %d laid out",
            lines, counted, countedWithBearing, readInRun, readPastRun, laidOut);
        // The count answers for almost every line of Russian prose and the layout for most
        // lines; the count reads glyphs in and past the run, some of them with a bearing.
        QVERIFY(russianCounted > russianLines * 9 / 10);
        QVERIFY(laidOut > lines * 9 / 10);
        QVERIFY(countedWithBearing > 0);
        QVERIFY(readInRun > 0 && readPastRun > 0);
    }

    void caretAndHitTestAgree()
    {
        const auto layout = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 420);
        for (int offset : { 0, 1, 17, 80, 150, int(kProse.size()) }) {
            const QRectF caret = layout->caretRect(offset);
            QCOMPARE(caret.height(), layout->lineHeight());
            QCOMPARE(layout->offsetAt(caret.center()), offset);
        }
        QCOMPARE(layout->offsetAt(QPointF(-50, -50)), 0);
        QCOMPARE(layout->offsetAt(QPointF(5000, 5000)), int(kProse.size()));
    }

    void rangeRectsFollowTheLines()
    {
        const auto layout = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 420);
        const int lineEnd = layout->lineStart(0) + layout->lineLength(0);
        const QList<QRectF> rects = layout->rangeRects(lineEnd - 3, lineEnd + 3);
        QCOMPARE(rects.size(), 2);
        QCOMPARE(rects.at(0).top(), 0.0);
        QCOMPARE(rects.at(1).top(), layout->lineHeight());
        QCOMPARE(rects.at(1).left(), 0.0);
        QVERIFY(layout->rangeRects(5, 5).isEmpty());
    }

    void blockTallerThanAPageIsSharedOutByLines()
    {
        QString text;
        for (int i = 0; i < 12; ++i)
            text += kProse + u' ';
        const auto layout = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, text), ManuscriptTypography(), 420);
        const double contentHeight = 500;
        const double pitch = 800;
        const QList<BlockLayout::Fragment> parts = layout->fragments(contentHeight);
        QVERIFY(parts.size() >= 3);
        int next = 0;
        const int perPage = int(contentHeight / layout->lineHeight());
        for (const BlockLayout::Fragment &part : parts) {
            QCOMPARE(part.firstLine, next);
            QVERIFY(part.endLine - part.firstLine <= perPage);
            next = part.endLine;
        }
        QCOMPARE(next, layout->lineCount());
        const int lastLines = parts.last().endLine - parts.last().firstLine;
        QCOMPARE(layout->plannedHeight(contentHeight, pitch),
            (parts.size() - 1) * pitch + lastLines * layout->lineHeight() + 12);
        // A block that fits keeps its own height.
        const auto small = BlockLayout::build(
            blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 420);
        QCOMPARE(small->fragments(contentHeight).size(), 1);
        QCOMPARE(small->plannedHeight(contentHeight, pitch), small->height());
    }
};

MORVANE_TEST(TestBlockLayout)
#include "tst_block_layout.moc"
