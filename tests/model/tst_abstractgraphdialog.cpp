/*
 * Exercises the base graph dialog through a small subclass that registers its own name edits, unit
 * labels, prefix combos and title edit, then counts each label rebuild and keeps the x label it
 * built. The tests show that a unit setter triggers a rebuild while a name setter only fills its
 * edit, and that a title goes to both the edit and the window title. They also show that prefix
 * setters select combo items without a rebuild, that a dialog with no widgets registered still
 * takes every setter, and that raiseAndActivate can be invoked by name.
 */
#include "abstractgraphdialog.h"
#include "testmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Eight items at indices 0 to 7, so prefixSelectsItem can pair an x index with 7 minus that index
// on the y axis.
const QStringList prefixItems
    = { "G (e+9)", "M (e+6)", "K (e+3)", "  (e+0)", "m (e-3)", "u (e-6)", "n (e-9)", "p (e-12)" };

// A graph window as the analyser sees it: it records how often the labels and
// the title were rebuilt, and from which texts.
class GraphWindow : public AbstractGraphDialog
{
    Q_OBJECT
public:
    GraphWindow()
    {
        // The combos are filled before they are registered, so any prefix index from 0 to 7 names
        // an existing item.
        for (QComboBox *c : { &xPrefix, &yPrefix })
            c->addItems(prefixItems);
        setXAxisWidgets(&xName, &xUnit, &xPrefix);
        setYAxisWidgets(&yName, &yUnit, &yPrefix);
        setTitleLineEdit(&title);
    }

    QLineEdit xName, yName, title;
    QLabel xUnit, yUnit;
    QComboBox xPrefix, yPrefix;
    int labelUpdates = 0;
    QString lastXLabel;

public slots:
    void updateAxisLabel() override
    {
        ++labelUpdates;
        // Only the x text is kept: a y rebuild raises the count but leaves lastXLabel alone. Name
        // "Time" with unit "s" gives "Time [s]".
        lastXLabel = xNameEdit->text() + " [" + xUnitLabel->text() + "]";
    }
    void updateGraphTitle() override { }
};

} // namespace

class TestAbstractGraphDialog : public QObject
{
    Q_OBJECT
private slots:
    void nameAloneDoesNotRebuild();
    void unitRebuildsEachAxis_data();
    void unitRebuildsEachAxis();
    void titleSetsEditAndWindow_data();
    void titleSetsEditAndWindow();
    void prefixSelectsItem_data();
    void prefixSelectsItem();
    void withoutWidgetsNothingFails();
    void raiseAndActivateIsASlot();
};

void TestAbstractGraphDialog::nameAloneDoesNotRebuild()
{
    GraphWindow w;
    w.setXUnit("s");
    QCOMPARE(w.labelUpdates, 1);
    w.setXName("Time");
    QCOMPARE(w.xName.text(), QString("Time"));
    QCOMPARE(w.labelUpdates, 1);
    // The label was built while the name was still empty, and setXName did not rebuild it.
    QCOMPARE(w.lastXLabel, QString(" [s]"));
    // The unchanged unit set again rebuilds the label from the new name.
    w.setXUnit("s");
    QCOMPARE(w.labelUpdates, 2);
    QCOMPARE(w.lastXLabel, QString("Time [s]"));
}

void TestAbstractGraphDialog::unitRebuildsEachAxis_data()
{
    QTest::addColumn<bool>("yAxis");
    QTest::newRow("x") << false;
    QTest::newRow("y") << true;
}

void TestAbstractGraphDialog::unitRebuildsEachAxis()
{
    QFETCH(bool, yAxis);
    GraphWindow w;
    if (yAxis) {
        w.setYName("Counts");
        w.setYUnit("1/bin");
    } else {
        w.setXName("Charge");
        w.setXUnit("C");
    }
    QCOMPARE(w.labelUpdates, 1);
    QCOMPARE((yAxis ? w.yName : w.xName).text(), QString(yAxis ? "Counts" : "Charge"));
    QCOMPARE((yAxis ? w.yUnit : w.xUnit).text(), QString(yAxis ? "1/bin" : "C"));
    QVERIFY((yAxis ? w.xUnit : w.yUnit).text().isEmpty());
}

void TestAbstractGraphDialog::titleSetsEditAndWindow_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("text") << "Charge ch0";
    QTest::newRow("empty") << "";
}

void TestAbstractGraphDialog::titleSetsEditAndWindow()
{
    QFETCH(QString, title);
    GraphWindow w;
    w.setTitle("old");
    w.setTitle(title);
    QCOMPARE(w.title.text(), title);
    QCOMPARE(w.windowTitle(), title);
}

void TestAbstractGraphDialog::prefixSelectsItem_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    QTest::newRow("giga") << 0 << "G (e+9)";
    QTest::newRow("one") << 3 << "  (e+0)";
    QTest::newRow("pico") << 7 << "p (e-12)";
}

void TestAbstractGraphDialog::prefixSelectsItem()
{
    QFETCH(int, index);
    QFETCH(QString, item);
    GraphWindow w;
    w.setXUnitPrefix(index);
    w.setYUnitPrefix(7 - index);
    QCOMPARE(w.xPrefix.currentText(), item);
    QCOMPARE(w.yPrefix.currentIndex(), 7 - index);
    QCOMPARE(w.labelUpdates, 0);
}

void TestAbstractGraphDialog::withoutWidgetsNothingFails()
{
    // Bare registers no widgets. Of its four setter calls only setYUnit reaches updateAxisLabel,
    // which gives the count of 1, while setTitle still sets the window title.
    struct Bare : AbstractGraphDialog
    {
        int updates = 0;
        void updateAxisLabel() override { ++updates; }
        void updateGraphTitle() override { }
    } bare;
    bare.setXName("a");
    bare.setYUnit("b");
    bare.setXUnitPrefix(2);
    bare.setTitle("t");
    QCOMPARE(bare.windowTitle(), QString("t"));
    QCOMPARE(bare.updates, 1);
}

void TestAbstractGraphDialog::raiseAndActivateIsASlot()
{
    GraphWindow first;
    GraphWindow second;
    first.show();
    second.show();
    // The second window is shown last and waited for, so the first sits behind it when
    // raiseAndActivate is invoked.
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QVERIFY(QMetaObject::invokeMethod(&first, "raiseAndActivate"));
    // Activation goes through the window system, so the comparison is retried until it holds or
    // times out.
    QTRY_COMPARE(QApplication::activeWindow(), &first);
}

VZ_TEST_MAIN(TestAbstractGraphDialog)
#include "tst_abstractgraphdialog.moc"
