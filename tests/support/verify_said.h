// A check on a program the test ran, failed with all the program said. Qt Test cuts a failure's
// message at a kilobyte: the first lines of a program's output filled it, and the end that tells
// why (how the program ended, a library's assertion, what its display server said) was cut off.
// The whole text goes to the test's log first, then the check fails with a short message.
#pragma once

#include <QDebug>
#include <QTest>

#define MORVANE_VERIFY_SAID(statement, said)                                                       \
    do {                                                                                           \
        if (!static_cast<bool>(statement)) {                                                       \
            qWarning().noquote() << (said);                                                        \
            QTest::qFail("'" #statement "' returned FALSE; what the run said is logged above",     \
                __FILE__, __LINE__);                                                               \
            return;                                                                                \
        }                                                                                          \
    } while (false)
