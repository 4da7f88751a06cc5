/*
 * Drives SelectDirectoryDialog against a fake server that answers "pwd" with a working directory
 * and "ls-F" with listings from a small tree. The tests check the exact requests the dialog sends,
 * the ancestors in its combo box, the entries it lists and the path it accepts. The Harness base
 * holds the server, the dialog and the spy on accepted paths. open() creates a dialog, and
 * settled() is given the number of requests that should have gone out. Each test starts from a
 * fresh server whose working directory is /srv.
 */
#include "cuiserverfixture.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "pathdialogprobe.h"
#include "selectdirectorydialog.h"
#include "testmain.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <memory>

using namespace pathprobe;

class TestSelectDirectoryDialog : public QObject, Harness<SelectDirectoryDialog>
{
    Q_OBJECT

    void tree(const QByteArray &workingDir)
    {
        // Keys are directories and values their ls-F replies, with a trailing slash marking a
        // subdirectory. "/srv/data" can be listed but is absent from the /srv reply. "X.DAT"
        // differs from "a.dat" only in case. "a.run/" is a directory carrying the ".run" extension
        // the save tests use.
        m_server.fake->setDirectoryTree(workingDir,
                                        {
                                            { "/", { "srv/" } },
                                            { "/srv", { "sub/", "X.DAT", "a.dat", "a.run/", "log.txt" } },
                                            { "/srv/sub", { "deep/", "b.dat" } },
                                            { "/srv/data", { "run1/" } },
                                        });
    }

private slots:
    void init()
    {
        QVERIFY(m_server.start());
        tree("/srv");
    }

    void cleanup()
    {
        // Torn down in reverse of setup: the spy on accepted paths, then the dialog, and only then
        // the server the dialog talks to.
        m_accepted.reset();
        m_dialog.reset();
        m_server.stop();
    }

    void start_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::addColumn<QStringList>("combo");

        // "/srv/data/" loses its trailing slash before listing, so one request suffices and the
        // combo holds each ancestor.
        QTest::newRow("trailing slash") << "/srv/data/" << QList<QByteArray> { "ls-F \"/srv/data\"\n" }
                                        << QStringList { "/", "/srv", "/srv/data" };
        // "/" trims to an empty path, so the dialog asks "pwd" and lists the answer, /srv.
        QTest::newRow("root trims to the working directory")
            << "/" << QList<QByteArray> { "pwd\n", "ls-F \"/srv\"\n" } << QStringList { "/", "/srv" };
        // /gone is not in the tree, so its listing fails and the dialog falls back to "pwd" and a
        // listing of /srv, three requests in all.
        QTest::newRow("unknown falls back to the working directory")
            << "/gone" << QList<QByteArray> { "ls-F \"/gone\"\n", "pwd\n", "ls-F \"/srv\"\n" }
            << QStringList { "/", "/srv" };
    }

    void start()
    {
        QFETCH(QString, dir);
        QFETCH(QList<QByteArray>, requests);
        QFETCH(QStringList, combo);
        SelectDirectoryDialog *d = open(dir);
        QVERIFY(settled(int(requests.size())));
        QCOMPARE(m_server.fake->requests().mid(0, requests.size()), requests);
        QCOMPARE(comboItems(d), combo);
    }

    // A working directory the server cannot list ends the asking: the list
    // stays empty, the directory is shown, and the server hears nothing
    // more however long the dialog stays open.
    void unlistableWorkingDirectory_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::newRow("from the start")
            << QString() << QList<QByteArray> { "pwd\n", "ls-F \"/srv\"\n", "pwd\n" };
        QTest::newRow("after an unknown directory")
            << "/gone" << QList<QByteArray> { "ls-F \"/gone\"\n", "pwd\n", "ls-F \"/srv\"\n", "pwd\n" };
    }

    void unlistableWorkingDirectory()
    {
        QFETCH(QString, dir);
        QFETCH(QList<QByteArray>, requests);
        m_server.fake->setDirectoryTree("/srv", { { "/", { "srv/" } } });
        SelectDirectoryDialog *d = open(dir);
        QVERIFY(settled(int(requests.size())));
        // A bound over an interval, not a speed: asking on would send some
        // forty requests a second.
        QTest::qWait(2000);
        // The whole request list, not a prefix, so nothing may have been added during the
        // two-second wait.
        QCOMPARE(m_server.fake->requests(), requests);
        QVERIFY(shown(d).isEmpty());
        QCOMPARE(comboItems(d), (QStringList { "/", "/srv" }));
        QVERIFY(listOf(d)->isEnabled());

        // Going up still lists.
        d->findChild<QComboBox *>("dirComboBox")->setCurrentIndex(0);
        // Picking "/" sends one more listing, which succeeds because "/" is in the tree.
        QVERIFY(settled(int(requests.size()) + 1));
        QCOMPARE(shown(d), QStringList { "srv/" });
    }

    void browsesDownAndBackUp()
    {
        SelectDirectoryDialog *d = open("/srv");
        QVERIFY(settled(1));
        QCOMPARE(shown(d), (QStringList { "a.run/", "sub/" })); // directory mode: directories only

        // A double-click on a directory entry browses into it: one more ls-F, and the combo grows
        // by that directory.
        emit listOf(d)->itemDoubleClicked(entry(d, "sub/"));
        QVERIFY(settled(2));
        QCOMPARE(m_server.fake->requests().last(), QByteArray("ls-F \"/srv/sub\"\n"));
        QCOMPARE(comboItems(d), (QStringList { "/", "/srv", "/srv/sub" }));

        // Going up lists /srv again and, unlike SelectPathDialog, cuts the deeper entries off the
        // combo.
        d->findChild<QComboBox *>("dirComboBox")->setCurrentIndex(1);
        QVERIFY(settled(3));
        QCOMPARE(m_server.fake->requests().last(), QByteArray("ls-F \"/srv\"\n"));
        QCOMPARE(comboItems(d), (QStringList { "/", "/srv" }));

        okOf(d)->click();
        QCOMPARE(m_accepted->size(), 1);
        QCOMPARE(m_accepted->first().first().toString(), QString("/srv"));
    }

    void extensions_data()
    {
        QTest::addColumn<QStringList>("exts");
        QTest::addColumn<QStringList>("names");
        // ".dat" matches case-sensitively here, so "X.DAT" stays hidden while "a.dat" shows;
        // directories are listed whatever the extension.
        QTest::newRow("case counts") << QStringList { ".dat" } << QStringList { "a.dat", "a.run/", "sub/" };
        // "*" shows every line of the reply, including the empty string, which sorts first.
        QTest::newRow("any") << QStringList { "*" }
                             << QStringList { "", "a.dat", "a.run/", "log.txt", "sub/", "X.DAT" };
    }

    void extensions()
    {
        QFETCH(QStringList, exts);
        QFETCH(QStringList, names);
        SelectDirectoryDialog *d = open("/srv");
        d->setExt(exts, false, QString());
        QVERIFY(settled(1));
        QStringList sorted = shown(d);
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(sorted, names);

        // OK stays disabled until a file is picked, and then accepts the file's full path rather
        // than the directory.
        QVERIFY(!okOf(d)->isEnabled());
        listOf(d)->setCurrentItem(entry(d, "a.dat"));
        QVERIFY(okOf(d)->isEnabled());
        okOf(d)->click();
        QCOMPARE(m_accepted->size(), 1);
        QCOMPARE(m_accepted->first().first().toString(), QString("/srv/a.dat"));
    }

    void saveMode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("path");

        const QString question = "'a.run' already exists. Do you want to overwrite it?";
        QTest::newRow("existing, refused") << "a"
                                           << "Cancel" << question << "";
        // A name that already ends in ".run" gets no second extension; an empty answer closes the
        // box without a button, and that counts as refusing.
        QTest::newRow("existing, kept by close") << "a.run"
                                                 << "" << question << "";
        QTest::newRow("existing, overwritten") << "a"
                                               << "OK" << question << "/srv/a.run";
        QTest::newRow("new") << "b"
                             << ""
                             << ""
                             << "/srv/b.run";
    }

    void saveMode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, box);
        QFETCH(QString, path);

        SelectDirectoryDialog *d = open("/srv");
        d->setExt({ ".run" }, true, "/");
        QVERIFY(settled(1));
        QVERIFY(!okOf(d)->isEnabled());
        d->findChild<QLineEdit *>("fileNameLineEdit")->setText(typed);
        QVERIFY(okOf(d)->isEnabled());
        ModalAnswerer answerer;
        answerer.answerNext(answer);
        okOf(d)->click();
        if (!box.isEmpty()) {
            QTRY_VERIFY(answerer.answered());
            // Enter on the question keeps the file.
            QCOMPARE(answerer.defaultButton(), QString("Cancel"));
        }
        // With no box expected the answerer's text stays empty, which shows that no question was
        // asked.
        QCOMPARE(answerer.text(), box);
        QCOMPARE(m_accepted->size(), path.isEmpty() ? 0 : 1);
        if (!path.isEmpty())
            QCOMPARE(m_accepted->first().first().toString(), path);
    }

    void saveInTheRoot()
    {
        tree("/");
        SelectDirectoryDialog *d = open(QString());
        d->setExt({}, true, QString());
        QVERIFY(settled(2));
        QCOMPARE(comboItems(d), (QStringList { "/" }));
        d->findChild<QLineEdit *>("fileNameLineEdit")->setText("x");
        okOf(d)->click();
        QCOMPARE(m_accepted->size(), 1);
        // The root directory joined to the name with a separator gives "//x", the exact path
        // accepted.
        QCOMPARE(m_accepted->first().first().toString(), QString("//x"));
    }

    void layoutAtDesignedSize()
    {
        SelectDirectoryDialog *d = open("/srv");
        d->setExt({ ".run" }, true, "/");
        d->resize(320, 299);
        QVERIFY(settled(1));
        d->findChild<QLineEdit *>("fileNameLineEdit")->setText("calibration");
        QApplication::processEvents();
        const QStringList names { "dirComboBox", "curDirListWidget", "fileNameLineEdit", "buttonBox" };
        // The four named widgets must sit where the form places them, and no widget may be
        // clipped; the shot is then saved.
        QCOMPARE(formcheck::misplacedWidgets(d, names), QStringList());
        QCOMPARE(formcheck::clippedWidgets(d), QStringList());
        QVERIFY(formcheck::saveShot(d, "selectdirectorydialog"));
    }
};

VZ_TEST_MAIN(TestSelectDirectoryDialog)
#include "tst_selectdirectorydialog.moc"
