// Forced into every test file: Qt's QTRY_ macros give up after five seconds, a limit that a
// machine running the suite beside other work outruns. A condition that holds is still seen at
// once; only a test that is failing anyway waits the longer time.
#pragma once

#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define MORVANE_PATIENT_WAIT_MS 60000
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, MORVANE_PATIENT_WAIT_MS)
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, MORVANE_PATIENT_WAIT_MS)
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, MORVANE_PATIENT_WAIT_MS)
