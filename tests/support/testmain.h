// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QtTest>

namespace testsupport {

// Runs before the application object exists: headless platform, a private
// settings folder (the user's own settings are never touched) and a fixed
// application name.
void PrepareEnvironment();
// Runs once the application object exists.
void AfterApplication();
// The private settings folder of this test run.
QString SettingsFolder();

} // namespace testsupport

// QTEST_MAIN with the environment above.
#define KARVELIN_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        testsupport::PrepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        testsupport::AfterApplication();                                                           \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
