// A closed book's memory goes back once the program has been left alone, unless a book has been
// opened meanwhile: that book takes the freed memory up again, and giving it back would only have
// its opening pay for every page once more. What a long work freed goes back the same way.
#include "app/idle_memory_give_back.h"

#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;

class TestIdleMemoryGiveBack : public QObject
{
    Q_OBJECT

private slots:
    void givesBackWhatNoBookTookUp_data()
    {
        QTest::addColumn<bool>("bookOpened");
        QTest::newRow("left alone") << false;
        QTest::newRow("a book opened meanwhile") << true;
    }

    void givesBackWhatNoBookTookUp()
    {
        QFETCH(bool, bookOpened);
        bool opened = false;
        int asked = 0;
        IdleMemoryGiveBack giveBack(
            [&] {
                ++asked;
                return !opened;
            },
            10ms);
        QSignalSpy settled(&giveBack, &IdleMemoryGiveBack::settled);
        giveBack.bookClosed();
        opened = bookOpened;
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 60000);
        QCOMPARE(settled.at(0).at(0).toBool(), !bookOpened);
        QCOMPARE(asked, 1);
        // The next close waits again.
        opened = false;
        giveBack.bookClosed();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 2, 60000);
        QVERIFY(settled.at(1).at(0).toBool());
    }

    // What a long work of the open book freed (a Word import) is of use to nobody: it goes back
    // with the book still open. Only that once: a book closed later asks again.
    void givesBackWhatAWorkFreedWhileTheBookIsOpen()
    {
        IdleMemoryGiveBack giveBack([] { return false; }, 10ms);
        QSignalSpy settled(&giveBack, &IdleMemoryGiveBack::settled);
        giveBack.workEnded();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 60000);
        QVERIFY(settled.at(0).at(0).toBool());
        giveBack.bookClosed();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 2, 60000);
        QVERIFY(!settled.at(1).at(0).toBool());
    }
};

MORVANE_TEST(TestIdleMemoryGiveBack)
#include "tst_idle_memory_give_back.moc"
