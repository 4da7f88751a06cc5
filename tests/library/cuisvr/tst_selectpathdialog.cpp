/*
 * Checks SelectPathDialog against the fake server. It covers how the dialog quotes names into ls-F
 * requests, falls back to the working directory, filters by extension, and appends an extension to
 * a typed name. It also covers the must-exist and overwrite rules applied before a path is
 * accepted. The tree holds names with a double quote and a backslash, and "run.sh*" with ls-F's
 * executable mark. "/srv/back\\slash" is reachable by path although /srv does not list it.
 * cleanup() drops the spy, then the dialog, then the server.
 */
#include "cuiserverfixture.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "pathdialogprobe.h"
#include "selectpathdialog.h"
#include "testmain.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <memory>

using namespace pathprobe;

class TestSelectPathDialog : public QObject, Harness<SelectPathDialog>
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_server.start());
        m_server.fake->setDirectoryTree(
            "/srv",
            {
                { "/", { "srv/", "tmp/" } },
                { "/srv", { "notes.md", "data/", "b.csv", "a.TXT", "run.sh*", "say \"hi\"/" } },
                { "/srv/data", { "run1/", "x.txt" } },
                { "/srv/data/run1", {} },
                { "/srv/say \"hi\"", { "inner/" } },
                { "/srv/back\\slash", { "deep/" } },
            });
    }

    void cleanup()
    {
        m_accepted.reset();
        m_dialog.reset();
        m_server.stop();
    }

    void startsFromTheWorkingDirectory()
    {
        SelectPathDialog *d = open(QString());
        QVERIFY(settled(2));
        // With no start directory the dialog asks "pwd" first and lists its answer; getNames()
        // holds only directories when no extension is set.
        QCOMPARE(m_server.fake->requests().mid(0, 2), (QList<QByteArray> { "pwd\n", "ls-F \"/srv\"\n" }));
        QCOMPARE(comboItems(d), (QStringList { "/", "/srv" }));
        QCOMPARE(d->getDir(), QString("/srv"));
        QCOMPARE(d->getNames(), (QStringList { "data/", "say \"hi\"/" }));
    }

    void browsesDownAndBack()
    {
        SelectPathDialog *d = open("/srv/data/run1");
        QVERIFY(settled(1));
        QCOMPARE(m_server.fake->requests().first(), QByteArray("ls-F \"/srv/data/run1\"\n"));
        QCOMPARE(comboItems(d), (QStringList { "/", "/srv", "/srv/data", "/srv/data/run1" }));

        d->findChild<QComboBox *>("dirComboBox")->setCurrentIndex(1);
        QVERIFY(settled(2));
        QCOMPARE(m_server.fake->requests().last(), QByteArray("ls-F \"/srv\"\n"));
        // Going up keeps the deeper entries in the combo, so the user can step back down to run1.
        QCOMPARE(comboItems(d).size(), 4); // the way back down stays

        emit listOf(d)->itemDoubleClicked(entry(d, "data/"));
        QVERIFY(settled(3));
        // Browsing into data/ from /srv rebuilds the combo from the new path, dropping
        // "/srv/data/run1".
        QCOMPARE(comboItems(d), (QStringList { "/", "/srv", "/srv/data" }));
        QCOMPARE(shown(d), (QStringList { "run1/" }));

        // With no extension set, OK is enabled for the directory itself and accepts it.
        QVERIFY(okOf(d)->isEnabled());
        okOf(d)->click();
        QCOMPARE(m_accepted->size(), 1);
        QCOMPARE(m_accepted->first().first().toString(), QString("/srv/data"));
    }

    void namesAreQuotedSafely_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QStringList>("names");

        // Inside the double-quoted path a double quote is sent as \" and a backslash as \\, so the
        // first row sends ls-F "/srv/say \"hi\"".
        QTest::newRow("double quotes")
            << "/srv/say \"hi\"" << QByteArray("ls-F \"/srv/say \\\"hi\\\"\"\n") << QStringList { "inner/" };
        QTest::newRow("backslash") << "/srv/back\\slash" << QByteArray("ls-F \"/srv/back\\\\slash\"\n")
                                   << QStringList { "deep/" };
    }

    void namesAreQuotedSafely()
    {
        QFETCH(QString, dir);
        QFETCH(QByteArray, request);
        QFETCH(QStringList, names);
        SelectPathDialog *d = open(dir);
        QVERIFY(settled(1));
        QCOMPARE(m_server.fake->requests().first(), request);
        QCOMPARE(shown(d), names);
    }

    void quotedEntryIsBrowsed()
    {
        SelectPathDialog *d = open("/srv");
        QVERIFY(settled(1));
        emit listOf(d)->itemDoubleClicked(entry(d, "say \"hi\"/"));
        QVERIFY(settled(2));
        // A name taken from the listing is escaped the same way when browsed into.
        QCOMPARE(m_server.fake->requests().last(), QByteArray("ls-F \"/srv/say \\\"hi\\\"\"\n"));
        QCOMPARE(shown(d), (QStringList { "inner/" }));
    }

    void lineFeedInANameIsNotSent()
    {
        SelectPathDialog *d = open("/srv");
        QVERIFY(settled(1));
        // Requests end at a line feed, so a path containing one is never sent: the count stays at
        // the one listing, and the list is left empty but enabled.
        d->setDir("/srv/x\nrm -rf /");
        // Gives any request time to reach the server before counting.
        QTest::qWait(100);
        QCOMPARE(m_server.fake->requests().size(), 1);
        QVERIFY(listOf(d)->isEnabled());
        QCOMPARE(listOf(d)->count(), 0);
    }

    void failedListingFallsBackToTheWorkingDirectory()
    {
        SelectPathDialog *d = open("/nowhere");
        QVERIFY(settled(3));
        QCOMPARE(m_server.fake->requests().mid(0, 3),
                 (QList<QByteArray> { "ls-F \"/nowhere\"\n", "pwd\n", "ls-F \"/srv\"\n" }));
        QCOMPARE(d->getDir(), QString("/srv"));
    }

    void fileMode_data()
    {
        QTest::addColumn<QStringList>("exts");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");

        // Extensions match regardless of a leading dot or case, so "txt" shows "a.TXT" and ".CSV"
        // shows "b.csv". A typed name without an extension gets the first one, so "report" becomes
        // "report.txt".
        QTest::newRow("extensions without dot, any case")
            << QStringList { "txt", ".CSV" } << QStringList { "a.TXT", "b.csv", "data/", "say \"hi\"/" }
            << "report"
            << "/srv/report.txt";
        // "run.sh*" is hidden for ".sh" because the trailing "*" is ls-F's executable mark.
        // "go.sh" already ends in ".sh" and is accepted unchanged.
        QTest::newRow("executable mark is no extension")
            << QStringList { ".sh" } << QStringList { "data/", "say \"hi\"/" } << "go.sh"
            << "/srv/go.sh";
        // A "*" among the extensions shows every entry and stops any extension being appended,
        // even though "txt" comes first.
        QTest::newRow("any file, nothing appended")
            << QStringList { "txt", "*" }
            << QStringList { "a.TXT", "b.csv", "data/", "notes.md", "run.sh*", "say \"hi\"/" } << "report"
            << "/srv/report";
    }

    void fileMode()
    {
        QFETCH(QStringList, exts);
        QFETCH(QStringList, names);
        QFETCH(QString, typed);
        QFETCH(QString, path);

        SelectPathDialog *d = open(QString());
        d->setExt(exts, false, false);
        QVERIFY(settled(2));
        // getNames() comes back in name order, not in the order of the server's reply.
        QStringList listed = d->getNames();
        listed.removeAll(QString()); // the empty last line of the reply, where "*" lists it
        QCOMPARE(listed, names);
        QVERIFY(!okOf(d)->isEnabled());
        d->findChild<QLineEdit *>("fileNameLineEdit")->setText(typed);
        QVERIFY(okOf(d)->isEnabled());
        okOf(d)->click();
        QCOMPARE(m_accepted->size(), 1);
        QCOMPARE(m_accepted->first().first().toString(), path);
    }

    void mustExistAndOverwrite_data()
    {
        QTest::addColumn<bool>("mustExist");
        QTest::addColumn<bool>("askOverwrite");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("path");

        // The filter ignores case but the existence check does not: "A.TXT" is refused although
        // "a.TXT" is listed.
        QTest::newRow("listed only in another case") << true << false << "A.TXT"
                                                     << ""
                                                     << "File not found: A.TXT"
                                                     << "";
        QTest::newRow("listed") << true << false << "a.TXT"
                                << ""
                                << ""
                                << "/srv/a.TXT";
        QTest::newRow("overwrite refused") << false << true << "a.TXT"
                                           << "Cancel"
                                           << "'a.TXT' already exists. Do you want to overwrite it?"
                                           << "";
        QTest::newRow("overwrite accepted") << false << true << "a.TXT"
                                            << "OK"
                                            << "'a.TXT' already exists. Do you want to overwrite it?"
                                            << "/srv/a.TXT";
        // Not listed, so no question is asked, and "new" gets ".txt" appended.
        QTest::newRow("new name") << false << true << "new"
                                  << ""
                                  << ""
                                  << "/srv/new.txt";
    }

    void mustExistAndOverwrite()
    {
        QFETCH(bool, mustExist);
        QFETCH(bool, askOverwrite);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, box);
        QFETCH(QString, path);

        SelectPathDialog *d = open("/srv");
        // The second argument makes the typed file required to exist; the third asks before
        // overwriting one.
        d->setExt({ "txt" }, mustExist, askOverwrite);
        QVERIFY(settled(1));
        d->findChild<QLineEdit *>("fileNameLineEdit")->setText(typed);
        ModalAnswerer answerer;
        answerer.answerNext(answer);
        okOf(d)->click();
        if (!box.isEmpty())
            QTRY_VERIFY(answerer.answered());
        QCOMPARE(answerer.text(), box);
        QCOMPARE(m_accepted->size(), path.isEmpty() ? 0 : 1);
        if (!path.isEmpty())
            QCOMPARE(m_accepted->first().first().toString(), path);
        // The dialog closes only when it accepts a path; a refusal or a not-found message leaves
        // it open.
        QCOMPARE(d->isVisible(), path.isEmpty());
    }

    void pickingAListedFile()
    {
        SelectPathDialog *d = open("/srv/data");
        d->setExt({ "txt" }, true, false);
        QVERIFY(settled(1));
        // Selecting a file copies its name into the line edit, and selecting a directory disables
        // OK. Double-clicking a file accepts it without OK.
        listOf(d)->setCurrentItem(entry(d, "x.txt"));
        QCOMPARE(d->findChild<QLineEdit *>("fileNameLineEdit")->text(), QString("x.txt"));
        QVERIFY(okOf(d)->isEnabled());
        listOf(d)->setCurrentItem(entry(d, "run1/"));
        QVERIFY(!okOf(d)->isEnabled());
        emit listOf(d)->itemDoubleClicked(entry(d, "x.txt"));
        QCOMPARE(m_accepted->size(), 1);
        QCOMPARE(m_accepted->first().first().toString(), QString("/srv/data/x.txt"));
    }

    void trimDir_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("trimmed");
        // trimDir() edits its argument in place, removing every trailing slash, so the root "/"
        // becomes empty.
        QTest::newRow("root") << "/"
                              << "";
        QTest::newRow("doubled") << "/a//"
                                 << "/a";
        QTest::newRow("none") << "/a/b"
                              << "/a/b";
    }

    void trimDir()
    {
        QFETCH(QString, dir);
        QFETCH(QString, trimmed);
        SelectPathDialog *d = open("/srv");
        d->trimDir(dir);
        QCOMPARE(dir, trimmed);
    }

    void layoutAtDesignedSize()
    {
        SelectPathDialog *d = open("/srv");
        d->setExt({ "txt", "csv" }, false, true);
        // Same designed size and form checks as the directory dialog, with b.csv selected so the
        // line edit holds a name.
        d->resize(320, 299);
        QVERIFY(settled(1));
        listOf(d)->setCurrentItem(entry(d, "b.csv"));
        QApplication::processEvents();
        const QStringList names { "dirComboBox", "curDirListWidget", "fileNameLineEdit", "buttonBox" };
        QCOMPARE(formcheck::misplacedWidgets(d, names), QStringList());
        QCOMPARE(formcheck::clippedWidgets(d), QStringList());
        QVERIFY(formcheck::saveShot(d, "selectpathdialog"));
    }
};

VZ_TEST_MAIN(TestSelectPathDialog)
#include "tst_selectpathdialog.moc"
