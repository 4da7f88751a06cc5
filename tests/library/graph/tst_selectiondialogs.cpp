/*
 * Tests two checkbox-list dialogs. For the table dialog, fill and statesOf load and read six check
 * states in row-major order. The tests click its buttons to see which cells change: only selected
 * cells are touched, and the apply signal comes only from the Apply button, which leaves the
 * dialog open. For the list dialog, the tests cover the optional description label, the bulk check
 * buttons, reading items back with getItem, and accepting or rejecting through exec.
 */
#include "dialogchecklist.h"
#include "selectcheckeddialog.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {
using States = QList<int>;

// Two rows of three checkable cells with the given states.
void fill(QTableWidget *table, const States &states)
{
    // Index i goes to row i / 3 and column i % 3, so index 4 is cell (1, 1). statesOf reads back
    // in the same order and expects all six cells to be filled.
    table->setRowCount(2);
    table->setColumnCount(3);
    for (int i = 0; i < states.size(); ++i) {
        auto *item = new QTableWidgetItem(QStringLiteral("s%1").arg(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The int is cast back to Qt::CheckState, so 0, 1 and 2 mean unchecked, partially checked
        // and checked.
        item->setCheckState(Qt::CheckState(states[i]));
        table->setItem(i / 3, i % 3, item);
    }
}

States statesOf(QTableWidget *table)
{
    States s;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            s << int(table->item(row, column)->checkState());
    return s;
}
} // namespace

class TestSelectionDialogs : public QObject
{
    Q_OBJECT
private slots:
    void selectCheckedLook()
    {
        SelectCheckedDialog dialog;
        // Without a title argument the window keeps the default title "Dialog".
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(dialog.findChild<QPushButton *>("selectAllPushButton")->text(),
                 QStringLiteral("Check Selected"));
        QCOMPARE(dialog.findChild<QPushButton *>("unselectAllPushButton")->text(),
                 QStringLiteral("UnCheck Selected"));
        QCOMPARE(dialog.findChild<QPushButton *>("reversePushButton")->text(),
                 QStringLiteral("Reverse Selection"));
        QCOMPARE(dialog.findChild<QPushButton *>("applyPushButton")->text(), QStringLiteral("Apply"));
        QCOMPARE(dialog.getTable(), dialog.findChild<QTableWidget *>("tableWidget"));
    }

    void selectCheckedButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("selectSome");
        QTest::addColumn<States>("expected");
        // Plain ints, so the expected lists compare directly with what statesOf returns.
        const int U = Qt::Unchecked, P = Qt::PartiallyChecked, C = Qt::Checked;
        // Start: U C P / U C P; selection: the cells (0,0), (0,2) and (1,1).
        QTest::newRow("check, nothing selected")
            << "selectAllPushButton" << false << States { U, C, P, U, C, P };
        QTest::newRow("uncheck, nothing selected")
            << "unselectAllPushButton" << false << States { U, C, P, U, C, P };
        QTest::newRow("reverse, nothing selected")
            << "reversePushButton" << false << States { U, C, P, U, C, P };
        // Check sets the three selected cells to checked: (0,0) from U, (0,2) from P, and (1,1),
        // which is already C.
        QTest::newRow("check selected") << "selectAllPushButton" << true << States { C, C, C, U, C, P };
        // Uncheck turns the selected P at (0,2) and the C at (1,1) into U.
        QTest::newRow("uncheck selected") << "unselectAllPushButton" << true << States { U, C, U, U, U, P };
        // Reverse turns U into C and turns both C and P into U, so here a partially checked cell
        // counts as checked.
        QTest::newRow("reverse selected") << "reversePushButton" << true << States { C, C, U, U, U, P };
    }
    void selectCheckedButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, selectSome);
        QFETCH(States, expected);
        SelectCheckedDialog dialog;
        QTableWidget *table = dialog.getTable();
        fill(table,
             { Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked,
               Qt::PartiallyChecked });
        // Cleared first so that only the cells chosen below count as selected.
        table->clearSelection();
        if (selectSome) {
            table->item(0, 0)->setSelected(true);
            table->item(0, 2)->setSelected(true);
            table->item(1, 1)->setSelected(true);
        }
        QSignalSpy apply(&dialog, &SelectCheckedDialog::onApply);
        dialog.findChild<QPushButton *>(button)->click();
        QCOMPARE(statesOf(table), expected);
        // None of the check buttons emit onApply.
        QCOMPARE(apply.count(), 0);
    }

    void applyStaysOpen()
    {
        SelectCheckedDialog dialog;
        dialog.show();
        QSignalSpy apply(&dialog, &SelectCheckedDialog::onApply);
        QTest::mouseClick(dialog.findChild<QPushButton *>("applyPushButton"), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton *>("applyPushButton"), Qt::LeftButton);
        QCOMPARE(apply.count(), 2);
        // Two clicks give two signals and the dialog stays visible, so Apply neither accepts nor
        // closes it.
        QVERIFY(dialog.isVisible());
    }

    void checkListTitleAndDescription()
    {
        DialogCheckList plain;
        QCOMPARE(plain.windowTitle(), QStringLiteral("Dialog"));
        auto *label = plain.findChild<QLabel *>("labelDescription");
        // The label stays hidden and empty until a description is set, and setting an empty one
        // hides it again.
        QVERIFY(label->isHidden());
        QVERIFY(label->text().isEmpty());
        plain.setDescription(QStringLiteral("Pick channels"));
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Pick channels"));
        QVERIFY(label->wordWrap());
        plain.setDescription(QString());
        QVERIFY(label->isHidden());

        DialogCheckList titled(QStringLiteral("Channels"));
        QCOMPARE(titled.windowTitle(), QStringLiteral("Channels"));
        QCOMPARE(titled.findChild<QPushButton *>("buttonCheckAll")->text(), QStringLiteral("Check All"));
        QCOMPARE(titled.findChild<QPushButton *>("buttonUncheckAll")->text(), QStringLiteral("Uncheck All"));
        QCOMPARE(titled.findChild<QPushButton *>("buttonInvert")->text(), QStringLiteral("Invert"));
    }

    void checkListItems_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<bool>>("expected");
        QTest::newRow("none") << "" << QList<bool> { true, false, false };
        QTest::newRow("check all") << "buttonCheckAll" << QList<bool> { true, true, true };
        QTest::newRow("uncheck all") << "buttonUncheckAll" << QList<bool> { false, false, false };
        // The partially checked third item counts as not checked, so it flips on.
        QTest::newRow("invert") << "buttonInvert" << QList<bool> { false, true, true };
    }
    void checkListItems()
    {
        QFETCH(QString, button);
        QFETCH(QList<bool>, expected);
        DialogCheckList dialog;
        dialog.addItem(QStringLiteral("a"), true);
        dialog.addItem(QStringLiteral("b"), false);
        dialog.addItem(QStringLiteral("c"), false);
        // The third item is forced into the partial state through the list widget itself, since
        // addItem only takes a bool.
        dialog.findChild<QListWidget *>("listWidget")->item(2)->setCheckState(Qt::PartiallyChecked);
        QCOMPARE(dialog.count(), 3);
        if (!button.isEmpty())
            dialog.findChild<QPushButton *>(button)->click();
        for (int i = 0; i < 3; ++i) {
            QString text;
            // Seeded with the opposite answer, so the comparison fails unless getItem writes the
            // flag.
            bool checked = !expected[i];
            dialog.getItem(i, text, checked);
            QCOMPARE(text, QString(QChar('a' + i)));
            QCOMPARE(checked, expected[i]);
        }
        // setChecked changes a single item by index.
        dialog.setChecked(1, true);
        QString text;
        bool checked = false;
        dialog.getItem(1, text, checked);
        QVERIFY(checked);
    }

    void checkListAcceptReject_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        // The button and the result travel through the data table as ints.
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
    }
    void checkListAcceptReject()
    {
        QFETCH(int, button);
        QFETCH(int, result);
        DialogCheckList dialog;
        dialog.addItem(QStringLiteral("x"), false);
        auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
        // The zero-delay timer fires once exec has started its event loop and clicks the button
        // that ends it; without the timer, exec would wait for a user.
        QTimer::singleShot(0, &dialog,
                           [box, button] { box->button(QDialogButtonBox::StandardButton(button))->click(); });
        QCOMPARE(dialog.exec(), result);
    }
};

VZ_TEST_MAIN(TestSelectionDialogs)
#include "tst_selectiondialogs.moc"
