#include "modalanswerer.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QMessageBox>
#include <QPushButton>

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
