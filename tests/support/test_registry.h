// Registers a Qt Test class under its file's stem, so that one executable per area runs each file
// as its own CTest test:  MORVANE_TEST(TestClass)  at the end of tst_something.cpp.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace morvane::test {

bool registerTest(const char *file, std::function<std::unique_ptr<QObject>()> make);
// The stem of the test file being run, which names it to a copy of the program.
QString currentTestFile();

} // namespace morvane::test

#define MORVANE_TEST(TestClass)                                                                    \
    static const bool morvaneTestRegistered_##TestClass = ::morvane::test::registerTest(           \
        __FILE__, [] { return std::unique_ptr<QObject>(new TestClass); });
