/*
 * Lets the author edit a project's title, author, cover, typography, page and view on four tabs,
 * working on copies until the sheet is saved. Controls write through setPageSetup or
 * setAppearance, which store the new value and emit edited; the controls listen to that signal and
 * read the stored value back, so tabs stay in step without knowing each other. The cover runs
 * apart from this: picked bytes are encoded in the background and kept as a pending change.
 * showProjectSettings wraps the form in a modal sheet, and on saving takes result() and delivers
 * it once the sheet closes.
 */
#include "features/project/presentation/project_settings_sheet.h"

#include "core/base/delivered_to.h"
#include "core/model/page_format.h"
#include "core/ui/morvane_file_dialog.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/project/domain/error_text.h"
#include "features/project/domain/page_measure_text.h"
#include "features/project/domain/project_cover_exception.h"
#include "features/project/infrastructure/project_cover_codec.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace morvane {

namespace {

constexpr int kCoverPlaceholderIcon = 24;
constexpr int kSwatchSize = 12;

// A preset counts as selected when its whole typography equals the current one, so one differing
// measure is enough to deselect it.
struct Preset
{
    QString caption;
    ManuscriptTypography typography;
};

// The position in this list is the value of the preset's button: buildTypography makes options
// from the indexes and looks the chosen one up here again.
const QList<Preset> &presets()
{
    static const QList<Preset> list{
        {QStringLiteral("Книга"), ManuscriptTypography(11, 1.35, 0, 0)},
        {QStringLiteral("Рукопись"), ManuscriptTypography(12, 1.5, 12, 0)},
        {QStringLiteral("Комфорт"), ManuscriptTypography(13.5, 1.55, 9, 0)},
        {QStringLiteral("Доступность"), ManuscriptTypography(15, 1.75, 15, 0.03)},
    };
    return list;
}

// Whole numbers lose their decimals and others keep one: 12.0 gives "12", 13.5 gives "13.5". The
// tolerance absorbs the rounding noise of a value computed as minimum plus position times step,
// which may not be exactly whole.
QString compactNumber(double value)
{
    return std::abs(value - std::round(value)) < 1e-9 ? QString::number(qRound(value))
                                                       : QString::number(value, 'f', 1);
}

// The label is created without a parent; the layout it is added to gives it one, and with it an
// owner.
QLabel *caption(const QString &text, const QColor &colour = theme::kSecondaryText,
                double size = 12)
{
    auto *label = new QLabel(text);
    label->setFont(theme::interfaceFont(size, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    label->setWordWrap(true);
    return label;
}

// The transparent border in the normal state holds the pixel that the checked state colours, so
// selecting an option does not shift its caption.
QString optionStyle()
{
    return QStringLiteral(
               "QPushButton { border: 1px solid transparent; border-radius: 5px; padding: 5px 10px;"
               " color: %1; font-weight: 500; background: transparent; }"
               " QPushButton:hover { background: #F3F3F0; }"
               " QPushButton:checked { background: %2; border-color: %3; color: #245FC7;"
               " font-weight: 700; }")
        .arg(theme::kSecondaryText.name(), theme::kPaper.name(), theme::kAccent.name());
}

// A round swatch of a tone, outlined so that it shows on the chip's own fill; the dark tone gets a
// translucent white outline, which reads on it.
QIcon swatch(const QColor &colour, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels and painted in logical ones: at a ratio of 2 it has 24
    // by 24 pixels, while the drawing below still works on 12 by 12.
    QPixmap pixmap(QSize(kSwatchSize, kSwatchSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    // The dark workspace tone (0x34, 0x32, 0x38) has a lightness of 53 and gets the white outline;
    // the neutral one, at about 241, gets the border colour.
    painter.setPen(QPen(colour.lightness() < 96 ? QColor(255, 255, 255, 110) : theme::kBorder, 1));
    // A pen one unit wide reaches half a unit to each side of its path, so the inset of 0.5 keeps
    // the outline from being cut at the pixmap's edge.
    painter.drawEllipse(QRectF(0.5, 0.5, kSwatchSize - 1, kSwatchSize - 1));
    return QIcon(pixmap);
}

// One choice of an optionStrip. The default swatch is an invalid colour, which means a button
// without an icon.
template<typename Value>
struct Option
{
    Value value;
    QString caption;
    QColor swatch = QColor();
};

// A row of options of which one is selected; `refresh` keeps the selection following the value.
template<typename Value>
QWidget *optionStrip(QObject *owner, const QString &key, const QList<Option<Value>> &options,
                     std::function<Value()> current, std::function<void(Value)> choose,
                     std::function<void(std::function<void()>)> onEdited)
{
    auto *strip = new QWidget;
    strip->setObjectName(key);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QList<std::pair<QPushButton *, Value>> buttons;
    for (const auto &[value, text, colour] : options) {
        auto *button = new QPushButton(text);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(optionStyle());
        // The style's padding and borders take 22 of these pixels (twice 10 and twice 1). A swatch
        // raises the sum to 26 + 12 + 6 = 44.
        int extra = 26;
        if (colour.isValid()) {
            button->setIcon(swatch(colour, button->devicePixelRatioF()));
            button->setIconSize(QSize(kSwatchSize, kSwatchSize));
            extra += kSwatchSize + 6;
        }
        // Room for the bold caption of the selected state, so that selecting never clips it.
        const QFont bold = theme::interfaceFont(13, QFont::Bold);
        button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(text) + extra);
        // The value is copied into the handler, because the option list may be gone by the time
        // the button is clicked.
        QObject::connect(button, &QPushButton::clicked, owner, [choose, value] { choose(value); });
        row->addWidget(button);
        buttons.append({button, value});
    }
    row->addStretch(1);
    // The buttons are not in an exclusive group; this loop is what keeps one selected. A click on
    // the selected button first unchecks it, and the refresh that follows checks it again.
    // setChecked does not emit clicked, so refreshing does not call choose.
    const auto refresh = [buttons, current] {
        for (const auto &[button, value] : buttons)
            button->setChecked(value == current());
    };
    // The first call sets the initial selection; registering the same function lets later edits,
    // from this strip or elsewhere, update it.
    refresh();
    onEdited(refresh);
    return strip;
}

} // namespace

// Runs the dialog modally and answers with a future that is already finished. The answer has three
// forms: no value when the author cancels, an empty array when the file cannot be opened, and
// otherwise the file's bytes. pickCover ignores only the first; an empty array goes to the encoder
// like other bytes.
QFuture<std::optional<QByteArray>> pickProjectCoverFile(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Обложка книги"));
    dialog.setObjectName(QStringLiteral("cover-open-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Изображение (*.png *.jpg *.jpeg *.webp *.gif)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    prepareMorvaneFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    const QString path = dialog.selectedFiles().constFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QtFuture::makeReadyFuture(std::optional<QByteArray>(QByteArray()));
    return QtFuture::makeReadyFuture(std::optional<QByteArray>(file.readAll()));
}

// The order matters: the copied settings and the two text fields must exist before the build
// methods run, since those read the settings and place the fields. The tabs come next, then the
// pages, then the selection of the first tab, and last the signal that fills the remaining
// controls.
ProjectSettingsSheet::ProjectSettingsSheet(ProjectSettingsInputs inputs,
                                           ProjectCoverPicker picker, QWidget *parent)
    : QWidget(parent)
    , m_picker(std::move(picker))
    , m_pageSetup(inputs.pageSetup)
    , m_appearance(inputs.appearance)
    , m_coverPreview(inputs.coverThumbnail)
{
    setObjectName(QStringLiteral("project-settings-sheet"));
    // With no picker supplied, the system dialog is used, parented to this sheet.
    if (!m_picker)
        m_picker = [this] { return pickProjectCoverFile(this); };
    m_title = new QLineEdit(inputs.title);
    m_title->setObjectName(QStringLiteral("settings-title-field"));
    m_author = new QLineEdit(inputs.author);
    m_author->setObjectName(QStringLiteral("settings-author-field"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("project-settings-tabs"));
    tabs->setStyleSheet(QStringLiteral("#project-settings-tabs { background: #F0F0EC;"
                                       " border-radius: 9px; }"));
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(2, 2, 2, 2);
    tabRow->setSpacing(0);
    const QList<std::pair<ProjectSettingsTab, QString>> tabCaptions{
        {ProjectSettingsTab::general, QStringLiteral("Основное")},
        {ProjectSettingsTab::typography, QStringLiteral("Текст")},
        {ProjectSettingsTab::page, QStringLiteral("Страница")},
        {ProjectSettingsTab::appearance, QStringLiteral("Вид")},
    };
    // Indexed by the numeric value of the tab, like m_pages and m_tabButtons. The enum, this list,
    // the captions and the pages therefore have to keep one order; a new tab needs an entry in
    // each of them.
    const QStringList names{QStringLiteral("general"), QStringLiteral("typography"),
                            QStringLiteral("page"), QStringLiteral("appearance")};
    for (const auto &[tab, text] : tabCaptions) {
        auto *button = new QPushButton(text);
        button->setObjectName(QStringLiteral("project-settings-tab-") + names[int(tab)]);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: none; border-radius: 7px; padding: 7px 15px; font-weight: 600;"
            " color: #6B6B6B; background: transparent; } QPushButton:hover { color: #292824; }"
            " QPushButton:checked { background: #FFFEFB; color: #292824; }"));
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        tabRow->addWidget(button);
        m_tabButtons.append(button);
    }
    tabRow->addStretch(1);
    column->addWidget(tabs);
    column->addSpacing(22);

    // Only the selected tab is in the layout, so the sheet is as tall as that tab's content and
    // not as the tallest of the four.
    m_pages = {buildGeneral(), buildTypography(), buildPage(), buildAppearance()};
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setObjectName(QStringLiteral("project-settings-") + names[i]);
        column->addWidget(m_pages[i]);
    }
    selectTab(ProjectSettingsTab::general);
    // Some controls take their first value from this signal and not while being built: the format
    // and unit pickers, the page warning, the canvas description and the check boxes. It has to
    // come after all pages have connected to it.
    emit edited();
}

// Pages are shown and hidden rather than rebuilt, so text typed on one tab survives a visit to
// another. Setting the checked state of all buttons also repairs a click on the current tab, which
// would otherwise leave its button unchecked.
void ProjectSettingsSheet::selectTab(ProjectSettingsTab tab)
{
    m_tab = tab;
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == int(tab));
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setChecked(i == int(tab));
}

// No value means the sheet cannot be saved yet: the title is blank after trimming, or the margins
// leave no room for text. An empty author is accepted. The result carries the pending cover change
// and not the preview shown on the sheet.
std::optional<ProjectSettings> ProjectSettingsSheet::result() const
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty() || !pageLeavesRoomForText(m_pageSetup))
        return std::nullopt;
    return ProjectSettings{title, m_author->text().trimmed(), m_pageSetup, m_appearance,
                           m_coverChange};
}

// The value is stored before the signal goes out, because the listeners read m_pageSetup and are
// not handed the new setup.
void ProjectSettingsSheet::setPageSetup(const PageSetup &setup)
{
    m_pageSetup = setup;
    emit edited();
}

// Emits even when the value is equal to the old one, and the option strips depend on that:
// clicking the selected option unchecks its button, and only the refresh triggered here checks it
// again. An early return for equal values would leave the strip with nothing selected.
void ProjectSettingsSheet::setAppearance(const DocumentAppearance &appearance)
{
    m_appearance = appearance;
    emit edited();
}

// Places the title and author fields made by the constructor and builds the cover area. The cover
// widgets are kept as members because showCover, pickCover and removeCover change them later.
QWidget *ProjectSettingsSheet::buildGeneral()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new MorvaneSheetField(QStringLiteral("Название"), m_title));
    column->addWidget(new MorvaneSheetField(QStringLiteral("Автор"), m_author));
    column->addSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(caption(QStringLiteral("Обложка книги"), theme::kInk), 0);
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("settings-cover-divider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kBorder.name()));
    heading->addWidget(divider, 1, Qt::AlignVCenter);
    column->addLayout(heading);
    // The column already puts 16 between its items, so this adds 14 - 16 = -2 to bring the gap
    // under the heading down to 14.
    column->addSpacing(14 - column->spacing());

    auto *coverRow = new QHBoxLayout;
    coverRow->setSpacing(16);
    m_coverBox = new QLabel;
    m_coverBox->setObjectName(QStringLiteral("project-cover-preview"));
    m_coverBox->setAccessibleName(QStringLiteral("Текущая обложка книги"));
    // The 2:3 box. showCover repeats 88 and 132 when it crops the picture, so the numbers have to
    // change together.
    m_coverBox->setFixedSize(88, 132);
    m_coverBox->setAlignment(Qt::AlignCenter);
    m_coverBox->setStyleSheet(QStringLiteral("#project-cover-preview { border: 1px solid %1;"
                                             " border-radius: 9px; background: %2; color: %3; }")
                                  .arg(theme::kBorder.name(), theme::kPanelSurface.name(),
                                       theme::kHint.name()));
    coverRow->addWidget(m_coverBox, 0, Qt::AlignTop);
    auto *side = new QVBoxLayout;
    side->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    m_coverPick = new QPushButton;
    m_coverPick->setObjectName(QStringLiteral("project-cover-pick"));
    theme::applyButtonLook(*m_coverPick, theme::ButtonLook::outlined);
    m_coverPick->setIcon(morvaneIconPixmap(icons::kImage, theme::kLinkText, 14,
                                           m_coverPick->devicePixelRatioF()));
    m_coverPick->setIconSize(QSize(14, 14));
    connect(m_coverPick, &QPushButton::clicked, this, &ProjectSettingsSheet::pickCover);
    m_coverRemove = new QPushButton(QStringLiteral("Удалить"));
    m_coverRemove->setObjectName(QStringLiteral("project-cover-remove"));
    theme::applyButtonLook(*m_coverRemove, theme::ButtonLook::text);
    connect(m_coverRemove, &QPushButton::clicked, this, &ProjectSettingsSheet::removeCover);
    buttons->addWidget(m_coverPick);
    buttons->addWidget(m_coverRemove);
    buttons->addStretch(1);
    side->addLayout(buttons);
    auto *hint = new QLabel(QStringLiteral("Вертикальное изображение 2:3. Оно хранится внутри "
                                           "проекта и показывается в «Недавних»."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kSecondaryText.name()));
    side->addWidget(hint);
    m_coverError = new QLabel;
    m_coverError->setObjectName(QStringLiteral("project-cover-error"));
    // The error message is shown as written, so that characters in it are not read as markup.
    m_coverError->setTextFormat(Qt::PlainText);
    m_coverError->setWordWrap(true);
    m_coverError->setFont(theme::interfaceFont(11));
    m_coverError->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kDanger.name()));
    m_coverError->hide();
    side->addWidget(m_coverError);
    side->addStretch(1);
    coverRow->addLayout(side, 1);
    column->addLayout(coverRow);
    // Needs the box and both buttons to exist; it also gives the pick button its caption, which
    // was left empty above.
    showCover();
    return page;
}

// Brings the cover widgets in line with m_coverPreview and m_coverBusy, and is called after each
// change to them. Bytes that do not decode show the placeholder, as no preview does, but the
// buttons go by the presence of bytes: such a cover can still be replaced or removed.
void ProjectSettingsSheet::showCover()
{
    QImage image;
    if (m_coverPreview)
        image = QImage::fromData(*m_coverPreview);
    if (image.isNull()) {
        // No picture yet: a quiet picture glyph in the middle of the box.
        m_coverBox->setPixmap(morvaneIconPixmap(icons::kImage, theme::kHint, kCoverPlaceholderIcon,
                                                m_coverBox->devicePixelRatioF()));
    } else {
        // Scales the picture until it covers the box, then cuts out the middle. A 600 by 600 image
        // becomes 132 by 132, and the copy starts at x = (132 - 88) / 2 = 22 and y = 0. A 2:3
        // image fits exactly and loses nothing.
        const QImage scaled = image.scaled(m_coverBox->size(), Qt::KeepAspectRatioByExpanding,
                                           Qt::SmoothTransformation);
        m_coverBox->setPixmap(QPixmap::fromImage(
            scaled.copy((scaled.width() - 88) / 2, (scaled.height() - 132) / 2, 88, 132)));
    }
    const bool hasPreview = m_coverPreview.has_value();
    m_coverPick->setText(hasPreview ? QStringLiteral("Заменить") : QStringLiteral("Выбрать"));
    // Disabled while a cover is being encoded, so that a second pick cannot start beside the
    // first.
    m_coverPick->setEnabled(!m_coverBusy);
    m_coverRemove->setVisible(hasPreview);
}

// Works in two asynchronous steps, picking and then encoding, with both answers delivered on this
// object. The guarded pointer is tested at the start of each step, because the sheet can be closed
// while either one is pending, and members must not be touched after that.
void ProjectSettingsSheet::pickCover()
{
    if (m_coverBusy)
        return;
    QPointer<ProjectSettingsSheet> self(this);
    deliveredTo(this, m_picker()).andThen([this, self](std::optional<QByteArray> bytes) {
        // No bytes means the author cancelled: the preview, the pending change and an earlier
        // error stay as they were.
        if (!self || !bytes)
            return;
        m_coverBusy = true;
        m_coverError->hide();
        showCover();
        // The continuation takes the future itself and not the cover, so it runs after a failed
        // encoding too. The failure is thrown by result() inside the try block, after the busy
        // flag has been cleared, so the button works again in either case.
        deliveredTo(this, encodeProjectCover(*bytes))
            .andThen([this, self](QFuture<EncodedProjectCover> done) {
                if (!self)
                    return;
                m_coverBusy = false;
                try {
                    const EncodedProjectCover cover = done.result();
                    // The sheet keeps just the thumbnail for its preview, while the change carries
                    // the full cover as well. When encoding fails, neither line runs, and the
                    // earlier preview and change remain.
                    m_coverPreview = cover.thumbnailPng;
                    m_coverChange = ProjectCoverChange::replace(cover.coverPng, cover.thumbnailPng);
                } catch (const ProjectCoverException &error) {
                    m_coverError->setText(error.message());
                    m_coverError->show();
                }
                showCover();
            });
    });
}

// The last action wins: a picture picked earlier in this sheet is dropped and the pending change
// becomes a removal. Nothing is removed from the project here; the change leaves the sheet with
// result().
void ProjectSettingsSheet::removeCover()
{
    m_coverPreview.reset();
    m_coverChange = ProjectCoverChange::remove();
    m_coverError->hide();
    showCover();
}

// Presets, sliders and preview are views of one typography in m_appearance. Choosing a preset
// moves the sliders, moving a slider updates the preset selection, and both redraw the preview,
// each time by way of edited.
QWidget *ProjectSettingsSheet::buildTypography()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Subscribes a refresh function to later edits. Those functions hold plain pointers to widgets
    // of this page, which lives inside the sheet, and the sheet is the sender.
    const auto onEdited = [this](std::function<void()> refresh) {
        connect(this, &ProjectSettingsSheet::edited, this, refresh);
    };
    const auto withTypography = [this](const ManuscriptTypography &typography) {
        setAppearance(m_appearance.withTypography(typography));
    };
    QList<Option<int>> presetOptions;
    for (int i = 0; i < presets().size(); ++i)
        presetOptions.append({i, presets()[i].caption});
    column->addWidget(caption(QStringLiteral("Готовый режим")));
    column->addWidget(optionStrip<int>(
        this, QStringLiteral("settings-typography-preset"), presetOptions,
        [this] {
            // Answers the index of the preset equal to the current typography. When none matches,
            // -1 equals no button's value, so the whole strip is shown unselected.
            for (int i = 0; i < presets().size(); ++i) {
                if (presets()[i].typography == m_appearance.typography())
                    return i;
            }
            return -1;
        },
        [withTypography](int index) { withTypography(presets()[index].typography); }, onEdited));
    column->addSpacing(10);

    // Describes one slider. QSlider knows only whole positions, so the range is split into
    // divisions: letter spacing from -0.02 to 0.12 in 7 divisions has a step of 0.02 and 8
    // positions. get and set tie the slider to one measure and leave the others unchanged.
    struct Slider
    {
        QString label, key;
        double minimum, maximum;
        int divisions;
        std::function<double(const ManuscriptTypography &)> get;
        std::function<ManuscriptTypography(const ManuscriptTypography &, double)> set;
        std::function<QString(double)> badge;
    };
    const QList<Slider> sliders{
        {QStringLiteral("Размер шрифта"), QStringLiteral("settings-font-size"), 9, 24, 15,
         &ManuscriptTypography::fontSizePt, &ManuscriptTypography::withFontSizePt,
         [](double v) { return compactNumber(v) + QStringLiteral(" пт"); }},
        {QStringLiteral("Межстрочный интервал"), QStringLiteral("settings-line-height"), 1, 2, 10,
         &ManuscriptTypography::lineHeight, &ManuscriptTypography::withLineHeight,
         [](double v) { return QString::number(v, 'f', 2) + QStringLiteral("×"); }},
        {QStringLiteral("Интервал после абзаца"), QStringLiteral("settings-paragraph-spacing"), 0,
         36, 18, &ManuscriptTypography::paragraphSpacingPt,
         &ManuscriptTypography::withParagraphSpacingPt,
         [](double v) { return compactNumber(v) + QStringLiteral(" пт"); }},
        {QStringLiteral("Межбуквенный интервал"), QStringLiteral("settings-letter-spacing"), -0.02,
         0.12, 7, &ManuscriptTypography::letterSpacingEm,
         &ManuscriptTypography::withLetterSpacingEm,
         [](double v) { return QString::number(v, 'f', 2) + QStringLiteral(" em"); }},
    };
    for (const Slider &spec : sliders) {
        auto *row = new QHBoxLayout;
        row->addWidget(caption(spec.label));
        row->addStretch(1);
        auto *badge = new QLabel;
        badge->setMinimumWidth(58);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2;"
                                            " border-radius: 6px; padding: 4px 8px;")
                                 .arg(theme::kPaper.name(), theme::kBorder.name()));
        row->addWidget(badge);
        column->addLayout(row);
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(spec.key);
        slider->setRange(0, spec.divisions);
        const double step = (spec.maximum - spec.minimum) / spec.divisions;
        // Turns a position back into a measure: for the font size, position 5 gives 9 + 5 * 1 =
        // 14. The description is captured by copy, since the list it comes from ends with this
        // method.
        connect(slider, &QSlider::valueChanged, this, [this, spec, step](int position) {
            const double value = spec.minimum + position * step;
            // A position that gives the value already stored causes no edit, and so no round of
            // refreshes.
            if (std::abs(value - spec.get(m_appearance.typography())) > 1e-9)
                setAppearance(m_appearance.withTypography(
                    spec.set(m_appearance.typography(), value)));
        });
        // The stored value can lie between two positions. A font size of 13.5 gives (13.5 - 9) / 1
        // = 4.5, rounded to position 5, which stands for 14. Without the blocker, setValue would
        // report that position and overwrite 13.5 with 14. The badge shows the stored value, not
        // the one the handle stands for.
        const auto refresh = [this, spec, step, slider, badge] {
            const double value = spec.get(m_appearance.typography());
            const QSignalBlocker blocker(slider);
            slider->setValue(qRound((value - spec.minimum) / step));
            badge->setText(spec.badge(value));
        };
        refresh();
        onEdited(refresh);
        column->addWidget(slider);
        column->addSpacing(4);
    }

    auto *preview = new QLabel;
    preview->setObjectName(QStringLiteral("settings-typography-preview"));
    preview->setAccessibleName(QStringLiteral("Предпросмотр оформления текста"));
    preview->setWordWrap(true);
    preview->setTextFormat(Qt::RichText);
    // Redraws the sample from the whole appearance, so a page tone chosen on another tab reaches
    // it as well.
    const auto refreshPreview = [this, preview] {
        const ManuscriptTypography &t = m_appearance.typography();
        const double pixels = theme::pointsToPixels(t.fontSizePt());
        // The cream background is the same colour as the swatch of the cream page in
        // buildAppearance; a change to one calls for the other.
        preview->setStyleSheet(
            QStringLiteral("#settings-typography-preview { padding: 18px; border-radius: 9px;"
                           " border: 1px solid %1; background: %2; }")
                .arg(theme::kBorder.name(), m_appearance.pageTone() == PageTone::cream
                                                ? QStringLiteral("#F8F1E4")
                                                : theme::kPaper.name()));
        // The placeholders are filled one arg() call at a time, lowest number first, so the calls
        // below must follow the order of %1 to %6. The text comes last, which keeps a percent sign
        // in it from being taken for a placeholder.
        const QString paragraph = QStringLiteral(
            "<p style=\"margin:0 0 %1px 0; font-family:'%2'; font-weight:500; color:#292824;"
            " font-size:%3px; line-height:%4%; letter-spacing:%5px;\">%6</p>");
        // Converts to the units used in the markup: a line height of 1.35 becomes 135%, and letter
        // spacing, stored in em, is multiplied by the font size, so 0.03 em at 20 pixels is 0.6
        // pixels. The last paragraph is given no space after it.
        const auto render = [&](const QString &text, double after) {
            return paragraph.arg(after)
                .arg(kManuscriptFontFamily)
                .arg(pixels)
                .arg(qRound(t.lineHeight() * 100))
                .arg(t.letterSpacingEm() * pixels)
                .arg(text);
        };
        preview->setText(
            render(QStringLiteral("Слова складываются в ритм, когда строкам хватает воздуха."),
                   theme::pointsToPixels(t.paragraphSpacingPt()))
            + render(QStringLiteral("Настройте страницу так, чтобы долго писать и читать без "
                                    "усталости."),
                     0));
    };
    refreshPreview();
    onEdited(refreshPreview);
    column->addSpacing(10);
    column->addWidget(preview);
    column->addStretch(1);
    return page;
}

// Edits m_pageSetup through two pickers and six measure fields. The getters and setters work in
// millimetres throughout; the chosen unit matters only where a field's text is written or parsed.
QWidget *ProjectSettingsSheet::buildPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto *format = new QComboBox;
    format->setObjectName(QStringLiteral("settings-format-picker"));
    // Items are added in enum order, so the position of an item is also its format; the refresh
    // below relies on this when it sets the index.
    for (int i = 0; i < kPageFormatCount; ++i)
        format->addItem(pageFormatLabel(PageFormat(i)), i);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so the refresh
    // below does not come back here. Choosing the custom format changes nothing in the setup: the
    // picker returns to the format in force.
    connect(format, &QComboBox::activated, this, [this, format](int index) {
        const auto chosen = PageFormat(format->itemData(index).toInt());
        if (chosen != PageFormat::custom)
            setPageSetup(m_pageSetup.withFormat(chosen));
        else
            format->setCurrentIndex(int(m_pageSetup.format()));
    });
    auto *units = new QComboBox;
    units->setObjectName(QStringLiteral("settings-units-picker"));
    // The position is cast straight to PageUnits below, so these names have to stay in the order
    // of that enum.
    for (const QString &name : {QStringLiteral("Миллиметры"), QStringLiteral("Сантиметры"),
                                QStringLiteral("Дюймы"), QStringLiteral("Пункты")})
        units->addItem(name);
    connect(units, &QComboBox::activated, this,
            [this](int index) { setPageSetup(m_pageSetup.withUnits(PageUnits(index))); });
    connect(this, &ProjectSettingsSheet::edited, this, [this, format, units] {
        format->setCurrentIndex(int(m_pageSetup.format()));
        units->setCurrentIndex(int(m_pageSetup.units()));
    });
    column->addWidget(caption(QStringLiteral("Формат")));
    column->addWidget(format);
    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Единицы")));
    column->addWidget(units);

    using Getter = double (PageSetup::*)() const;
    using Setter = PageSetup (PageSetup::*)(double) const;
    // Adds a titled row of number fields, each tied to the setup by a pair of member functions. A
    // setter returns a changed copy, which goes through setPageSetup so that the other controls
    // and the warning follow.
    const auto measureRow = [this, column](const QString &title,
                                           const QList<std::tuple<QString, Getter, Setter>> &fields) {
        column->addSpacing(8);
        column->addWidget(caption(title));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (const auto &[name, get, set] : fields) {
            auto *cell = new QVBoxLayout;
            cell->setSpacing(4);
            cell->addWidget(caption(name, theme::kHint, 10.5));
            auto *edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("measure-") + name);
            const auto show = [this, edit, get] {
                edit->setText(formatPageMeasure((m_pageSetup.*get)(), m_pageSetup.units()));
            };
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, get, set, show] {
                // Text that does not parse is replaced by the stored measure. A number equal to
                // the stored one makes no edit, which matters because this signal also comes when
                // the author merely leaves the field.
                const auto millimeters = parsePageMeasure(edit->text(), m_pageSetup.units());
                if (!millimeters) {
                    show();
                    return;
                }
                if (std::abs(*millimeters - (m_pageSetup.*get)()) > 1e-9)
                    setPageSetup((m_pageSetup.*set)(*millimeters));
            });
            // Typing is never overwritten: the field follows outside changes only without focus.
            connect(this, &ProjectSettingsSheet::edited, edit, [edit, show] {
                if (!edit->hasFocus())
                    show();
            });
            // Fills the field at once; the handler above covers later changes.
            show();
            cell->addWidget(edit);
            row->addLayout(cell, 1);
        }
        column->addLayout(row);
    };
    measureRow(QStringLiteral("Размер"),
               {{QStringLiteral("Ширина"), &PageSetup::widthMm, &PageSetup::withWidthMm},
                {QStringLiteral("Высота"), &PageSetup::heightMm, &PageSetup::withHeightMm}});
    measureRow(QStringLiteral("Поля"),
               {{QStringLiteral("Сверху"), &PageSetup::marginTopMm, &PageSetup::withMarginTopMm},
                {QStringLiteral("Снизу"), &PageSetup::marginBottomMm,
                 &PageSetup::withMarginBottomMm},
                {QStringLiteral("Слева"), &PageSetup::marginLeftMm, &PageSetup::withMarginLeftMm},
                {QStringLiteral("Справа"), &PageSetup::marginRightMm,
                 &PageSetup::withMarginRightMm}});
    m_pageWarning = caption(QStringLiteral("Поля не оставляют места для текста."), theme::kDanger,
                            11.5);
    m_pageWarning->setObjectName(QStringLiteral("settings-page-warning"));
    // Uses the same test as result(), so the warning is visible exactly when the margins are what
    // keeps the sheet from being saved.
    connect(this, &ProjectSettingsSheet::edited, this,
            [this] { m_pageWarning->setVisible(!pageLeavesRoomForText(m_pageSetup)); });
    column->addSpacing(8);
    column->addWidget(m_pageWarning);
    column->addStretch(1);
    return page;
}

// Each control here changes one property of m_appearance and leaves the rest as it is. The strips
// read their state while being built; the description and the check boxes wait for the
// constructor's first edited signal.
QWidget *ProjectSettingsSheet::buildAppearance()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto onEdited = [this](std::function<void()> refresh) {
        connect(this, &ProjectSettingsSheet::edited, this, refresh);
    };
    column->addWidget(caption(QStringLiteral("Фон рабочей области")));
    column->addWidget(optionStrip<WorkspaceTone>(
        this, QStringLiteral("settings-workspace-tone"),
        {{WorkspaceTone::neutral, QStringLiteral("Нейтральный"), QColor(0xF3, 0xF2, 0xF0)},
         {WorkspaceTone::warm, QStringLiteral("Тёплый"), QColor(0xEF, 0xE9, 0xE0)},
         {WorkspaceTone::dark, QStringLiteral("Тёмный"), QColor(0x34, 0x32, 0x38)}},
        [this] { return m_appearance.workspaceTone(); },
        [this](WorkspaceTone v) { setAppearance(m_appearance.withWorkspaceTone(v)); }, onEdited));
    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Цвет страницы")));
    column->addWidget(optionStrip<PageTone>(
        this, QStringLiteral("settings-page-tone"),
        {{PageTone::white, QStringLiteral("Белая"), QColor(0xFF, 0xFE, 0xFB)},
         {PageTone::cream, QStringLiteral("Кремовая"), QColor(0xF8, 0xF1, 0xE4)}},
        [this] { return m_appearance.pageTone(); },
        [this](PageTone v) { setAppearance(m_appearance.withPageTone(v)); }, onEdited));
    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Ширина страницы на экране")));
    // These options name no colour, so their buttons carry text alone.
    column->addWidget(optionStrip<PageWidthPreset>(
        this, QStringLiteral("settings-page-width"),
        {{PageWidthPreset::narrow, QStringLiteral("Узкая")},
         {PageWidthPreset::standard, QStringLiteral("Стандартная")},
         {PageWidthPreset::wide, QStringLiteral("Широкая")}},
        [this] { return m_appearance.pageWidth(); },
        [this](PageWidthPreset v) { setAppearance(m_appearance.withPageWidth(v)); }, onEdited));
    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Вид холста")));
    column->addWidget(optionStrip<CanvasMode>(
        this, QStringLiteral("settings-canvas-mode"),
        {{CanvasMode::classic, QStringLiteral("Классический")},
         {CanvasMode::continuous, QStringLiteral("Непрерывный")}},
        [this] { return m_appearance.canvasMode(); },
        [this](CanvasMode v) { setAppearance(m_appearance.withCanvasMode(v)); }, onEdited));
    auto *description = new QLabel;
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kSecondaryText.name()));
    // Only registered, not called: the label stays empty until the constructor emits edited.
    onEdited([this, description] {
        description->setText(m_appearance.canvasMode() == CanvasMode::classic
                                 ? QStringLiteral("Отдельные листы с привычными полями и "
                                                  "расстоянием.")
                                 : QStringLiteral("Страницы идут почти вплотную, а их границу "
                                                  "отмечает тонкая линия."));
    });
    column->addWidget(description);
    column->addSpacing(12);
    // Each row pairs a caption and an object name with the getter and setter of one flag, so a
    // further flag needs only a row here.
    const QList<std::tuple<QString, QString, bool (DocumentAppearance::*)() const,
                           DocumentAppearance (DocumentAppearance::*)(bool) const>>
        toggles{{QStringLiteral("Показывать границы и тень страниц"),
                 QStringLiteral("settings-page-boundaries"),
                 &DocumentAppearance::showPageBoundaries,
                 &DocumentAppearance::withShowPageBoundaries},
                {QStringLiteral("Подсвечивать персонажей в тексте"),
                 QStringLiteral("settings-highlight-characters"),
                 &DocumentAppearance::highlightCharacters,
                 &DocumentAppearance::withHighlightCharacters}};
    for (const auto &[text, key, get, set] : toggles) {
        auto *box = new QCheckBox(text);
        box->setObjectName(key);
        // toggled is emitted for setChecked as well as for a click, unlike the clicked signal used
        // by the strips, which is why the refresh below has to block it.
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
            setAppearance((m_appearance.*set)(on));
        });
        onEdited([this, box, get] {
            // Without the blocker, loading a flag that is on would call setAppearance from within
            // a refresh and start a second round of edited inside the first.
            const QSignalBlocker blocker(box);
            box->setChecked((m_appearance.*get)());
        });
        column->addWidget(box);
    }
    column->addStretch(1);
    return page;
}

// Shows the sheet and answers with the saved settings, or with no value when it was closed without
// saving. With no context widget nothing is shown, and the empty answer is ready at once.
QFuture<std::optional<ProjectSettings>> showProjectSettings(QWidget *context,
                                                            ProjectSettingsInputs inputs,
                                                            ProjectCoverPicker picker)
{
    // Shared by the save handler, which writes it, and the continuation, which reads it after the
    // sheet has closed. Shared ownership keeps it alive whichever of the two lasts longer.
    auto saved = std::make_shared<std::optional<ProjectSettings>>();
    const auto build = [inputs, picker, saved] {
        auto *form = new ProjectSettingsSheet(inputs, picker);
        MorvaneSheetActions::Inputs actionInputs;
        actionInputs.primaryLabel = QStringLiteral("Сохранить");
        actionInputs.primaryKey = QStringLiteral("save-settings-button");
        // Return commits a measure field; saving the whole sheet is never a side effect of it.
        actionInputs.enterSubmits = false;
        auto *actions = new MorvaneSheetActions(actionInputs);
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, form, [form, saved] {
            // A measure being typed counts, as if its field had lost focus first.
            if (auto *focused = form->focusWidget())
                focused->clearFocus();
            *saved = form->result();
            // The sheet closes only with a usable result; with a blank title or impossible margins
            // it stays open for correction. The true passed here is what the continuation below
            // tests.
            if (*saved)
                closeMorvaneSheet(form, true);
        });
        return new MorvaneSheet(QStringLiteral("Настройки проекта"),
                                QStringLiteral("Хранятся внутри файла .mrv и открываются вместе "
                                               "с ним."),
                                form, actions);
    };
    // The answer is taken on the window, which outlives the book that asked: the settings saved
    // as the book closes still reach the caller.
    if (!context)
        return QtFuture::makeReadyFuture(std::optional<ProjectSettings>());
    return deliveredTo(context->window(), showMorvaneSheet(context, build, 560))
        .andThen([saved](const QVariant &value) {
            // A sheet closed in another way does not give true, and the caller then receives no
            // settings.
            return value.toBool() ? *saved : std::optional<ProjectSettings>();
        });
}

} // namespace morvane
