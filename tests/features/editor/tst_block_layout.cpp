#include "core/model/morvane_block_keys.h"
#include "editor_fixtures.h"
#include "features/editor/domain/block_layout.h"
#include "features/editor/domain/styled_block_span.h"
#include "support/test_registry.h"

#include <QTest>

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
    return MorvaneBlock(QStringLiteral("b"), type, { MorvaneTextRun(text) },
        MorvaneMetadata(metadata));
}

QString piecesText(const QList<StyledPiece> &pieces)
{
    QStringList parts;
    for (const StyledPiece &piece : pieces)
        parts.append(QStringLiteral("%1-%2").arg(piece.start).arg(piece.end));
    return parts.join(u' ');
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
        QTest::newRow("chapter label")
            << int(MorvaneBlockType::chapterLabel) << "Inter" << 18 * 0.78 << 700 << false
            << 1.55 << 18.0;
        QTest::newRow("heading")
            << int(MorvaneBlockType::heading) << "Literata" << 30.96 << 700 << false << 1.2
            << 26.0;
        QTest::newRow("paragraph")
            << int(MorvaneBlockType::paragraph) << "Literata" << 18.0 << 500 << false << 1.55
            << 12.0;
        QTest::newRow("blockquote")
            << int(MorvaneBlockType::blockquote) << "Literata" << 18.0 << 500 << true << 1.55
            << 12.0;
        QTest::newRow("list item, no bullet of its own")
            << int(MorvaneBlockType::orderedListItem) << "Literata" << 18.0 << 500 << false
            << 1.55 << 12.0;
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
        const MorvaneBlock block = paragraph(QStringLiteral("b"), QStringLiteral("Старый сад|у реки[bold]"));
        const QList<DocumentTextHighlight> highlights {
            DocumentTextHighlight(QStringLiteral("h"), QStringLiteral("b"), 3, 7, QStringLiteral("spelling")),
        };
        QCOMPARE(piecesText(StyledBlockSpan::pieces(block, highlights)), QStringLiteral("0-3 3-7 7-10 10-16"));
        QCOMPARE(piecesText(StyledBlockSpan::pieces(paragraph(QStringLiteral("b"), QStringLiteral("Старый сад")), highlights)),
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
        QTest::newRow("note wins over a highlight colour")
            << "сад[highlight:#FFEE00,note:n1]" << "" << "#3defb960" << "" << "";
        QTest::newRow("edit wins over a note")
            << "сад[edit:e1,note:n1]" << "" << "#338b6fc9" << "" << "";
        QTest::newRow("character highlight under a highlight mark")
            << "сад[highlight:#FFEE00]" << "character" << "#2e58a6e7" << "" << "";
        QTest::newRow("highlight mark") << "сад[highlight:FFEE00]" << "" << "#ffffee00" << "" << "";
        QTest::newRow("colour with #, opaque") << "сад[color:#B3261E]" << "" << "" << "#ffb3261e" << "";
        QTest::newRow("colour without #") << "сад[color:B3261E]" << "" << "" << "#ffb3261e" << "";
        QTest::newRow("eight digits carry alpha") << "сад[color:80B3261E]" << "" << "" << "#80b3261e" << "";
        QTest::newRow("colour word changes nothing") << "сад[color:red]" << "" << "" << "" << "";
        QTest::newRow("spelling over struck text") << "сад[strikethrough]" << "spelling" << "" << ""
                                                   << "underline strike wavy";
        QTest::newRow("underline mark") << "сад[underline]" << "" << "" << "" << "underline";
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
            highlights.append(DocumentTextHighlight(QStringLiteral("h"), QStringLiteral("b"), 0, 3, highlightKind));
        const StyledPiece piece = StyledBlockSpan::pieceFor(paragraph(QStringLiteral("b"), runs), highlights, 0, 3);
        QCOMPARE(piece.background ? piece.background->name(QColor::HexArgb) : QString(), background);
        QCOMPARE(piece.textColour ? piece.textColour->name(QColor::HexArgb) : QString(), textColour);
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
        const QList<MorvaneTextRun> list = runs.isEmpty() ? QList<MorvaneTextRun>() : test::runs(runs);
        QCOMPARE(StyledBlockSpan::marksAtOffset(list, offset).join(u','), marks);
    }

    void heightIsLinesTimesLeadingPlusSpacing()
    {
        const ManuscriptTypography typography;
        const auto wide = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), typography, 620);
        const auto narrow = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), typography, 300);
        QVERIFY(wide->lineCount() >= 3);
        QVERIFY(narrow->lineCount() > wide->lineCount());
        QCOMPARE(wide->height(), wide->lineCount() * 18 * 1.55 + 12);
        // Bold and larger leading make more or taller lines; never fewer.
        const auto airy = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse),
            typography.withLineHeight(2.0), 620);
        QCOMPARE(airy->height(), airy->lineCount() * 36.0 + 12);
        // An empty paragraph keeps one line.
        const auto empty = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, QString()), typography, 620);
        QCOMPARE(empty->lineCount(), 1);
        QCOMPARE(empty->height(), 18 * 1.55 + 12);
    }

    void everyLineFitsTheColumn()
    {
        const auto layout = BlockLayout::build(
            paragraph(QStringLiteral("b"), kProse.left(60) + QStringLiteral("|") + kProse.mid(60, 40) + QStringLiteral("[bold]|") + kProse.mid(100)),
            ManuscriptTypography(), 420);
        int covered = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->textLayout().lineAt(i);
            QVERIFY2(line.naturalTextWidth() <= 420.5, qPrintable(QString::number(line.naturalTextWidth())));
            QCOMPARE(line.textStart(), covered);
            covered += line.textLength();
            // Glyphs sit inside their own line box.
            QVERIFY(line.y() >= i * layout->lineHeight() - 1);
            QVERIFY(line.y() + line.height() <= (i + 1) * layout->lineHeight() + 1);
        }
        QCOMPARE(covered, int(kProse.size()));
    }

    void caretAndHitTestAgree()
    {
        const auto layout = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 420);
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
        const auto layout = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 420);
        const QTextLine first = layout->textLayout().lineAt(0);
        const int lineEnd = first.textStart() + first.textLength();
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
        const auto layout = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, text), ManuscriptTypography(), 420);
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
        const auto small = BlockLayout::build(blockWith(MorvaneBlockType::paragraph, kProse), ManuscriptTypography(), 420);
        QCOMPARE(small->fragments(contentHeight).size(), 1);
        QCOMPARE(small->plannedHeight(contentHeight, pitch), small->height());
    }
};

MORVANE_TEST(TestBlockLayout)
#include "tst_block_layout.moc"
