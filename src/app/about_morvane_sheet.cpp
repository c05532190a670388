/*
 * Builds the about sheet: a brand header with an animated watermark, the notes of the current
 * release, a link strip to the maker's site and a row for checking updates. The constructor lays
 * these out from top to bottom and ends by drawing the update row. From then on that row is a
 * small state machine over a busy flag and an optional last result: check() changes them, and
 * showStatus() redraws the button, icon and text from them. A check starts from the button or, on
 * request, as soon as the sheet is shown, and its answer arrives later through a future that may
 * outlive the sheet.
 */
#include "app/about_morvane_sheet.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_logo.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/updates/domain/release_notes.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace morvane {

namespace {

constexpr double kWatermarkSize = 300;
// The opacity reached at the end of the appearance; paintEvent scales it by the progress, so the
// mark starts fully transparent.
constexpr double kWatermarkOpacity = 0.11;
constexpr int kWatermarkAppearMs = 420;
// Used both for the fixed size of the status label and for the pixmap drawn into it, so the icon
// fits its label exactly.
constexpr int kStatusIcon = 15;
const QColor kHeaderPaper(0xF8, 0xF1, 0xE4);

// The brand header on its warm paper, with the mark as a large pale watermark cut by the header's
// top and right edges; the watermark comes in once, growing slightly as it appears.
class AboutHeader : public QWidget
{
public:
    AboutHeader()
    {
        setObjectName(QStringLiteral("about-header"));
        // The animation is a child of the header and is destroyed with it. It is only prepared
        // here; showEvent starts it.
        m_appear = new QVariantAnimation(this);
        m_appear->setDuration(kWatermarkAppearMs);
        m_appear->setStartValue(0.0);
        m_appear->setEndValue(1.0);
        m_appear->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toDouble();
            update();
        });
    }

    // Runs from 0 before the first showing to 1 when the watermark is at rest.
    double watermarkProgress() const { return m_progress; }

    // Where the watermark stands at rest: 300 px square, 205 px above the top and 50 px past the
    // right edge.
    QRectF watermarkRect() const
    {
        // For a header 500 px wide the left edge is 500 + 50 - 300 = 250 and the right edge 550,
        // while the bottom edge is -205 + 300 = 95. The widget's own bounds clip the rest, so at
        // most a 250 by 95 px corner of the mark is seen. The position follows the current width,
        // so a resize needs no extra work.
        return { width() + 50.0 - kWatermarkSize, -205.0, kWatermarkSize, kWatermarkSize };
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // A widget gets a show event each time it is shown again, so the flag keeps the animation
        // to the first one. Later showings find the progress where the animation left it.
        if (!m_appeared) {
            m_appeared = true;
            m_appear->start();
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), kHeaderPaper);
        // The size goes from 94% to 100% with the progress: 282 px at 0, 291 px at 0.5 and 300 px
        // at 1. The opacity moves along with it, 0, 0.055 and 0.11 at the same points.
        const double scale = 0.94 + 0.06 * m_progress;
        const QRectF rest = watermarkRect();
        QRectF mark(0, 0, rest.width() * scale, rest.height() * scale);
        // Centring on the resting rectangle makes the mark grow evenly in all directions instead
        // of sliding from its top left corner.
        mark.moveCenter(rest.center());
        QColor colour = theme::kAccent;
        colour.setAlphaF(kWatermarkOpacity * m_progress);
        MorvaneLogoPainter::paint(painter, mark, colour, false);
        // The bottom hairline is drawn last, so the watermark can't tint it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme::kBorder);
    }

private:
    QVariantAnimation *m_appear;
    double m_progress = 0.0;
    bool m_appeared = false;
};

// The strip with the maker's site: the whole row opens it.
class DeveloperLink : public QWidget
{
public:
    DeveloperLink()
    {
        setObjectName(QStringLiteral("about-developer-link"));
        // Gives the whole row one spoken name, since the text is otherwise split between two
        // labels.
        setAccessibleName(QStringLiteral("Разработчик ") + kMakerName + QStringLiteral(", ")
                          + kMakerDomain);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        // The selector names this widget, so the background isn't inherited by the labels inside
        // the row.
        setStyleSheet(QStringLiteral("#about-developer-link { background: %1; }")
                          .arg(theme::kPaper.name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(26, 13, 26, 13);
        row->addWidget(theme::styledLabel(QStringLiteral("Разработчик"), theme::interfaceFont(12),
                            theme::kHint, theme::LabelWrap::words));
        row->addSpacing(14);
        row->addStretch(1);
        row->addWidget(theme::styledLabel(kMakerDomain, theme::interfaceFont(12), theme::kLinkText, theme::LabelWrap::words));
        row->addSpacing(5);
        auto *icon = new QLabel;
        icon->setPixmap(morvaneIconPixmap(icons::kExternalLink, theme::kLinkText, 13,
                                          devicePixelRatioF()));
        row->addWidget(icon);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt passes mouse events that a child ignores up to its parent, which is how a click over
        // a label or the icon can count as a click on the row. Other buttons do nothing.
        if (event->button() == Qt::LeftButton)
            QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + kMakerDomain));
    }
};

} // namespace

// Keeps the check function for later calls and builds the sheet from top to bottom. Widgets are
// created without a parent and become owned by the sheet when their layouts are attached to it.
AboutMorvaneSheet::AboutMorvaneSheet(UpdateStatusCheck check, QWidget *parent)
    : QWidget(parent)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("about-morvane-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new AboutHeader;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(26, 24, 26, 22);
    headerColumn->setSpacing(0);
    auto *brand = new QHBoxLayout;
    auto *logo = new MorvaneLogo(30, true);
    logo->setObjectName(QStringLiteral("about-morvane-logo"));
    brand->addWidget(logo);
    brand->addSpacing(12);
    QFont nameFont = theme::interfaceFont(23, QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    brand->addWidget(theme::styledLabel(QStringLiteral("Морвейн"), nameFont, theme::kInk, theme::LabelWrap::words));
    brand->addStretch(1);
    const ReleaseNote &note = ReleaseNotes::current();
    // The two-argument call fills %1 and %2 in one pass, and the second call then fills the
    // remaining %3. The span makes the label treat the text as rich text, which lets the build
    // number be paler than the version.
    auto *chip = new QLabel(QStringLiteral("%1  <span style=\"color:%2\">сборка %3</span>")
                                .arg(note.version, theme::kHint.name())
                                .arg(kAppBuild));
    chip->setObjectName(QStringLiteral("about-version"));
    // The visible text contains markup, so the accessible name is built separately as plain words.
    chip->setAccessibleName(
        QStringLiteral("Версия %1, сборка %2").arg(note.version).arg(kAppBuild));
    chip->setFont(theme::interfaceFont(12, QFont::DemiBold));
    chip->setStyleSheet(QStringLiteral("#about-version { background: %1; border: 1px solid %2;"
                                       " border-radius: 12px; padding: 5px 10px; color: %3; }")
                            .arg(theme::kPaper.name(), theme::kBorder.name(),
                                 theme::kInk.name()));
    brand->addWidget(chip);
    headerColumn->addLayout(brand);
    headerColumn->addSpacing(16);
    headerColumn->addWidget(theme::styledLabel(QStringLiteral("Инструмент для книг и другой длинной прозы."),
                                 theme::interfaceFont(12.5), theme::kInk, theme::LabelWrap::words));
    headerColumn->addSpacing(7);
    QFont epigraphFont = theme::interfaceFont(12.5);
    // Replaces the family alone; the size set on the line above stays.
    epigraphFont.setFamilies({kManuscriptFontFamily});
    epigraphFont.setItalic(true);
    auto *epigraph = theme::styledLabel(QStringLiteral("Черновик — не плохой текст. Это текст, который ещё "
                                         "разрешено менять."),
                          epigraphFont, theme::kSecondaryText, theme::LabelWrap::words);
    epigraph->setObjectName(QStringLiteral("about-epigraph"));
    headerColumn->addWidget(epigraph);
    column->addWidget(header);

    auto *release = new QWidget;
    auto *releaseColumn = new QVBoxLayout(release);
    releaseColumn->setContentsMargins(26, 22, 26, 22);
    releaseColumn->setSpacing(0);
    auto *heading = new QHBoxLayout;
    heading->addWidget(theme::styledLabel(QStringLiteral("В этой версии"),
                            theme::interfaceFont(13, QFont::DemiBold), theme::kInk, theme::LabelWrap::words));
    heading->addStretch(1);
    heading->addWidget(theme::styledLabel(note.date, theme::interfaceFont(12), theme::kHint, theme::LabelWrap::words));
    releaseColumn->addLayout(heading);
    releaseColumn->addSpacing(12);
    auto *highlights = new QWidget;
    highlights->setObjectName(QStringLiteral("about-release-highlights"));
    auto *highlightColumn = new QVBoxLayout(highlights);
    highlightColumn->setContentsMargins(0, 0, 0, 0);
    highlightColumn->setSpacing(8);
    // The marks are a half-transparent accent, so the colour has to carry its alpha into the style
    // sheet below.
    QColor pill = theme::kAccent;
    pill.setAlphaF(0.55);
    for (const QString &highlight : note.highlights) {
        auto *row = new QHBoxLayout;
        auto *mark = new QWidget;
        mark->setFixedSize(2, 12);
        // HexArgb writes the alpha first, here as #8c followed by the colour. The default form of
        // name() would drop it and give solid marks.
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;")
                                .arg(pill.name(QColor::HexArgb)));
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addSpacing(11);
        // The stretch gives the text all the width beside the mark, and the top alignment of the
        // mark keeps it by the first line when the text wraps.
        row->addWidget(theme::styledLabel(highlight, theme::interfaceFont(12), theme::kInk, theme::LabelWrap::words), 1);
        highlightColumn->addLayout(row);
    }
    releaseColumn->addWidget(highlights);
    column->addWidget(release);
    column->addWidget(new DeveloperLink);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(26, 16, 26, 18);
    // The status takes the free width whether it shows or not, so the two buttons keep their own
    // sizes before a check as after it.
    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(7);
    m_statusIcon = new QLabel;
    m_statusIcon->setObjectName(QStringLiteral("about-update-status-icon"));
    m_statusIcon->setFixedSize(kStatusIcon, kStatusIcon);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("about-update-status"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(theme::interfaceFont(11.5));
    m_statusLabel->setWordWrap(true);
    statusRow->addWidget(m_statusLabel, 1);
    actions->addWidget(status, 1);
    actions->addSpacing(12);
    auto *close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("about-close"));
    theme::applyButtonLook(*close, theme::ButtonLook::sheetSecondary);
    // Closing goes through the sheet helper rather than hiding the widget directly, so the host of
    // the sheet handles it.
    connect(close, &QPushButton::clicked, this, [this] { closeMorvaneSheet(this); });
    actions->addWidget(close);
    actions->addSpacing(10);
    // Created without text, because showStatus() sets the caption for the current state.
    m_checkButton = new QPushButton;
    m_checkButton->setObjectName(QStringLiteral("about-check-updates"));
    theme::applyButtonLook(*m_checkButton, theme::ButtonLook::sheetPrimary);
    connect(m_checkButton, &QPushButton::clicked, this, &AboutMorvaneSheet::check);
    actions->addWidget(m_checkButton);
    column->addLayout(actions);
    // Must come after the icon, the label and the check button exist, since showStatus() uses all
    // three. With no result yet, it leaves the status hidden and the button ready.
    showStatus();
}

// Starts one update check and shows its progress. A call during a running check, or with no check
// function given, returns without changing anything.
void AboutMorvaneSheet::check()
{
    if (m_checking || !m_check)
        return;
    m_checking = true;
    // Drops the previous answer, so an old result can't remain next to a new check.
    m_status.reset();
    showStatus();
    // The sheet can be closed and destroyed before the answer comes. The guarded pointer turns
    // null in that case, and it has to be tested before any member is touched through this.
    QPointer<AboutMorvaneSheet> self(this);
    deliveredTo(this, m_check()).andThen([this, self](QFuture<AppUpdateStatus> done) {
        if (!self)
            return;
        m_checking = false;
        try {
            // A cancelled future can finish without a result, and asking it for one isn't allowed,
            // so the count is tested first. An exception thrown by result() is caught below, and
            // both cases end as unavailable.
            m_status = done.resultCount() > 0 ? done.result() : AppUpdateStatus::unavailable;
        } catch (...) {
            m_status = AppUpdateStatus::unavailable;
        }
        showStatus();
    });
}

// Redraws the whole update row from m_checking and m_status, so it can be called after any change
// to them. A running check takes precedence over a stored result, and with neither the message
// stays empty, which hides both the icon and the text.
void AboutMorvaneSheet::showStatus()
{
    m_checkButton->setText(m_checking ? QStringLiteral("Проверка")
                                      : QStringLiteral("Проверить обновления"));
    m_checkButton->setEnabled(!m_checking);
    QString message;
    QString glyph;
    QColor colour = theme::kAccent;
    if (m_checking) {
        message = QStringLiteral("Ищем новую версию");
        glyph = icons::kRefresh;
    } else if (m_status) {
        switch (*m_status) {
        case AppUpdateStatus::upToDate:
            message = QStringLiteral("Установлена последняя версия.");
            glyph = icons::kCheckCircle;
            break;
        case AppUpdateStatus::updateAvailable:
            message = QStringLiteral("Доступна новая версия.");
            glyph = icons::kDownloadCircle;
            break;
        case AppUpdateStatus::unavailable:
            message = QStringLiteral("Не удалось проверить обновления.");
            glyph = icons::kAlertCircle;
            // A failed check is shown in the quieter text colour; the other states keep the
            // accent.
            colour = theme::kSecondaryText;
            break;
        }
    }
    // Rendered for the label's device pixel ratio, so the icon stays sharp on high-density
    // screens.
    m_statusIcon->setPixmap(
        morvaneIconPixmap(glyph, colour, kStatusIcon, m_statusIcon->devicePixelRatioF()));
    m_statusIcon->setVisible(!message.isEmpty());
    m_statusLabel->setText(message);
    m_statusLabel->setAccessibleName(message);
    m_statusLabel->setVisible(!message.isEmpty());
    theme::setTextColour(*m_statusLabel, colour);
}

// Shows the sheet and returns a future tied to its closing. With checkAtOnce set, an update check
// begins without waiting for the button.
QFuture<void> showAboutMorvaneSheet(QWidget *context, UpdateStatusCheck check, bool checkAtOnce)
{
    // The builder below writes to this local through a reference, so it has to run before this
    // function returns. If it hasn't run by the time showMorvaneSheet returns, the pointer is
    // still null and the immediate check is skipped.
    AboutMorvaneSheet *sheet = nullptr;
    QFuture<QVariant> closed = showMorvaneSheet(
        context,
        [&sheet, check] {
            sheet = new AboutMorvaneSheet(check);
            return sheet;
        },
        560);
    if (sheet && checkAtOnce)
        sheet->check();
    // Drops the sheet's result value, so callers learn when it closed but get no value from it.
    return QFuture<void>(closed);
}

} // namespace morvane
