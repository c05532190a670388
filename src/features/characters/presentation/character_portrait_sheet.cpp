/*
 * Lets the author pick, frame, save or remove a character's portrait in a modal sheet. The path
 * runs from pick() through decode() to save(), each step asynchronous, with its result handled
 * back in PortraitSheet. The sheet and its Framer work on one PortraitFrame, so what is dragged
 * and zoomed on screen is what gets cropped. Each step changes a few state members and calls
 * rebuild(), which draws the view that fits them; failures end in fail(), which shows a message
 * and lets the author try again.
 */
#include "features/characters/presentation/character_portrait_sheet.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_file_dialog.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/infrastructure/character_portrait_codec.h"
#include "features/characters/presentation/character_portrait_frame.h"
#include "features/characters/presentation/widgets/character_avatar.h"

#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace morvane {
namespace {

constexpr int kSheetWidth = 460;
const QString kSaveFailed = QStringLiteral("Не удалось сохранить портрет.");
const QString kOpenFailed = QStringLiteral("Не удалось открыть изображение.");

// The round frame: drag moves the picture, the wheel zooms around the pointer.
class Framer : public QWidget
{
public:
    Framer(const QImage &image, PortraitFrame &frame)
        : m_image(image)
        , m_frame(frame)
    {
        setObjectName(QStringLiteral("character-portrait-framer"));
        setFixedSize(int(kPortraitFrameSide), int(kPortraitFrameSide));
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Only the drawing is round. The crop is the full square, so the corners masked here still
        // belong to it.
        painter.setClipPath(circle);
        painter.fillRect(rect(), theme::kWindowBackground);
        // Uses the same offset and scale that crop() reads, which keeps the preview and the saved
        // region in step.
        const QRectF target(m_frame.offset(),
            QSizeF(m_image.width() * m_frame.scale(), m_image.height() * m_frame.scale()));
        painter.drawImage(target, m_image);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_last = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A press of another button also sets m_last, but only a drag with the left one moves the
        // picture.
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // The step is measured from the last event, not from the press. When pan() stops at an
        // edge, the extra travel is dropped, and the picture follows at once when the pointer
        // turns back.
        m_frame.pan(event->position() - m_last);
        m_last = event->position();
        update();
    }
    void mouseReleaseEvent(QMouseEvent *) override { setCursor(Qt::OpenHandCursor); }
    void wheelEvent(QWheelEvent *event) override
    {
        // The widget is exactly as large as the frame, so the pointer's position in it is already
        // in frame coordinates. One event is one step, however large its delta; the limits are
        // kept by PortraitFrame::zoom().
        m_frame.zoom(event->angleDelta().y() > 0 ? 0.92 : 1.08, event->position());
        update();
        event->accept();
    }

private:
    QImage m_image;
    // Refers to the sheet's own m_frame. Pan and zoom therefore survive a rebuild, which makes a
    // new Framer, and save() reads them without asking this widget.
    PortraitFrame &m_frame;
    QPointF m_last;
};

// The sheet's content in two views: the current portrait while m_frame is empty, the framing view
// once it is set. m_busy disables the primary button and m_error adds a line under the body;
// neither shows until rebuild() runs.
class PortraitSheet : public QWidget
{
public:
    PortraitSheet(WorkspaceCharactersService *characters, const BookCharacter &character,
        CharacterImagePicker picker)
        : m_characters(characters)
        , m_character(character)
        , m_picker(std::move(picker))
        , m_column(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("character-portrait-sheet"));
        m_column->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

    // The height depends on how the text wraps, so it is asked for at a fixed width.
    QSize sizeHint() const override
    {
        const int width = kSheetWidth - 2;
        return { width, m_sheet ? m_sheet->naturalHeight(width) : 0 };
    }

private:
    // Replaces the inner sheet with one made from the current state. Call it after each change of
    // m_frame, m_busy or m_error.
    void rebuild()
    {
        if (m_sheet) {
            // It may hold the button whose press led here: it goes once that press is handled.
            m_sheet->hide();
            m_sheet->setParent(nullptr);
            m_sheet->deleteLater();
        }
        // Takes up changes made to the character meanwhile. If the service or the character is
        // gone, the last known copy stays in use.
        if (const auto current = m_characters ? m_characters->get(m_character.id()) : std::nullopt)
            m_character = *current;
        // Nothing in this class empties m_frame again, so after a failed save the author is still
        // at the framing view with the crop intact.
        m_sheet = m_frame ? framing() : showing();
        m_column->addWidget(m_sheet);
        // sizeHint() follows the inner sheet, so the layout around must be told that it may have
        // changed.
        updateGeometry();
    }

    // Wraps the body of either view. The message stays through rebuilds until the next pick()
    // clears it or another failure replaces it.
    QWidget *withError(QWidget *body)
    {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(body, 0, Qt::AlignHCenter);
        if (m_error) {
            column->addSpacing(14);
            auto *error = new QLabel(*m_error);
            error->setObjectName(QStringLiteral("character-portrait-error"));
            error->setTextFormat(Qt::PlainText);
            error->setWordWrap(true);
            error->setAlignment(Qt::AlignCenter);
            error->setFont(theme::interfaceFont(12.5));
            theme::setTextColour(*error, theme::kDanger);
            column->addWidget(error);
        }
        return box;
    }

    MorvaneSheet *showing()
    {
        const std::optional<CharacterImage> portrait = m_character.portrait();
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(new CharacterAvatar(m_character.name(), m_character.id(),
                              portrait && m_characters ? m_characters->imageBytes(portrait->path())
                                                       : std::nullopt,
                              132),
            0, Qt::AlignHCenter);
        auto *note = new QLabel(portrait
                ? QStringLiteral("Портрет показан везде, где встречается этот персонаж.")
                : QStringLiteral("Пока инициалы. Портрет появится в списке, в шапке листа и на "
                                 "карточке над упоминанием в рукописи."));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->setFont(theme::interfaceFont(12.5));
        theme::setTextColour(*note, theme::kSecondaryText);
        column->addWidget(note);

        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = portrait ? QStringLiteral("Заменить") : QStringLiteral("Выбрать файл");
        inputs.primaryKey = QStringLiteral("character-portrait-pick");
        inputs.primaryEnabled = !m_busy;
        inputs.secondaryLabel = QStringLiteral("Закрыть");
        inputs.onPrimary = [this] { pick(); };
        if (portrait) {
            inputs.leadingLabel = QStringLiteral("Удалить");
            inputs.leadingKey = QStringLiteral("character-portrait-remove");
            inputs.onLeading = [this] { remove(); };
        }
        auto *actions = new MorvaneSheetActions(inputs);
        if (auto *leading = portrait ? actions->findChild<QPushButton *>(inputs.leadingKey) : nullptr) {
            // Appended to the button's own style, so that only the text colour changes.
            leading->setStyleSheet(leading->styleSheet()
                + QStringLiteral("QPushButton { color: %1; }").arg(theme::kDanger.name()));
        }
        return new MorvaneSheet(QStringLiteral("Портрет «") + m_character.name() + QStringLiteral("»"),
            QStringLiteral("Изображение хранится внутри файла проекта и не попадает в историю "
                           "версий."),
            withError(body), actions);
    }

    MorvaneSheet *framing()
    {
        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = QStringLiteral("Сохранить");
        inputs.primaryKey = QStringLiteral("character-portrait-save");
        inputs.primaryEnabled = !m_busy;
        inputs.onPrimary = [this] { save(); };
        return new MorvaneSheet(QStringLiteral("Кадр портрета"),
            QStringLiteral("Перетащите изображение, колесо мыши приближает. В файл проекта ляжет "
                           "квадрат 512 пикселей."),
            withError(new Framer(m_image, *m_frame)), new MorvaneSheetActions(inputs));
    }

    // The common end of each failed step. Clearing m_busy before the rebuild is what makes the
    // primary button usable again.
    void fail(const QString &message)
    {
        m_busy = false;
        m_error = message;
        rebuild();
    }

    void pick()
    {
        // An earlier message goes before the choice begins, so it is not read as the result of the
        // new one.
        m_error.reset();
        rebuild();
        QPointer<PortraitSheet> self(this);
        // A picker passed in takes the place of the file dialog; both deliver the image's bytes,
        // or nothing when no file was chosen.
        CharacterImagePicker picker
            = m_picker ? m_picker : [self] { return pickCharacterImageFile(self); };
        // An empty result leaves the sheet as it is. The order of the failure handlers matters:
        // the first takes portrait errors and shows their own text, the second takes what remains
        // and shows kOpenFailed.
        deliveredTo(this, picker())
            .andThen(
                [self](const std::optional<QByteArray> &bytes) {
                    if (self && bytes)
                        self->decode(*bytes);
                })
            .ifFailed(
                [self](const CharacterPortraitException &error) {
                    if (self)
                        self->fail(error.message());
                })
            .ifFailed([self] {
                if (self)
                    self->fail(kOpenFailed);
            });
    }

    void decode(const QByteArray &bytes)
    {
        // Set before the rebuild, so the button is disabled while the image is being decoded.
        m_busy = true;
        rebuild();
        QPointer<PortraitSheet> self(this);
        deliveredTo(this, decodeCharacterImage(bytes))
            .andThen(
                [self, bytes](const QImage &image) {
                    if (!self)
                        return;
                    // The image is for the preview, while save() hands the encoder these bytes.
                    // The two must come from the same file, so they are set together.
                    self->m_bytes = bytes;
                    self->m_image = image;
                    // Setting the frame is what switches rebuild() to the framing view, so m_image
                    // has to be in place first.
                    self->m_frame.emplace(image.size());
                    self->m_busy = false;
                    self->rebuild();
                })
            .ifFailed(
                [self](const CharacterPortraitException &error) {
                    if (self)
                        self->fail(error.message());
                })
            .ifFailed([self] {
                if (self)
                    self->fail(kOpenFailed);
            });
    }

    // Encodes the framed part, hands portrait and thumbnail to the service and closes the sheet
    // once an image comes back. The guard rejects a second save while one is running.
    void save()
    {
        if (!m_frame || m_busy || !m_characters)
            return;
        m_busy = true;
        rebuild();
        QPointer<PortraitSheet> self(this);
        QPointer<WorkspaceCharactersService> characters = m_characters;
        const QString id = m_character.id();
        // The crop is in fractions of the picture, so it does not depend on the scale of the
        // preview.
        deliveredTo(this, encodeCharacterPortrait(m_frame->crop(), m_bytes))
            .andThen([characters, id](const EncodedCharacterPortrait &encoded) {
                // The service may have gone during the encoding. The empty result then reaches the
                // next step, which reports it as a failed save.
                if (!characters)
                    return QtFuture::makeReadyFuture(std::optional<CharacterImage>());
                return characters->setPortrait(id, encoded.portrait, encoded.thumbnail);
            })
            .andThen(
                [self](const std::optional<CharacterImage> &image) {
                    if (!self)
                        return;
                    if (!image) {
                        self->fail(kSaveFailed);
                        return;
                    }
                    closeMorvaneSheet(self);
                })
            .ifFailed(
                [self](const MorvaneException &error) {
                    // An error without text would leave an empty line in the sheet, hence the
                    // general message.
                    if (self)
                        self->fail(error.message().isEmpty() ? kSaveFailed : error.message());
                })
            .ifFailed([self] {
                if (self)
                    self->fail(kSaveFailed);
            });
    }

    void remove()
    {
        if (!m_characters)
            return;
        // The sheet can be closed while the removal runs, so the handlers check this pointer
        // before they touch it.
        QPointer<PortraitSheet> self(this);
        deliveredTo(this, m_characters->removePortrait(m_character.id()))
            .andThen(
                [self](bool) {
                    if (self)
                        closeMorvaneSheet(self);
                })
            .ifFailed([self] {
                if (self)
                    self->fail(QStringLiteral("Не удалось удалить портрет."));
            });
    }

    // The service may go away while the sheet is open; check it before each use.
    QPointer<WorkspaceCharactersService> m_characters;
    BookCharacter m_character;
    CharacterImagePicker m_picker;
    QVBoxLayout *m_column;
    MorvaneSheet *m_sheet = nullptr;
    QByteArray m_bytes;
    QImage m_image;
    std::optional<PortraitFrame> m_frame;
    bool m_busy = false;
    std::optional<QString> m_error;
};

} // namespace

// Runs the dialog to its end before returning, so the future is already finished. It holds the
// file's bytes, nothing if the author cancelled, or the error from reading.
QFuture<std::optional<QByteArray>> pickCharacterImageFile(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Портрет"));
    dialog.setObjectName(QStringLiteral("character-image-dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(
        QStringLiteral("Изображение (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    prepareMorvaneFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    try {
        return QtFuture::makeReadyFuture(
            std::optional<QByteArray>(readPortraitSource(dialog.selectedFiles().constFirst())));
    } catch (...) {
        // Read errors travel inside the future instead of being thrown at the caller, so the
        // failure handlers in pick() get them like those of any other picker.
        return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(
            std::current_exception());
    }
}

QFuture<void> showCharacterPortraitSheet(QWidget *context,
    WorkspaceCharactersService *characters, const BookCharacter &character,
    CharacterImagePicker picker)
{
    // The builder holds copies of the character and the picker, so it does not refer to this
    // call's arguments after the return.
    const auto build = [=]() -> QWidget * {
        return new PortraitSheet(characters, character, picker);
    };
    // The conversion drops the sheet's result: callers learn only that it has finished.
    return QFuture<void>(showMorvaneSheet(context, build, kSheetWidth));
}

} // namespace morvane
