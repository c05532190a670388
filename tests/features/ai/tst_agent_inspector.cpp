/*
 * Drives the agent panel on screen as an author would and checks what it shows and what its
 * controller recorded. A Panel owns a rig with a scripted provider, the chat controller made from
 * it and the inspector over that controller; a test fills the script, sends a message, and each
 * model turn of the run takes the next ScriptedTurn. The script has to be set before the send.
 * Widgets are found by object name, and many checks on them wait, since they follow the
 * controller's state through the event loop. The markdown and placeholder tests build their widget
 * directly, without a Panel.
 */
#include "agent_test_doubles.h"

#include "core/ui/morvane_elided_label.h"
#include "features/ai/application/ask_author_tool.h"
#include "features/ai/presentation/agent_composer.h"
#include "features/ai/presentation/agent_inspector.h"
#include "features/ai/presentation/agent_markdown_view.h"
#include "features/ai/presentation/agent_panel_header.h"
#include "features/ai/application/agent_event_stream.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace morvane;
using namespace morvane::test;

namespace {

// The panel over a chat with a scripted model, on screen at a panel's size.
struct Panel
{
    // The open callback writes to this Panel's list, so the object must keep its address: with
    // unique_ptr members and a declared destructor it can be neither copied nor moved. Sessions
    // are restored before the inspector is built over the controller.
    explicit Panel(QList<MorvaneToolPointer> tools = {})
    {
        chat = rig.make(tools);
        chat->restoreSessions();
        inspector = std::make_unique<AgentInspector>(*chat, [this](const QString &id) { opened.append(id); });
        inspector->resize(380, 720);
        inspector->show();
    }
    // The inspector works on the controller, so it has to go first, while the controller is still
    // whole.
    ~Panel()
    {
        inspector.reset();
        chat->dispose();
    }

    // Searches the inspector's children at every depth by object name and type, and gives null
    // when there is none. Tests use that null as the sign that a card is not shown, and ask again
    // after a change, since a card may be built anew.
    template<class T = QWidget>
    T *find(const QString &key) const
    {
        return inspector->findChild<T *>(key);
    }
    // A label's text, or nothing while the label is not there.
    QString text(const QString &key) const
    {
        const QLabel *label = find<QLabel>(key);
        return label ? label->text() : QString();
    }
    QPlainTextEdit *field() const { return inspector->composer()->field(); }
    // The button by the field goes by two names, depending on what a click would do. It is looked
    // up on each call, so no pointer has to last across a change of state; the result is null if
    // neither name is there.
    QAbstractButton *actionButton() const
    {
        if (auto *send = find<QAbstractButton>("send-agent-message"))
            return send;
        return find<QAbstractButton>("cancel-agent-run");
    }
    // Inserts at the cursor without any key event, so the composer's key handling is not
    // exercised; press() is for that.
    void type(const QString &text) const { field()->insertPlainText(text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(field(), key, modifiers);
    }
    // True once the run has ended and no confirmation is open, false if that does not happen
    // within the wait, which is why callers wrap it in QVERIFY. A run that waits for approval is
    // not idle.
    bool idle() const
    {
        // Returns as soon as the run is over: the long bound is for a machine busy with others.
        return morvane::test::waitUntil([this] { return !chat->isRunning() && !chat->pendingConfirmation(); });
    }
    QStringList transcriptKeys() const
    {
        QStringList keys;
        for (QWidget *child : inspector->chatList()->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                keys.append(child->objectName());
        }
        return keys;
    }

    // Members are destroyed from the last to the first, so the rig outlives the controller made
    // from it.
    ChatRig rig;
    std::unique_ptr<AgentChatController> chat;
    std::unique_ptr<AgentInspector> inspector;
    // Edit ids the panel asked to open, in the order of the clicks.
    QStringList opened;
};

// A screen with the panel beside the book's text: as the workspace does, it types into the text
// what reaches it from a widget that did not take the keys.
class BookBeside : public QWidget
{
public:
    // Next in the window's keyboard order after the panel.
    QPlainTextEdit *text = new QPlainTextEdit(this);

protected:
    // Qt offers a key event that a widget ignores to its parent, so this sees what the panel lets
    // through. Only key text starting with a printable character goes into the book: a Backspace,
    // whose text is a control character, adds nothing. The event is accepted in either case and
    // goes no further.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!event->text().isEmpty() && event->text().at(0).isPrint())
            text->insertPlainText(event->text());
        event->accept();
    }
};

// Looks for a pixel of exactly 255, 0, 0; a shade blended at an edge does not count. The image is
// first turned into RGB32, whose pixels read as opaque, so they can compare equal to qRgb's opaque
// red.
bool containsRed(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) == qRgb(255, 0, 0))
                return true;
        }
    }
    return false;
}

} // namespace

class TestAgentInspector : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the tests. Registered types can travel as arguments of queued
    // signals.
    void initTestCase()
    {
        qRegisterMetaType<AgentEvent>();
        qRegisterMetaType<AgentFailure>();
    }

    // Enter sends, Shift+Enter too; Control+Enter breaks the line in place of the selection; the
    // keypad's Enter and blank text send nothing.
    void composerKeys()
    {
        Panel panel;
        QCOMPARE(panel.field()->placeholderText(), QStringLiteral("Сообщение агенту"));
        QCOMPARE(panel.actionButton()->objectName(), QStringLiteral("send-agent-message"));
        // Both sides are negated, so this asks only that the button be enabled exactly when the
        // controller can compose, not which of the two holds.
        QVERIFY(!panel.actionButton()->isEnabled() == !panel.chat->canCompose());

        panel.type("  ");
        panel.press(Qt::Key_Return);
        QCOMPARE(panel.chat->messages().size(), 0);
        // The refused text stays in the field, spaces and all.
        QCOMPARE(panel.field()->toPlainText(), QStringLiteral("  "));

        panel.field()->setPlainText("Первая строка лишняя");
        QTextCursor cursor = panel.field()->textCursor();
        // Positions 13 to 20 cover a space and the last word: the first two words with the space
        // between them take 13 characters, and seven more follow. The break replaces those seven,
        // which leaves 14 characters and the cursor behind the break.
        cursor.setPosition(13);
        cursor.setPosition(20, QTextCursor::KeepAnchor);
        panel.field()->setTextCursor(cursor);
        panel.press(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(panel.field()->toPlainText(), QStringLiteral("Первая строка\n"));
        QCOMPARE(panel.field()->textCursor().position(), 14);
        // The keypad sends Key_Enter, not the Key_Return of the main keyboard, so a handler that
        // treated them alike would fail here.
        panel.press(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(panel.chat->messages().size(), 0);

        panel.field()->setPlainText("Проверь главу");
        panel.press(Qt::Key_Return, Qt::ShiftModifier);
        // No script is set, yet the run must end with an answer for the last check to hold; the
        // provider has a reply of its own for that case.
        QVERIFY(panel.idle());
        QCOMPARE(panel.field()->toPlainText(), QString());
        QCOMPARE(panel.chat->messages().first().text(), QStringLiteral("Проверь главу"));
        QTRY_VERIFY(panel.find("agent-user-message"));
        QTRY_VERIFY(panel.find("agent-message"));
    }

    // While the model works the field is closed and the button stops the run.
    void runningStates()
    {
        Panel panel;
        // The third value of a turn is its failure; the last one keeps the turn open, so the run
        // goes on until it is cancelled and the running state can be examined without a race.
        panel.rig.provider->script = { ScriptedTurn { {}, {}, {}, true } };
        panel.inspector->send(QStringLiteral("Проверь главу"));
        QTRY_VERIFY(panel.chat->isRunning());
        QTRY_COMPARE(panel.field()->placeholderText(), QStringLiteral("Агент работает"));
        QVERIFY(!panel.field()->isEnabled());
        QCOMPARE(panel.actionButton()->objectName(), QStringLiteral("cancel-agent-run"));
        QCOMPARE(panel.actionButton()->toolTip(), QStringLiteral("Остановить"));
        QTRY_VERIFY(panel.find("agent-run-status"));
        QTRY_VERIFY(!panel.find<QLabel>("agent-run-status-label")->text().isEmpty());
        QVERIFY(!panel.find("new-agent-session")->isEnabled());
        QCOMPARE(panel.find("agent-session-picker")->toolTip(), QStringLiteral("Дождитесь окончания ответа"));

        // Text typed now is ignored by the send path.
        panel.inspector->send(QStringLiteral("Ещё"));
        // Still one message: the open turn has given no answer, and the second send added nothing.
        QCOMPARE(panel.chat->messages().size(), 1);
        panel.actionButton()->click();
        QTRY_VERIFY(!panel.chat->isRunning());
        QTRY_COMPARE(panel.actionButton()->objectName(), QStringLiteral("send-agent-message"));
        // Not waited for: once the button is the send button again, the status must already be
        // gone.
        QVERIFY(!panel.find("agent-run-status"));
    }

    // Sending closes the field while the agent works. The keyboard stays in the panel meanwhile,
    // so that the keys the author goes on pressing are not the text's beside it (a Ctrl+A and a
    // Backspace there would wipe a chapter), and is back in the field once the run ends. Letters
    // that go up from the panel are the screen's to drop (the workspace's tests).
    void theKeyboardStaysInThePanelWhileTheAgentWorks_data()
    {
        // The two rows can begin with the focus in different places, as a mouse click may move it
        // to the button, while Enter leaves it in the field.
        QTest::addColumn<bool>("byButton");
        QTest::newRow("sent with Enter") << false;
        QTest::newRow("sent with the button") << true;
    }
    void theKeyboardStaysInThePanelWhileTheAgentWorks()
    {
        QFETCH(bool, byButton);
        // Made first, the window goes last: the panel lets go of its inspector before.
        BookBeside window;
        Panel panel;
        panel.rig.provider->script = { ScriptedTurn { {}, {}, {}, true } };
        auto *row = new QHBoxLayout(&window);
        // From here the window is the inspector's parent and would delete it too. The Panel has to
        // destroy it first, which also takes it out of the window's children.
        panel.inspector->setParent(&window);
        row->addWidget(panel.inspector.get());
        QPlainTextEdit *text = window.text;
        row->addWidget(text);
        window.resize(900, 720);
        window.show();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks below make sense only after activation.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        panel.field()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), panel.field());

        panel.type(QStringLiteral("Проверь главу"));
        if (byButton)
            QTest::mouseClick(panel.actionButton(), Qt::LeftButton);
        else
            panel.press(Qt::Key_Return);
        QTRY_VERIFY(panel.chat->isRunning());
        QVERIFY(!panel.field()->isEnabled());
        // Qt moves the focus along the tab order when the focused widget is disabled, and from the
        // field that can lead into the text beside the panel. The focus found here must be on some
        // widget inside the panel.
        QWidget *keyboard = QApplication::focusWidget();
        QVERIFY(keyboard);
        QVERIFY(panel.inspector->isAncestorOf(keyboard));
        // The button now stops the run, and Space presses a focused button: going on typing would
        // cancel the agent.
        QVERIFY(keyboard != panel.actionButton());
        QTest::keyClick(keyboard, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(keyboard, Qt::Key_Backspace);
        QCOMPARE(text->toPlainText(), QString());
        QVERIFY(panel.chat->isRunning());

        // The run's end opens the field again, and the focus must find its own way back; the test
        // does not set it.
        panel.actionButton()->click();
        QVERIFY(panel.idle());
        QTRY_COMPARE(QApplication::focusWidget(), panel.field());
    }

    // A question opens the field for a free answer: stop until the author types, then send,
    // and Enter gives the text as the answer.
    void questionDuringARun()
    {
        // The real tool is used here, not a FakeTool. The second scripted turn comes only after
        // the author's answer has ended the call of the first.
        Panel panel({ std::make_shared<AskAuthorTool>() });
        panel.rig.provider->script = {
            ScriptedTurn::call("q1", "ask_author",
                R"({"question":"Как назвать героя?","options":[{"label":"Анна"},{"label":"Вера"}],"multiSelect":false})"),
            ScriptedTurn::text("Хорошо."),
        };
        panel.inspector->send(QStringLiteral("Придумай имя героине"));
        QTRY_VERIFY(panel.find("agent-question-card"));
        // While it waits for the author the run shows the question card alone, with neither a
        // status nor a line for the tool call.
        QVERIFY(!panel.find("agent-run-status"));
        QVERIFY(!panel.find("agent-tool-activity"));
        QTRY_VERIFY(panel.field()->isEnabled());
        QCOMPARE(panel.field()->placeholderText(), QStringLiteral("Свой вариант ответа"));
        QCOMPARE(panel.actionButton()->objectName(), QStringLiteral("cancel-agent-run"));
        // Blanks are no answer, so the button goes on offering to stop; the first real text turns
        // it into the send button at once.
        panel.type("   ");
        QCOMPARE(panel.actionButton()->objectName(), QStringLiteral("cancel-agent-run"));
        panel.field()->setPlainText("Ольга");
        QCOMPARE(panel.actionButton()->objectName(), QStringLiteral("send-agent-message"));
        // The run is still going, so this Enter reaches the waiting question and does not start a
        // new request.
        panel.press(Qt::Key_Return);
        QVERIFY(panel.idle());
        QTRY_VERIFY(panel.find("agent-question-answered"));
        QCOMPARE(panel.find<QLabel>("agent-question-answer")->text(), QStringLiteral("Ольга"));
        QVERIFY(!panel.find("agent-question-card"));
    }

    // A multi-select answer lists the chosen options in their order, not in the order tapped.
    void multiSelectQuestion()
    {
        Panel panel({ std::make_shared<AskAuthorTool>() });
        panel.rig.provider->script = {
            ScriptedTurn::call("q1", "ask_author",
                R"({"question":"Что усилить?","options":[{"label":"Ритм"},{"label":"Диалоги"},{"label":"Пейзаж","description":"в начале"}],"multiSelect":true})"),
            ScriptedTurn::text("Понял."),
        };
        panel.inspector->send(QStringLiteral("Что улучшить в главе"));
        QTRY_VERIFY(panel.find("agent-question-card"));
        auto *submit = panel.find<QPushButton>("agent-question-submit");
        // Nothing is chosen yet, and an empty choice cannot be submitted.
        QVERIFY(!submit->isEnabled());
        // The taps are 2, 0, 1 and 1 again: the second tap on option 1 takes it back, leaving 0
        // and 2. Listed by position they give "Ритм, Пейзаж", where the order of the taps would
        // give "Пейзаж, Ритм".
        QTest::mouseClick(panel.find("agent-question-option-2"), Qt::LeftButton);
        QTest::mouseClick(panel.find("agent-question-option-0"), Qt::LeftButton);
        QTest::mouseClick(panel.find("agent-question-option-1"), Qt::LeftButton);
        QTest::mouseClick(panel.find("agent-question-option-1"), Qt::LeftButton);
        QVERIFY(submit->isEnabled());
        submit->click();
        QVERIFY(panel.idle());
        // Message 0 is the author's request, message 1 the one that carries the question and its
        // answer.
        QCOMPARE(panel.chat->messages().at(1).question()->answer(), QStringLiteral("Ритм, Пейзаж"));
    }

    // A tool that writes asks first; allowing runs it, refusing does not.
    void confirmation()
    {
        auto rename = std::make_shared<FakeTool>("rename_chapter", ToolRisk::reversibleWrite);
        Panel panel({ rename });
        // Four turns serve two runs, a call and a closing text for each; the second send goes on
        // in the script where the first run stopped.
        panel.rig.provider->script = { ScriptedTurn::call("c1", "rename_chapter", R"({"title":"Зима"})"),
            ScriptedTurn::text("Переименовал."), ScriptedTurn::call("c2", "rename_chapter", "{}"),
            ScriptedTurn::text("Не стал.") };
        panel.inspector->send(QStringLiteral("Переименуй главу"));
        QTRY_VERIFY(panel.find("agent-tool-confirmation"));
        QCOMPARE(panel.find<QLabel>("agent-tool-confirmation-title")->text(),
            QStringLiteral("Разрешить: переименовать главу?"));
        QCOMPARE(panel.find<MorvaneElidedLabel>("agent-tool-confirmation-arguments")->text(),
            QStringLiteral("{\"title\":\"Зима\"}"));
        // The run's own event says it waits; it may reach the status a turn after the card.
        QTRY_COMPARE(panel.text("agent-run-status-label"), QStringLiteral("Ожидаю подтверждения"));
        panel.find<QPushButton>("approve-agent-tool")->click();
        QVERIFY(panel.idle());
        QCOMPARE(rename->calls.size(), 1);
        QTRY_VERIFY(!panel.find("agent-tool-confirmation"));

        panel.inspector->send(QStringLiteral("Переименуй ещё раз"));
        QTRY_VERIFY(panel.find("agent-tool-confirmation"));
        // An empty argument object gives no arguments label at all, not an empty one.
        QVERIFY(!panel.find("agent-tool-confirmation-arguments"));
        panel.find<QPushButton>("deny-agent-tool")->click();
        QVERIFY(panel.idle());
        QCOMPARE(rename->calls.size(), 1);
    }

    // A run of text with nowhere to break keeps every card inside the panel: the arguments of a
    // confirmation wrap anywhere and are shown whole, and a long word elsewhere widens nothing.
    void longUnbreakableTextStaysInsideThePanel_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("card");
        // Five hundred letters with no space or hyphen leave ordinary word wrap no place to break.
        const QString id(500, QLatin1Char('a'));
        QTest::newRow("confirmation with a long id")
            << "rename_chapter" << QStringLiteral(R"({"chapterId":"%1","title":"Зима"})").arg(id)
            << "agent-tool-confirmation";
        // One arg() call fills both places of %1, so the long word stands in the question and in
        // the option's label.
        QTest::newRow("question with a long word")
            << "ask_author"
            << QStringLiteral(R"({"question":"Какой id? %1","options":[{"label":"%1"}],"multiSelect":false})").arg(id)
            << "agent-question-card";
    }
    void longUnbreakableTextStaysInsideThePanel()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, card);
        // Both tools are offered in both rows, so the same body serves a call to either.
        Panel panel({ std::make_shared<FakeTool>("rename_chapter", ToolRisk::reversibleWrite),
            std::make_shared<AskAuthorTool>() });
        panel.rig.provider->script = { ScriptedTurn::call("c1", tool, arguments.toUtf8().constData()),
            ScriptedTurn::text("Готово.") };
        panel.inspector->send(QStringLiteral("Сделай"));
        QTRY_VERIFY(panel.find(card));
        QWidget *viewport = panel.inspector->chatList()->viewport();
        // Maps each visible entry of the list into viewport coordinates and compares its edges.
        // QRect::right() is left + width - 1, the last column covered, so an entry 360 wide at 0
        // ends at 359 and fits a viewport of 360; a right edge equal to the width is already one
        // column too far.
        const auto insideViewport = [&] {
            for (QWidget *entry : panel.inspector->chatList()->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                const QRect shown(entry->mapTo(viewport, QPoint(0, 0)), entry->size());
                if (entry->isVisible() && (shown.left() < 0 || shown.right() >= viewport->width()))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(insideViewport());
        // The card is narrowed with the list's next layout, not at once.
        QTRY_VERIFY(panel.find(card)->width() <= viewport->width());
        QVERIFY(panel.inspector->chatList()->widget()->width() <= viewport->width());
        // Only the confirmation has this label, so for the question row the checks end above.
        if (auto *text = panel.find<MorvaneElidedLabel>("agent-tool-confirmation-arguments")) {
            QCOMPARE(text->text(), arguments);
            QVERIFY(!text->isElided());
            QVERIFY(text->mapTo(viewport, QPoint(text->width(), 0)).x() <= viewport->width());
            // A label lower than its wrapped text needs would hide the last lines, even with
            // nothing elided.
            QVERIFY(text->height() >= text->heightForWidth(text->width()));
        }
    }

    // A failed run shows what went wrong; retrying runs the last request again.
    void errorCard()
    {
        Panel panel;
        // The first turn fails and the second answers. Nothing runs again by itself: idle()
        // returns after the failure, and the second turn is used only when the retry button is
        // clicked.
        panel.rig.provider->script
            = { ScriptedTurn { {}, {},
                    AgentFailure::http(429, "Сервер модели ответил кодом 429: Too Many Requests."),
                    false },
                  ScriptedTurn::text("Теперь получилось.") };
        panel.inspector->send(QStringLiteral("Проверь главу"));
        QVERIFY(panel.idle());
        QTRY_VERIFY(panel.find("agent-error-card"));
        // The heading is the panel's own wording for the failure, while the detail repeats the
        // failure's text as it came.
        QCOMPARE(panel.find<QLabel>("agent-error-heading")->text(),
            QStringLiteral("Слишком много запросов подряд — подождите немного и повторите."));
        QCOMPARE(panel.find<QLabel>("agent-error-detail")->text(),
            QStringLiteral("Сервер модели ответил кодом 429: Too Many Requests."));
        panel.find<QPushButton>("retry-agent-run")->click();
        QVERIFY(panel.idle());
        QTRY_VERIFY(!panel.find("agent-error-card"));
        QCOMPARE(panel.chat->messages().last().text(), QStringLiteral("Теперь получилось."));
    }

    // A run stopped by its own limit keeps why in the transcript, and its error card shows the
    // same words below the heading, as every error card shows its failure's words.
    void aStoppedRunSaysWhyOnItsCard()
    {
        Panel panel;
        const QString why = QStringLiteral("Агент остановлен: больше 50 обращений к модели за один "
                                           "запуск. Напишите, как продолжить.");
        // The failure is scripted directly, which gives the limit's outcome without fifty model
        // calls.
        panel.rig.provider->script
            = { ScriptedTurn { {}, {}, AgentFailure(AgentFailureKind::limit, why), false } };
        panel.inspector->send(QStringLiteral("Проверь главу"));
        QVERIFY(panel.idle());
        QTRY_VERIFY(panel.find("agent-error-card"));
        // Searched within the card itself, so that the same words in the transcript cannot satisfy
        // the check.
        auto *detail = panel.find("agent-error-card")->findChild<QLabel *>("agent-error-detail");
        QVERIFY(detail);
        QCOMPARE(detail->text(), why);
        QCOMPARE(panel.chat->messages().last().text(), why);
    }

    // Three proposals, the middle one refused: two cards that open their edit in the text and
    // one that says why it failed; the finished ones stay in the transcript after the run.
    void batchOfCorrections()
    {
        auto propose = std::make_shared<FakeTool>("propose_edits", ToolRisk::reversibleWrite);
        // The future is ready when returned, so the tool ends as soon as it is called. The result
        // refers to the edits by index: 0 and 2 were made, 1 has an error. A card must find its id
        // by that index and not by place in the list, where edit-c would fall on the second edit.
        propose->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(argumentsOf(
                R"({"edits":[{"index":0,"editId":"edit-a"},{"index":2,"editId":"edit-c"}],"errors":[{"index":1,"error":"Фрагмент не найден"}]})"));
        };
        Panel panel({ propose });
        // The fake tool is a writing one; without this the run would stop at a confirmation card.
        panel.chat->setAllowActionsWithoutConfirmation(true);
        // The second turn stays open so that the cards are seen while the run is still going; the
        // refused one is shown only then.
        panel.rig.provider->script = {
            ScriptedTurn::call("c1", "propose_edits",
                R"({"edits":[{"anchorQuote":"Было","replacement":"Стало"},{"anchorQuote":"Нет"},{"anchorQuote":"Ещё","replacement":"Иначе","reason":"Ритм"}]})"),
            ScriptedTurn { {}, {}, {}, true },
        };
        panel.inspector->send(QStringLiteral("Поправь главу"));
        QTRY_VERIFY(panel.find("agent-correction-failed"));
        QVERIFY(panel.find("agent-correction-edit-a"));
        QVERIFY(panel.find("agent-correction-edit-c"));
        QCOMPARE(panel.find<QLabel>("agent-correction-error")->text(), QStringLiteral("Фрагмент не найден"));
        // findChild compares the whole name. An open button is named by this prefix and its edit
        // id, so this looks for a button made with no id.
        QVERIFY(!panel.find("agent-correction-failed")->findChild<QWidget *>("agent-correction-open-"));
        panel.find<QPushButton>("agent-correction-open-edit-c")->click();
        QCOMPARE(panel.opened, QStringList { "edit-c" });

        // The end of the run leaves only what the transcript keeps: the card of the refused
        // proposal goes, and edit-a stays with a button that opens it.
        panel.chat->cancel();
        QTRY_VERIFY(!panel.find("agent-correction-failed"));
        QVERIFY(panel.find("agent-correction-edit-a"));
        QVERIFY(panel.find("agent-correction-open-edit-a"));
    }

    // New text of the agent, as the card shows it live and as the transcript keeps it after
    // the run: a line of context and the new text, with no struck-out old text.
    void appendedTextCard()
    {
        auto append = std::make_shared<FakeTool>("propose_append", ToolRisk::reversibleWrite);
        append->work = [](const JsonValue &, const ToolExecutionContext &) {
            return QtFuture::makeReadyFuture(argumentsOf(R"({"editId":"edit-n"})"));
        };
        Panel panel({ append });
        panel.chat->setAllowActionsWithoutConfirmation(true);
        panel.rig.provider->script = {
            ScriptedTurn::call("c1", "propose_append", R"({"content":"Новый абзац.","reason":"Концовка"})"),
            ScriptedTurn::text(QStringLiteral("Дописал.")),
        };
        panel.inspector->send(QStringLiteral("Допиши"));
        // The run is over before the card is looked at, so this is the card as the transcript
        // keeps it.
        QVERIFY(panel.idle());
        QTRY_VERIFY(panel.find("agent-correction-edit-n"));
        QWidget *card = panel.find("agent-correction-edit-n");
        const QList<QFrame *> lines = card->findChildren<QFrame *>(QStringLiteral("agent-diff-line"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0)->findChild<MorvaneElidedLabel *>()->text(), QStringLiteral("Новый текст главы"));
        QCOMPARE(lines.at(1)->findChild<MorvaneElidedLabel *>()->text(), QStringLiteral("Новый абзац."));
    }

    // A correction still being made is pending and cannot be opened.
    void pendingCorrection()
    {
        auto propose = std::make_shared<FakeTool>("propose_edit", ToolRisk::reversibleWrite);
        // The promise is shared by the test and the tool's closure, since a QPromise cannot be
        // copied. It must outlive the call: destroying it unfinished would cancel the future the
        // run waits on.
        auto held = std::make_shared<QPromise<JsonValue>>();
        propose->work = [held](const JsonValue &, const ToolExecutionContext &) {
            // Started by the call, the future stays without a result until the test adds one,
            // which holds the correction in its pending state.
            held->start();
            return held->future();
        };
        Panel panel({ propose });
        panel.chat->setAllowActionsWithoutConfirmation(true);
        // Only one turn is scripted; the model turn after the result gets the provider's own
        // reply, and that ends the run.
        panel.rig.provider->script = { ScriptedTurn::call("c1", "propose_edit", R"({"anchorQuote":"Было","replacement":"Стало"})") };
        panel.inspector->send(QStringLiteral("Поправь фразу"));
        QTRY_VERIFY(panel.find("agent-correction-pending"));
        QCOMPARE(panel.find("agent-correction-pending")->accessibleName(), QStringLiteral("Агент вносит корректировку"));
        // The pattern covers any edit id: none is known yet, so no open button may exist under any
        // name.
        QVERIFY(panel.inspector->findChildren<QPushButton *>(QRegularExpression("^agent-correction-open-")).isEmpty());
        // The result has to be added before finish(), after which the promise takes no more.
        held->addResult(argumentsOf(R"({"editId":"edit-1"})"));
        held->finish();
        QTRY_VERIFY(panel.find("agent-correction-open-edit-1"));
        QVERIFY(panel.idle());
    }

    // While the answer streams, only its text is laid out again: the widgets of the transcript
    // and the streaming text itself stay the same objects.
    void streamingUpdatesInPlace()
    {
        Panel panel;
        panel.inspector->send(QStringLiteral("Проверь главу"));
        QVERIFY(panel.idle());
        // Builds the widgets now, so the earlier answer's widget can be remembered before the
        // stream begins.
        panel.inspector->refreshNow();
        QWidget *earlier = panel.find("agent-message");
        QVERIFY(earlier);

        // The stream is fed by hand and not by the provider, so the test decides when each piece
        // arrives.
        auto *stream = new AgentEventStream;
        panel.chat->run().start(stream);
        stream->add(AgentTextDelta { QStringLiteral("Первая ") });
        QTRY_VERIFY(panel.find<QWidget>("agent-run-text-0"));
        // The pointer is kept to compare identity later; equal text in a rebuilt widget would not
        // pass.
        QWidget *streaming = panel.find<QWidget>("agent-run-text-0");
        for (const char *piece : { "часть ", "ответа ", "**агента**" })
            stream->add(AgentTextDelta { QString::fromUtf8(piece) });
        QTRY_COMPARE(streaming->findChild<AgentMarkdownView *>()->markdown(),
            QStringLiteral("Первая часть ответа **агента**"));
        QCOMPARE(panel.find<QWidget>("agent-run-text-0"), streaming);
        QCOMPARE(panel.find("agent-message"), earlier);
        // The asterisks are gone from the laid-out text: they were read as emphasis although the
        // answer is still streaming.
        QVERIFY(streaming->findChild<AgentMarkdownView *>()->document()->toPlainText().endsWith("агента"));

        // A long answer keeps the list at its end.
        for (int i = 0; i < 60; ++i)
            stream->add(AgentTextDelta { QStringLiteral("\n\nЕщё один абзац ответа, номер %1.").arg(i) });
        QScrollBar *bar = panel.inspector->chatList()->verticalScrollBar();
        // The first half is needed: a list too short to scroll has value and maximum both 0 and
        // would pass on the second half alone.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        // The test does not finish this stream, so the run is cancelled before the panel goes.
        panel.chat->cancel();
    }

    // The dialogues: nothing to choose at first; after a turn a new dialogue can start and the
    // picker offers the active one (checked) and the one with content, never an empty one.
    void sessions()
    {
        Panel panel;
        // An empty first dialogue enables neither button: there is nothing to leave and nothing to
        // go back to.
        QVERIFY(!panel.find("new-agent-session")->isEnabled());
        QVERIFY(!panel.find("agent-session-picker")->isEnabled());
        QCOMPARE(panel.find<QLabel>("agent-panel-subtitle")->text(), QStringLiteral("Fake"));

        panel.inspector->send(QStringLiteral("Проверь главу"));
        QVERIFY(panel.idle());
        QTRY_VERIFY(panel.find("new-agent-session")->isEnabled());
        QCOMPARE(panel.find("agent-session-picker")->toolTip(), QStringLiteral("Предыдущие диалоги"));
        QTest::mouseClick(panel.find("new-agent-session"), Qt::LeftButton);
        QTRY_VERIFY(panel.find("agent-session-picker")->isEnabled());
        // The new dialogue is empty, so another cannot be started from it, though the picker now
        // opens for the earlier one.
        QVERIFY(!panel.find("new-agent-session")->isEnabled());
        QTRY_VERIFY(!panel.find("agent-user-message"));

        // The picker lists the earlier dialogue; choosing it brings its transcript back.
        const QString fresh = panel.chat->activeSession().id();
        QTest::mouseClick(panel.find("agent-session-picker"), Qt::LeftButton);
        QWidget *menu = nullptr;
        // The assignment sits inside the macro, which evaluates it again until the menu exists and
        // leaves the pointer for the lines below.
        QTRY_VERIFY((menu = panel.inspector->window()->findChild<QWidget *>("agent-session-menu")));
        // The new dialogue is at 0, so the one left behind is at 1.
        const QString earlier = panel.chat->sessions().at(1).id();
        QVERIFY(menu->findChild<QWidget *>("agent-session-" + fresh));
        QWidget *row = menu->findChild<QWidget *>("agent-session-" + earlier);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE(panel.chat->activeSession().id(), earlier);
        QTRY_VERIFY(panel.find("agent-user-message"));

        // Starting a new dialogue twice in a row must not add a second empty entry to the choices:
        // the active one comes first, empty as it is, then the one with content, and any other
        // empty one is left out.
        panel.chat->newSession();
        panel.chat->newSession();
        const QList<AgentSession> choices = agentSessionChoices(panel.chat->sessions(), panel.chat->activeSession().id());
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices.at(0).id(), panel.chat->activeSession().id());
        QCOMPARE(choices.at(1).title(), QStringLiteral("Проверь главу"));
    }

    void characterFocus()
    {
        Panel panel;
        // Only one id gives the name Анна, so the label below also proves that the id reached this
        // lookup unchanged.
        panel.rig.characterContext = [](const QString &id) {
            return std::optional(AgentCharacterContext { "Карточка", id == "char-anna" ? "Анна" : "?" });
        };
        panel.chat.reset();
        panel.chat = panel.rig.make();
        panel.inspector = std::make_unique<AgentInspector>(*panel.chat, nullptr);
        panel.inspector->show();
        QVERIFY(panel.find("agent-character-focus")->isHidden());
        panel.chat->focusOnCharacter(QStringLiteral("char-anna"));
        QTRY_VERIFY(panel.find("agent-character-focus")->isVisible());
        QCOMPARE(panel.find<QLabel>("agent-character-focus-label")->text(), QStringLiteral("Контекст: Анна"));
        panel.find<QAbstractButton>("clear-agent-character-focus")->click();
        // The controller forgets the character at the click itself; the bar may be hidden by a
        // later update, so that check waits.
        QVERIFY(!panel.chat->characterFocusId());
        QTRY_VERIFY(panel.find("agent-character-focus")->isHidden());
    }

    void permissions()
    {
        Panel panel;
        // The same button is read again after the setting changes, so it has to be updated in
        // place and not replaced.
        auto *toggle = panel.find<QAbstractButton>("agent-permissions-toggle");
        QCOMPARE(toggle->toolTip(), QStringLiteral("Разрешения агента"));
        toggle->click();
        QVERIFY(panel.inspector->composer()->permissionsOpen());
        QTRY_VERIFY(panel.find("agent-permissions-panel")->isVisible());
        panel.find<QCheckBox>("agent-auto-approve-checkbox")->click();
        QVERIFY(panel.chat->allowActionsWithoutConfirmation());
        QTRY_COMPARE(toggle->toolTip(), QStringLiteral("Действия разрешены без вопросов"));
        panel.find<QAbstractButton>("close-agent-permissions")->click();
        QVERIFY(!panel.inspector->composer()->permissionsOpen());
        QTRY_VERIFY(panel.find("agent-permissions-panel")->isHidden());
        // Closing the panel only hides it; the permission given there stays in force.
        QVERIFY(panel.chat->allowActionsWithoutConfirmation());
    }

    // An image the model names is neither read nor drawn, however the answer names it (%1 a file
    // URL, %2 an absolute path, %3 a name relative to the working folder): the reader sees its alt
    // text, where a plain document given the same answer draws the file.
    void markdownImagesShowTheirAltText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inline") << QStringLiteral("Смотрите ![Карта](%1) ниже.") << QStringLiteral("Смотрите Карта ниже.");
        QTest::newRow("relative") << QStringLiteral("Смотрите ![Карта](%3) ниже.") << QStringLiteral("Смотрите Карта ниже.");
        QTest::newRow("absolute path") << QStringLiteral("![Карта](%2)") << QStringLiteral("Карта");
        QTest::newRow("titled") << QStringLiteral("![Карта](%3 \"Север\")") << QStringLiteral("Карта");
        QTest::newRow("reference") << QStringLiteral("Вот ![Карта][план].\n\n[план]: %3") << QStringLiteral("Вот Карта.");
        QTest::newRow("inside a link") << QStringLiteral("[![Карта](%3)](https://example.org)") << QStringLiteral("Карта");
        QTest::newRow("two in a row") << QStringLiteral("![Карта](%3)![Карта](%3)") << QStringLiteral("КартаКарта");
        QTest::newRow("in a list") << QStringLiteral("- пункт ![Карта](%3)") << QStringLiteral("пункт Карта");
        // Raw HTML is not turned into an image here, so the tag itself is expected as text; only
        // its beginning is compared.
        QTest::newRow("raw html") << QStringLiteral("Смотрите <img src=\"%3\">.") << QStringLiteral("Смотрите <img src=");
    }
    void markdownImagesShowTheirAltText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = folder.filePath("secret.png");
        QVERIFY(picture.save(path));
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        // Set right after the change of folder, so the process gets its working folder back even
        // when a check returns early. It is declared after the temporary folder and therefore runs
        // before that is removed.
        const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
        const QString answer = markdown.arg(QUrl::fromLocalFile(path).toString(), path, QStringLiteral("secret.png"));

        // A control: an ordinary QTextDocument given the same answer must draw red, or the missing
        // red in the view would prove nothing. The raw HTML row is left out of it.
        if (!markdown.contains(QStringLiteral("<img"))) {
            QTextDocument plain;
            plain.setMarkdown(answer);
            plain.setTextWidth(300);
            QImage control(300, 200, QImage::Format_RGB32);
            control.fill(Qt::white);
            QPainter painter(&control);
            plain.drawContents(&painter);
            painter.end();
            QVERIFY(containsRed(control));
        }

        AgentMarkdownView view(answer);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY2(!containsRed(view.grab().toImage()), "the file's picture was drawn");
        // No fragment may carry an image format. A picture could be missing from the grab and
        // still be in the document, for instance below the 200 pixels shown.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isImageFormat());
        }
        QVERIFY2(view.document()->toPlainText().contains(shown), qPrintable(view.document()->toPlainText()));
        // QTextDocument keeps this character in the place of an embedded object such as an image.
        QVERIFY(!view.document()->toPlainText().contains(QChar::ObjectReplacementCharacter));
    }

    // A link's title is its tooltip, and a tooltip that looks like markup would be drawn as such
    // (loading what an "<img>" names): the title reads as written.
    void markdownLinkTitlesAreShownAsWritten()
    {
        // Drawn as HTML this would come out as "Север & юг" without its tags, so only an escaped
        // tooltip gives the title back whole.
        const QString title = QStringLiteral("<img src=secret.png><b>Север</b> & юг");
        AgentMarkdownView view(QStringLiteral("[карта](https://example.org/map \"%1\") и [план](https://example.org \"План\")").arg(title));
        QStringList shown;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QString tip = it.fragment().charFormat().toolTip();
                if (tip.isEmpty())
                    continue;
                // What Qt's tooltip draws for it.
                QTextDocument drawn;
                // Qt uses the same function to tell whether a tooltip is rich text, so this
                // follows the tooltip's own path. The title "План" has no markup and has to come
                // through unchanged as well.
                if (Qt::mightBeRichText(tip))
                    drawn.setHtml(tip);
                else
                    drawn.setPlainText(tip);
                shown.append(drawn.toPlainText());
            }
        }
        QCOMPARE(shown, (QStringList { title, QStringLiteral("План") }));
    }

    // Only web and mail links open, and only on a click.
    void markdownLinks()
    {
        AgentMarkdownView view(QStringLiteral("[сайт](https://example.org/a)"));
        QList<QUrl> openedLinks;
        // The opener is set for the class and not for one view, and it refers to a local list, so
        // it must be taken back before the function ends.
        AgentMarkdownView::setLinkOpener([&](const QUrl &link) { openedLinks.append(link); });
        // The signal is emitted directly, in place of a click. Of the five links, the file and
        // javascript ones are dropped and the other three arrive in order.
        for (const char *link : { "https://example.org/a", "mailto:author@example.org", "file:///etc/passwd",
                 "javascript:alert(1)", "http://example.org" })
            emit view.anchorClicked(QUrl(QString::fromLatin1(link)));
        AgentMarkdownView::setLinkOpener(nullptr);
        QCOMPARE(openedLinks,
            (QList<QUrl> { QUrl("https://example.org/a"), QUrl("mailto:author@example.org"), QUrl("http://example.org") }));
    }

    void placeholder()
    {
        int settings = 0;
        int retries = 0;
        // The values are whether the agent is starting, why it failed, the provider's name, and
        // the actions for the settings and retry buttons.
        AgentInspectorPlaceholder failed({ false, QStringLiteral("Ключ API не задан."), QStringLiteral("GigaChat"),
            [&] { ++settings; }, [&] { ++retries; } });
        QCOMPARE(failed.findChild<QLabel *>("agent-placeholder-text")->text(), QStringLiteral("Ключ API не задан."));
        QCOMPARE(failed.findChild<QLabel *>("agent-panel-subtitle")->text(), QStringLiteral("GigaChat"));
        QCOMPARE(failed.findChild<QLabel *>("agent-panel-title")->text(), QStringLiteral("Агент"));
        // There is no chat behind a placeholder, so its header has no button for a new dialogue.
        QVERIFY(!failed.findChild<QWidget *>("new-agent-session"));
        failed.findChild<QPushButton *>("open-agent-settings-from-panel")->click();
        failed.findChild<QPushButton *>("retry-agent-start")->click();
        QCOMPARE(settings, 1);
        QCOMPARE(retries, 1);

        // With no reason to show, the placeholder falls back to a general sentence.
        AgentInspectorPlaceholder idle({ false, std::nullopt, QStringLiteral("DeepSeek"), {}, {} });
        QCOMPARE(idle.findChild<QLabel *>("agent-placeholder-text")->text(), QStringLiteral("Агент пока недоступен."));

        // While the agent starts, the starting widget is shown and the settings button is not
        // made.
        AgentInspectorPlaceholder starting({ true, std::nullopt, QStringLiteral("DeepSeek"), {}, {} });
        QVERIFY(starting.findChild<QWidget *>("agent-starting"));
        QVERIFY(!starting.findChild<QWidget *>("open-agent-settings-from-panel"));
    }
};

MORVANE_TEST(TestAgentInspector)
#include "tst_agent_inspector.moc"
