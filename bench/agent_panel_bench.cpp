// The agent panel while an answer streams into a dialogue of 200 messages of Russian prose:
// the UI thread's work for one streamed piece (the panel's update, its layout and a full repaint
// of the panel), against laying out and drawing the same growing answer in a bare text document
// of the same width, and against the goal of 4 ms.
#include "core/ui/morvane_theme.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/application/agent_event_stream.h"
#include "features/ai/presentation/agent_inspector.h"
#include "support/median_millis.h"
#include "support/russian_prose.h"
#include "support/widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QTextDocument>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

constexpr int kMessages = 200;
constexpr int kPanelWidth = 380;
constexpr int kPanelHeight = 900;
// The chat list's text column: the panel less the list's side padding.
constexpr int kTextWidth = kPanelWidth - 28;

class StoredDialogue : public AgentSessionStore
{
public:
    explicit StoredDialogue(AgentSession session)
        : m_session(std::move(session))
    { }
    QFuture<AgentSessionStoreState> load() override
    {
        return QtFuture::makeReadyFuture(AgentSessionStoreState { { m_session }, m_session.id() });
    }
    QFuture<void> save(const AgentSessionStoreState &) override { return QtFuture::makeReadyFuture(); }

private:
    AgentSession m_session;
};

QStringList proseParagraphs(int count)
{
    QStringList paragraphs;
    const MorvaneDocument chapter = novelChapter(count);
    for (const MorvaneBlock &block : chapter.blocks())
        paragraphs.append(block.text());
    return paragraphs;
}

// 100 questions of the author and 100 answers of two paragraphs with a little Markdown.
AgentSession dialogue(const QStringList &prose)
{
    QList<AgentChatMessage> messages;
    for (int i = 0; i < kMessages; ++i) {
        const QString &paragraph = prose.at(i % prose.size());
        if (i % 2 == 0)
            messages.append(AgentChatMessage(AgentChatRole::user, paragraph.left(160)));
        else
            messages.append(AgentChatMessage(AgentChatRole::assistant,
                QStringLiteral("**Замечание.** ") + paragraph + QStringLiteral("\n\n- ") + prose.at((i + 7) % prose.size())));
    }
    return AgentSession(QStringLiteral("session-1"), QStringLiteral("Разбор главы"), UtcTime::now(), messages);
}

// The streamed answer in pieces of a few words, as a model sends them.
QStringList streamedPieces(const QStringList &prose, int words)
{
    QStringList pieces;
    QStringList all;
    for (const QString &paragraph : prose)
        all += paragraph.split(QLatin1Char(' '));
    for (int i = 0; i < words; i += 3)
        pieces.append(all.mid(i, 3).join(QLatin1Char(' ')) + QLatin1Char(' '));
    return pieces;
}

double millisSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_StreamedPieceIntoLongDialogue(benchmark::State &state)
{
    const QStringList prose = proseParagraphs(120);
    AgentChatDependencies deps { nullptr,
        ModelDescriptor(QStringLiteral("deepseek"), QStringLiteral("deepseek-chat"), QStringLiteral("DeepSeek V3"),
            { ModelCapability::toolCalling }, 128000),
        {}, {}, MorvaneToolRegistry(QList<MorvaneToolPointer>()), {}, {}, {}, std::make_shared<StoredDialogue>(dialogue(prose)), {} };
    AgentChatController chat(deps);
    QFuture<void> restored = chat.restoreSessions();
    while (!restored.isFinished())
        QCoreApplication::processEvents();

    AgentInspector panel(chat, nullptr);
    panel.resize(kPanelWidth, kPanelHeight);
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
    panel.render(&frame);

    const QStringList pieces = streamedPieces(prose, 600);
    std::vector<double> update;
    std::vector<double> floor;
    for (auto _ : state) {
        auto *stream = new AgentEventStream;
        chat.run().start(stream);
        QCoreApplication::processEvents();
        QString answer;
        QTextDocument bare;
        bare.setDefaultFont(theme::interfaceFont(12));
        bare.setDocumentMargin(0);
        for (const QString &piece : pieces) {
            answer += piece;
            stream->add(AgentTextDelta { piece });
            // Delivered first: the stream's own queue is not the panel's work.
            QCoreApplication::processEvents();

            QElapsedTimer timer;
            timer.start();
            panel.refreshNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            panel.render(&frame);
            update.push_back(millisSince(timer));

            // The rival: the same text set on a bare document at the same width, laid out and
            // drawn once.
            timer.restart();
            bare.setMarkdown(answer);
            bare.setTextWidth(kTextWidth);
            benchmark::DoNotOptimize(bare.size());
            QPainter painter(&frame);
            bare.drawContents(&painter, QRectF(0, 0, kTextWidth, kPanelHeight));
            painter.end();
            floor.push_back(millisSince(timer));
        }
        chat.cancel();
        QCoreApplication::processEvents();
    }
    state.counters["update_median_ms"] = median(update);
    state.counters["update_p99_ms"] = percentile(update, 0.99);
    state.counters["bare_document_floor_ms"] = median(floor);
    state.counters["update_vs_bare_document_ratio"] = median(update) / median(floor);
    state.counters["update_vs_goal_4ms_ratio"] = median(update) / 4.0;
}

} // namespace

BENCHMARK(BM_StreamedPieceIntoLongDialogue)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
