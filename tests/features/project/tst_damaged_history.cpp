// A project file whose history section cannot be opened: the book still opens, its text is saved
// as always, the history section goes into every later file exactly as it was read, and history
// operations say why they cannot run.
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "repository_book_fixture.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTest>
#include <QtEndian>

using namespace morvane;
using test::await;
using test::Book;
using test::chapter;
using test::failureOf;

namespace {

// Compared with startsWith, so whatever follows this opening in a message is left free.
const QString kHistoryFailure = QStringLiteral("Историю версий этого проекта не удалось открыть");

// The history section is the last one: it starts where the content section ends and runs to the
// end of the file.
QByteArray historySectionOf(const QByteArray &file)
{
    // The content length is a little-endian 64-bit number at byte 12, so the file must have at
    // least 20 bytes.
    const qint64 contentLength = qFromLittleEndian<qint64>(file.constData() + 12);
    return file.mid(MrvContainerCodec::kSectionTableEnd + contentLength);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestDamagedHistory : public QObject
{
    Q_OBJECT

private slots:
    void theTextIsSavedAndTheHistoryCarriedAsItWasRead()
    {
        Book book;
        QObject context;
        // Closed before the file is damaged, so that the opening below starts from the file and
        // not from this folder.
        await(closeWorkingFolder(book.session->workspacePath(), &context));
        QByteArray bytes = book.fileBytes();
        const qsizetype historyStart = bytes.size() - historySectionOf(bytes).size();
        // XOR with a non-zero value is sure to change the byte, and the file keeps its length, so
        // the section boundaries still hold and only the history is damaged.
        bytes[historyStart + 40] = char(bytes.at(historyStart + 40) ^ 0x5A);
        writeBytes(book.session->filePath(), bytes);
        const QByteArray damaged = historySectionOf(bytes);

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        QString previous = QStringLiteral("Текст c2");
        // The second round opens the file the first one wrote: it must find the text of round 0
        // there, and the damaged section has to survive being carried over once more.
        for (int round = 0; round < 2; ++round) {
            // Stored in the book so that its helpers and its destructor work on the folder now
            // open, not on the one closed earlier.
            book.session = await(opener.open(book.session->filePath()));
            const QString folder = book.session->workspacePath();
            QVERIFY(failureOf(WorkspaceHistoryRestore::whenReady(folder)).startsWith(kHistoryFailure));
            QCOMPARE(await(book.repository->readChapter(*book.session, "c2")).blocks().first().text(),
                     previous);

            const QString text = QStringLiteral("Написано без истории, круг %1").arg(round);
            QCOMPARE(failureOf(book.repository->save(*book.session, chapter("c2", "Глава c2", text))),
                     QString());
            QVERIFY(failureOf(book.repository->readHistory(*book.session)).startsWith(kHistoryFailure));
            QVERIFY(failureOf(book.repository->fixateChanges(*book.session, "Не выйдет"))
                        .startsWith(kHistoryFailure));

            const QFuture<void> closed = closeWorkingFolder(folder, &context);
            QVERIFY(test::settle(closed));
            QCOMPARE(test::failureMessage(closed), QString());
            QVERIFY(!QDir(folder).exists());
            QCOMPARE(book.chapterInFile("c2"), text);
            // Compared byte for byte: a section that was dropped or written in another form would
            // not match.
            QCOMPARE(historySectionOf(book.fileBytes()), damaged);
            previous = text;
        }
    }
};

MORVANE_TEST(TestDamagedHistory)
#include "tst_damaged_history.moc"
