#include "modalanswerer.h"
#include "nextmodal.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

// Set for a run of this executable that a test starts to watch it fail.
constexpr char childVariable[] = "VZ_MODALANSWERER_CHILD";

} // namespace

// The fixtures other tests lean on: a broken answerer would hang them.
class TestModalAnswerer : public QObject
{
    Q_OBJECT
private slots:
    void answersMessageBox_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes") << QStringLiteral("Overwrite") << int(QMessageBox::YesRole);
        QTest::newRow("closed") << QString() << int(QMessageBox::NoRole);
    }
    void answersMessageBox()
    {
        QFETCH(QString, button);
        QFETCH(int, expected);
        QMessageBox box(QMessageBox::Question, QStringLiteral("question"), QStringLiteral("Replace it?"));
        QAbstractButton *yes = box.addButton(QStringLiteral("Overwrite"), QMessageBox::YesRole);
        QAbstractButton *no = box.addButton(QStringLiteral("Cancel"), QMessageBox::NoRole);
        box.setEscapeButton(no);
        ModalAnswerer answerer;
        answerer.answerNext(button);
        box.exec();
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QStringLiteral("question"));
        QCOMPARE(answerer.text(), QStringLiteral("Replace it?"));
        QCOMPARE(int(box.buttonRole(box.clickedButton())), expected);
        Q_UNUSED(yes);
    }
    void twoArmedAnswerTwoBoxes()
    {
        ModalAnswerer earlier;
        ModalAnswerer later;
        earlier.answerNext(QStringLiteral("OK"));
        later.answerNext(QStringLiteral("OK"));
        for (const QString &text : { QStringLiteral("one"), QStringLiteral("two") }) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("warning"), text, QMessageBox::Ok);
            QCOMPARE(box.exec(), int(QMessageBox::Ok));
        }
        QCOMPARE(earlier.count(), 1);
        QCOMPARE(earlier.text(), QStringLiteral("one"));
        QCOMPARE(later.count(), 1);
        QCOMPARE(later.text(), QStringLiteral("two"));
    }
    // A box over a modal window, answered by a click that arms the answer to
    // the next window; the program is slow to show that one, and events run
    // meanwhile. The window under the box comes up again in between and must
    // not be taken for the next one.
    void windowUnderBoxIsNotTheNext()
    {
        QDialog under;
        under.setWindowTitle(QStringLiteral("under"));
        under.setModal(true);
        under.show();
        QVERIFY(QTest::qWaitForWindowExposed(&under));
        QMessageBox box(QMessageBox::Information, QStringLiteral("information"), QStringLiteral("Done."),
                        QMessageBox::Ok, &under);
        QDialog next(&under);
        next.setWindowTitle(QStringLiteral("next"));

        QString answered;
        ModalAnswerer spare; // takes the next window should the answer go astray
        onNextModal([&](QWidget *w) {
            onNextModal([&answered](QWidget *modal) {
                answered = modal->windowTitle();
                static_cast<QDialog *>(modal)->reject();
            });
            spare.answerNext();
            static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(box.exec(), int(QMessageBox::Ok));
        QEventLoop busy;
        QTimer::singleShot(200, &busy, &QEventLoop::quit);
        busy.exec();
        QCOMPARE(next.exec(), int(QDialog::Rejected));

        QCOMPARE(answered, QStringLiteral("next"));
        QCOMPARE(spare.count(), 0);
        QVERIFY(under.isVisible());
    }
    // An answer armed for a file dialog meets a box first: the test fails, and
    // the window that comes after the box is closed instead of hanging the
    // failed test. Checked on a run of its own, as that run must fail.
    void wrongWindowFailsWithoutHanging()
    {
        if (qEnvironmentVariableIsSet(childVariable)) {
            graphtest::answerSaveDialog(QStringLiteral("unused.txt"));
            QMessageBox box(QMessageBox::Warning, QStringLiteral("warning"), QStringLiteral("Unexpected."),
                            QMessageBox::Ok);
            box.exec();
            QDialog next;
            next.setModal(true);
            next.exec();
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("wrongWindowFailsWithoutHanging") });
        QVERIFY2(child.waitForFinished(120000), "the failing run to end");
        const QByteArray output = child.readAll();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(output.contains("FAIL!  : TestModalAnswerer::wrongWindowFailsWithoutHanging() the next modal "
                                 "window is no file dialog"),
                 output.constData());
        QCOMPARE(child.exitCode(), 1);
    }
    void workspaceRoundTrip()
    {
        TempWorkspace ws;
        QVERIFY(ws.isValid());
        QVERIFY(ws.writeFile(QStringLiteral("a/b/c.txt"), "xyz"));
        QCOMPARE(ws.readFile(QStringLiteral("a/b/c.txt")), QByteArray("xyz"));
    }
};

VZ_TEST_MAIN(TestModalAnswerer)
#include "tst_modalanswerer.moc"
