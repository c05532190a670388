/*
 * Shows a character's manner of speech as five toggles and a set of removable trait chips, and
 * writes each change straight to the service. Drawing uses the copy of the character given to the
 * tab, but changes go through changeVoice, which fetches the stored character and applies a small
 * function to its voice. The widgets don't alter themselves after a click: a toggle or chip shows
 * the new value once setCharacter delivers the changed character and rebuilds the page.
 */
#include "features/characters/presentation/character_voice_tab.h"

#include "core/base/delivered_to.h"
#include "core/ui/flow_layout.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_chip.h"
#include "features/characters/presentation/widgets/character_palette.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace morvane {
namespace {

// Ties a label to the getter and to the Changes field of one mark through member pointers, so
// rebuild() can draw and flip all marks with the same code.
struct VoiceMark
{
    QString label;
    bool (CharacterVoice::*read)() const;
    std::optional<bool> CharacterVoice::Changes::*write;
};

// Built on the first call and shared afterwards; the order is that of the toggles. In each row the
// getter and the field must belong to the same mark, or a click would read one mark and write its
// inverse into another.
const QList<VoiceMark> &voiceMarks()
{
    using V = CharacterVoice;
    using C = CharacterVoice::Changes;
    static const QList<VoiceMark> marks {
        { QStringLiteral("Короткие фразы"), &V::shortSentences, &C::shortSentences },
        { QStringLiteral("Избегает прямых ответов"), &V::avoidsDirectAnswers,
            &C::avoidsDirectAnswers },
        { QStringLiteral("Разговорная речь"), &V::colloquial, &C::colloquial },
        { QStringLiteral("Без иностранных слов"), &V::avoidsForeignWords, &C::avoidsForeignWords },
        { QStringLiteral("Редко называет по имени"), &V::rarelyUsesNames, &C::rarelyUsesNames },
    };
    return marks;
}

// A 200-pixel toggle with a check or an empty circle in front of its label.
class VoiceToggle : public QAbstractButton
{
public:
    VoiceToggle(const QString &label, bool on)
    {
        setText(label);
        setCheckable(true);
        setChecked(on);
        setAccessibleName(label);
        setObjectName(QStringLiteral("character-voice-") + label);
        setFixedWidth(200);
        setFont(theme::interfaceFont(11.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the mouse enters or leaves, which the hover fill in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }
    // Adds 8 pixels above and below the text: a line height of 15 gives 31.
    QSize sizeHint() const override { return { 200, fontMetrics().height() + 16 }; }

protected:
    // The owner inverts the value through the store; the button shows what is stored.
    void nextCheckState() override { }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        // Insets by half a pixel so the one-pixel outline falls on whole pixels and isn't cut off
        // at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(on ? theme::kBorder : theme::kRule, 1));
        // Hover changes the fill of an unset mark only; a set one keeps its selected colour.
        painter.setBrush(on ? characters::kSelected
                            : (underMouse() ? characters::kLightHover : characters::kTileFill));
        painter.drawRoundedRect(box, 9, 9);
        const QPixmap glyph = morvaneIconPixmap(on ? icons::kCheck : icons::kCircle,
            on ? theme::kInk : characters::kFaintIcon, 13, devicePixelRatioF());
        painter.drawPixmap(10, (height() - 13) / 2, glyph);
        painter.setPen(on ? theme::kInk : theme::kSecondaryText);
        // The glyph covers 10 to 23, the text starts at 31 and 10 pixels stay free on the right,
        // hence 41. At a width of 200 that leaves 159 pixels, and a longer label is elided.
        painter.drawText(QRectF(31, 0, width() - 41, height()), Qt::AlignVCenter | Qt::AlignLeft,
            fontMetrics().elidedText(text(), Qt::ElideRight, width() - 41));
    }
};

} // namespace

CharacterVoiceTab::CharacterVoiceTab(
    WorkspaceCharactersService *characters, const BookCharacter &character, QWidget *parent)
    : CharacterTabPage(QStringLiteral("character-voice-list"), parent)
    , m_characters(characters)
    , m_character(character)
{
    rebuild();
}

void CharacterVoiceTab::setCharacter(const BookCharacter &character)
{
    m_character = character;
    rebuild();
}

// Recreates both sections from the tab's own copy of the character. It needs no service, so the
// voice is drawn even without one; clicks then do nothing.
void CharacterVoiceTab::rebuild()
{
    clear();
    const CharacterVoice &voice = m_character.voice();
    auto *manner = new CharacterSheetSection(QStringLiteral("Речевая манера"));
    auto *toggles = new QWidget;
    auto *flow = new FlowLayout(6, 6, toggles);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const VoiceMark &mark : voiceMarks()) {
        auto *toggle = new VoiceToggle(mark.label, (voice.*mark.read)());
        flow->addWidget(toggle);
        // The new value is the inverse of the stored mark, not of the button. If the button still
        // shows off while the store already says on, a click writes off. The mark is copied
        // because the lambda outlives the loop.
        connect(toggle, &QAbstractButton::clicked, this, [this, mark] {
            changeVoice([mark](const CharacterVoice &current) {
                CharacterVoice::Changes changes;
                changes.*mark.write = !(current.*mark.read)();
                return current.copyWith(changes);
            });
        });
    }
    manner->addWidget(toggles);
    QLabel *note = characterHint(
        QStringLiteral("Эти признаки доступны агенту при разборе диалогов и предложении правок."),
        12);
    note->setContentsMargins(0, 8, 0, 0);
    manner->addWidget(note);
    column()->addWidget(manner);
    column()->addSpacing(10);

    // The local variable hides the method of the same name, so the lambda has to call it through
    // this.
    auto *addTrait = new CharacterIconAction(
        icons::kPlus, QStringLiteral("Добавить особенность"), [this] { this->addTrait(); });
    addTrait->setObjectName(QStringLiteral("character-add-trait"));
    auto *own = new CharacterSheetSection(QStringLiteral("Свои особенности"), addTrait);
    if (voice.customTraits().isEmpty()) {
        own->addWidget(characterHint(
            QStringLiteral("Например: «ворчит», «путает ударения», «говорит канцеляризмами».")));
    } else {
        auto *chips = new QWidget;
        auto *chipFlow = new FlowLayout(6, 6, chips);
        chipFlow->setContentsMargins(0, 0, 0, 0);
        for (const QString &trait : voice.customTraits()) {
            auto *chip = new CharacterChip(trait, QStringLiteral("Убрать «") + trait + QStringLiteral("»"),
                [this, trait] {
                    changeVoice([trait](const CharacterVoice &current) {
                        QStringList traits = current.customTraits();
                        // Removes by text rather than position, so the right trait goes even if
                        // the stored list has changed since the chip was drawn; repeated copies go
                        // together.
                        traits.removeAll(trait);
                        return current.copyWith({ .customTraits = traits });
                    });
                });
            chip->setObjectName(QStringLiteral("character-trait-") + trait);
            chipFlow->addWidget(chip);
        }
        own->addWidget(chips);
    }
    column()->addWidget(own);
    finish();
}

// Runs change on the stored voice and saves the character with the result. It does nothing when
// the service is gone or no longer has the character. The call to change is immediate, so passing
// it by reference is enough.
void CharacterVoiceTab::changeVoice(
    const std::function<CharacterVoice(const CharacterVoice &)> &change)
{
    if (!m_characters)
        return;
    // The stored character, not the one this tab was last given: a write made meanwhile stays.
    if (const auto current = m_characters->get(m_character.id()))
        m_characters->update(current->copyWith({ .voice = change(current->voice()) }));
}

void CharacterVoiceTab::addTrait()
{
    // The tab may be destroyed while the prompt is open; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<CharacterVoiceTab> self(this);
    deliveredTo(this,
        promptForCharacterText(this,
            { .title = QStringLiteral("Особенность речи"),
                .fieldLabel = QStringLiteral("Особенность"),
                .actionLabel = QStringLiteral("Добавить"),
                .hint = QStringLiteral("Всегда отвечает вопросом"),
                .subtitle = QStringLiteral("Как отличить его реплику от чужой?") }))
        .andThen([self](const std::optional<QString> &trait) {
            if (!self || !trait)
                return;
            // A trait already in the stored list is not added twice. The comparison is exact, so
            // "Ворчит" and "ворчит" count as two traits. For a duplicate the voice comes back
            // unchanged, though changeVoice still calls update.
            self->changeVoice([trait](const CharacterVoice &current) {
                if (current.customTraits().contains(*trait))
                    return current;
                return current.copyWith({ .customTraits = current.customTraits() + QStringList { *trait } });
            });
        });
}

} // namespace morvane
