#ifndef TESTMAIN_H
#define TESTMAIN_H

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

namespace vztest {

// Test mode puts every run of one test executable into the same settings
// folder, so two runs at once (two builds, two worktrees) overwrite each
// other's files; each process gets its own folder instead.
inline QString processSettingsOwner()
{
    return QStringLiteral("vz-test-%1").arg(QCoreApplication::applicationPid());
}

inline void removeProcessSettings()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!root.isEmpty())
        QDir(root + QLatin1Char('/') + processSettingsOwner()).removeRecursively();
}

} // namespace vztest

// Like QTEST_MAIN, but settings land in Qt's test locations, in a folder of
// this process's own, never in the user's own configuration folder.
#define VZ_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QStandardPaths::setTestModeEnabled(true);                                                            \
        QCoreApplication::setOrganizationName(vztest::processSettingsOwner());                               \
        QApplication app(argc, argv);                                                                        \
        int result = 0;                                                                                      \
        {                                                                                                    \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        vztest::removeProcessSettings();                                                                     \
        return result;                                                                                       \
    }

#endif // TESTMAIN_H
