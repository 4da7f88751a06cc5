#ifndef TESTMAIN_H
#define TESTMAIN_H

#include <QApplication>
#include <QStandardPaths>
#include <QtTest>

// Like QTEST_MAIN, but settings land in Qt's test locations, never in the
// user's own configuration folder.
#define VZ_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif // TESTMAIN_H
