/*
 * Shows the form for a new or existing task in a side sheet and later applies what the author
 * chose. Opening creates the sheet, a controller and a form body that holds a copy of the
 * controller. The body edits its own priority and day, and its buttons close the controller with a
 * result, or with none for cancel. Nothing reaches the tasks service until a caller passes that
 * result to the applying function, together with the task the sheet was opened for.
 */
#include "features/tasks/presentation/task_details_sheet.h"

#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_segmented.h"
#include "core/ui/morvane_theme.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/presentation/task_card.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>

#include <array>

namespace morvane {
namespace {

constexpr int kTitleMinLines = 4;
constexpr int kTitleMaxLines = 8;

QLabel *makeSectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(theme::interfaceFont(11, QFont::Bold));
    theme::setTextColour(*label, theme::kSecondaryText);
    return label;
}

QPushButton *makeButton(const QString &label, const QString &key, theme::ButtonLook look)
{
    auto *button = new QPushButton(label);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    theme::applyButtonLook(*button, look);
    return button;
}

// Each number takes one colour, and %4 appears twice, so the accent fills both the background and
// the border of a checked chip. The hover rule leaves out checked chips, which keep their accent
// under the pointer.
QString choiceStyle()
{
    return QStringLiteral(
        "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 7px; "
        "padding: 5px 12px; } QPushButton:checked { background: %4; color: white; "
        "border-color: %4; } QPushButton:hover:!checked { background: %5; }")
        .arg(theme::kPaper.name(), theme::kInk.name(), theme::kBorder.name(),
            theme::kAccent.name(), theme::kHoverFill.name());
}

// The group only keeps track of the button and does not own it; the button gets its parent from
// the layout it is added to.
QPushButton *makeChoice(const QString &label, const QString &key, QButtonGroup &group)
{
    auto *button = new QPushButton(label);
    button->setObjectName(key);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme::interfaceFont(12.5, QFont::DemiBold));
    button->setStyleSheet(choiceStyle());
    group.addButton(button);
    return button;
}

// The form of the sheet; the chosen due day is kept as a date and shown under the chips.
class TaskDetailsBody : public QObject
{
public:
    // The sheet is the parent, so the form is deleted with it. Priority and day start from the
    // task, or from normal and no day, and must be set before showPriority() and showDue() first
    // read them.
    TaskDetailsBody(MorvaneSideSheet &sheet, const std::optional<BookTask> &task, QDate today,
        TaskDetailsSheetController controller)
        : QObject(&sheet)
        , m_task(task)
        , m_controller(std::move(controller))
        , m_title(new QPlainTextEdit)
        , m_dueLabel(new QLabel)
        , m_chips(new QButtonGroup(this))
        , m_today(today)
        , m_priority(task ? task->priority() : BookTaskPriority::normal)
        , m_due(task ? task->dueDay() : std::nullopt)
    {
        QVBoxLayout *body = sheet.bodyLayout();
        body->addWidget(makeSectionLabel(QStringLiteral("ЗАДАЧА")));
        m_title->setObjectName(QStringLiteral("task-details-title"));
        m_title->setPlaceholderText(QStringLiteral("Что нужно сделать"));
        m_title->setFont(theme::interfaceFont(14));
        // Tab moves on to the next control instead of typing a tab into the title.
        m_title->setTabChangesFocus(true);
        const int line = QFontMetrics(m_title->font()).lineSpacing();
        // The 16 pixels are added on top of the text lines: with a line spacing of 20 the editor
        // may be 96 to 176 pixels high.
        m_title->setMinimumHeight(kTitleMinLines * line + 16);
        m_title->setMaximumHeight(kTitleMaxLines * line + 16);
        m_title->setPlainText(task ? task->title() : QString());
        body->addWidget(m_title);

        body->addWidget(makeSectionLabel(QStringLiteral("ПРИОРИТЕТ")));
        // Starts without segments; it has to exist before showPriority() fills it.
        m_segments = new MorvaneSegmented({});
        m_segments->setMaximumWidth(360);
        showPriority();
        body->addWidget(m_segments);

        body->addWidget(makeSectionLabel(QStringLiteral("СРОК")));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        // An exclusive group would not let the last checked chip be unchecked. A task due on 20
        // March and opened on 5 March matches none of the chips (none, 5, 6 and 12 March), so all
        // of them must be able to stay off.
        m_chips->setExclusive(false);
        const std::array<std::pair<QString, std::optional<QDate>>, 4> choices = { {
            { QStringLiteral("none"), std::nullopt },
            { QStringLiteral("today"), m_today },
            { QStringLiteral("tomorrow"), m_today.addDays(1) },
            { QStringLiteral("week"), m_today.addDays(7) },
        } };
        const std::array<QString, 4> labels = { QStringLiteral("Без срока"),
            QStringLiteral("Сегодня"), QStringLiteral("Завтра"), QStringLiteral("Неделя") };
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const auto &[name, day] = choices[i];
            QPushButton *chip
                = makeChoice(labels[i], QStringLiteral("task-details-due-") + name, *m_chips);
            m_chipDays.append({ chip, day });
            // Qt has already toggled the chip when this runs. Pressing the chosen chip again would
            // leave it off, but showDue() sets every chip from m_due and checks it again. `day` is
            // copied because the array of choices ends with the constructor.
            connect(chip, &QPushButton::clicked, this, [this, day] {
                m_due = day;
                showDue();
            });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        body->addLayout(chips);
        m_dueLabel->setObjectName(QStringLiteral("task-details-due-label"));
        m_dueLabel->setFont(theme::interfaceFont(12.5));
        body->addWidget(m_dueLabel);
        body->addStretch(1);
        showDue();

        QBoxLayout *actions = sheet.actionsLayout();
        // A new task has nothing to delete or archive yet, so these two buttons appear only when
        // editing.
        if (task) {
            QPushButton *remove = makeButton(QStringLiteral("Удалить"),
                QStringLiteral("delete-task-details"), theme::ButtonLook::sheetDangerLink);
            connect(remove, &QPushButton::clicked, this,
                [this] { m_controller.close(DeleteTaskDetailsResult {}); });
            actions->addWidget(remove);
            QPushButton *archive = makeButton(QStringLiteral("В архив"),
                QStringLiteral("archive-task-details"), theme::ButtonLook::sheetLink);
            connect(archive, &QPushButton::clicked, this,
                [this] { m_controller.close(ArchiveTaskDetailsResult {}); });
            actions->addWidget(archive);
        }
        actions->addStretch(1);
        QPushButton *cancel = makeButton(QStringLiteral("Отмена"),
            QStringLiteral("cancel-task-details"), theme::ButtonLook::sheetSecondary);
        connect(cancel, &QPushButton::clicked, this, [this] { m_controller.close(); });
        actions->addWidget(cancel);
        QPushButton *save = makeButton(QStringLiteral("Сохранить"),
            QStringLiteral("save-task-details"), theme::ButtonLook::sheetPrimary);
        // With a blank title form() gives nothing, and the sheet stays open.
        connect(save, &QPushButton::clicked, this, [this] {
            if (const std::optional<SaveTaskDetailsResult> saved = form())
                m_controller.close(*saved);
        });
        actions->addWidget(save);
        // The form is read when the draft is asked for, not now. The function uses this object,
        // which lives as long as the sheet.
        m_controller.setDraft([this] { return draft(); });

        // Runs once control is back in the event loop, after the sheet has been set up. The editor
        // is the context object, so the call is dropped if it is deleted first. The cursor goes to
        // the end so that typing continues an existing title.
        QTimer::singleShot(0, m_title, [title = m_title] {
            title->setFocus(Qt::OtherFocusReason);
            title->moveCursor(QTextCursor::End);
        });
    }

private:
    // What "Сохранить" ends with; nothing while the title is blank.
    std::optional<SaveTaskDetailsResult> form() const
    {
        // Only the ends are trimmed; line breaks inside the title stay.
        const QString title = m_title->toPlainText().trimmed();
        if (title.isEmpty())
            return std::nullopt;
        return SaveTaskDetailsResult { title, m_priority,
            m_due ? std::optional(dueDateOf(*m_due)) : std::nullopt };
    }

    // The form, when it would change the task: kept if the sheet is taken away.
    std::optional<TaskDetailsResult> draft() const
    {
        // A new task counts as a draft as soon as its title is not blank; a priority or day alone
        // is not kept. For an existing task the days are compared, not the stored moments, so a
        // due time other than midnight UTC does not count as a change.
        const std::optional<SaveTaskDetailsResult> saved = form();
        if (!saved
            || (m_task && saved->title == m_task->title() && m_priority == m_task->priority()
                && m_due == m_task->dueDay()))
            return std::nullopt;
        return *saved;
    }

    // The segments are made anew for every choice; their keys go with them.
    void showPriority()
    {
        // The order on the screen. The object names below are matched by index, so
        // segmentButtons() has to follow it.
        static constexpr std::array<BookTaskPriority, 3> kOrder
            = { BookTaskPriority::low, BookTaskPriority::normal, BookTaskPriority::high };
        QList<MorvaneSegment> segments;
        for (BookTaskPriority priority : kOrder) {
            // The pressed segment is among those replaced: they are made anew after its press.
            segments.append({ taskPriorityLabel(priority), priority == m_priority, [this, priority] {
                                 // Set at once, while the redrawing waits in the queue, so a save
                                 // or draft in between already has the new priority.
                                 m_priority = priority;
                                 QMetaObject::invokeMethod(
                                     m_segments, [this] { showPriority(); }, Qt::QueuedConnection);
                             } });
        }
        m_segments->setSegments(segments);
        const QList<QWidget *> buttons = m_segments->segmentButtons();
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            buttons[i]->setObjectName(QStringLiteral("task-details-priority-")
                + QString::fromLatin1(bookTaskPriorityName(kOrder[std::size_t(i)])));
        }
    }

    void showDue()
    {
        // Two empty values are equal, so "Без срока" is checked when there is no day. setChecked()
        // does not emit clicked, so the chip handlers are not run again.
        for (const auto &[chip, day] : std::as_const(m_chipDays))
            chip->setChecked(day == m_due);
        m_dueLabel->setVisible(m_due.has_value());
        // The formatter uses only the date fields, and midnight UTC keeps them equal to m_due.
        if (m_due)
            m_dueLabel->setText(
                QStringLiteral("Срок: ") + formatTaskDate(m_due->startOfDay(QTimeZone::utc())));
    }

    // The task as it was when the sheet opened, against which draft() looks for changes; empty for
    // a new task.
    std::optional<BookTask> m_task;
    TaskDetailsSheetController m_controller;
    QPlainTextEdit *m_title;
    QLabel *m_dueLabel;
    MorvaneSegmented *m_segments = nullptr;
    QButtonGroup *m_chips;
    QList<std::pair<QPushButton *, std::optional<QDate>>> m_chipDays;
    QDate m_today;
    BookTaskPriority m_priority;
    // A plain date while the form is open; form() turns it into the stored moment.
    std::optional<QDate> m_due;
};

} // namespace

TaskDetailsSheetController showTaskDetailsSheet(QWidget *context,
    const std::optional<BookTask> &task, MorvaneSideSheetPlacement placement, QDate today)
{
    QWidget *host = morvaneOverlayHost(context ? context : morvaneRootWindow());
    if (!host)
        return {};
    auto *sheet = new MorvaneSideSheet(*host, placement,
        { QStringLiteral("task-details-sheet"), QStringLiteral("close-task-details"),
            QStringLiteral("task-details-scroll"), QStringLiteral("task-details-fixed-actions") });
    sheet->setHeader(task ? QStringLiteral("Задача") : QStringLiteral("Новая задача"),
        task ? taskStatusLabel(task->status()) : QStringLiteral("Что нужно сделать для книги"));
    TaskDetailsSheetController controller(sheet);
    // Not kept in a variable: the sheet owns the body through its QObject parent.
    new TaskDetailsBody(*sheet, task, today.isValid() ? today : QDate::currentDate(), controller);
    return controller;
}

QFuture<void> applyTaskDetailsResult(
    TasksService &tasks, const std::optional<BookTask> &task, const TaskDetailsResult &result)
{
    // Only the outcome is wanted: the service's future itself, seen without its value.
    if (const auto *save = std::get_if<SaveTaskDetailsResult>(&result)) {
        if (!task)
            return QFuture<void>(tasks.createTask(save->title, save->priority, save->dueDate));
        // The service reads an empty due date as "keep the old one", so the last argument asks for
        // removal. Saving a task due on 5 March with "Без срока" passes an empty date and true,
        // which clears the day.
        return QFuture<void>(tasks.updateTask(
            task->id(), save->title, save->priority, save->dueDate, !save->dueDate));
    }
    // Archiving or deleting without a task has nothing to act on and counts as finished.
    if (!task)
        return QtFuture::makeReadyFuture();
    if (std::holds_alternative<ArchiveTaskDetailsResult>(result))
        return QFuture<void>(tasks.setStatus(task->id(), BookTaskStatus::archived));
    // Whatever is neither a save nor an archive ends here, so a new kind of result must be handled
    // above or it would delete the task.
    return QFuture<void>(tasks.deleteTask(task->id()));
}

} // namespace morvane
