/*
 * Tests the options dialog against shared storage parameters. initTestCase publishes the params
 * and puts a status bar and execution status into SharedObjects. Before each test, init renews the
 * workspace, deletes the saved params file and seeds known storage values, then builds a fresh
 * dialog. Each test opens the dialog and drives its widgets by object name. It then checks the OK
 * button state, the stored params, the params file, the status bar message and the paramsChanged
 * signal. Warning boxes and the folder chooser are answered by ModalAnswerer and onNextModal
 * callbacks.
 */
#include "optiondialog.h"

#include "executionstatus.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "params.h"
#include "paramsworkspace.h"
#include "requiredchild.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

// Inherits ParamsWorkspace, which supplies params, ws, renewWorkspace and settingsFilePath used
// throughout.
class TestOptionDialog : public QObject, public ParamsWorkspace
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsStoredValues();
    void okOnlyForChange_data();
    void okOnlyForChange();
    void okStoresSavesAndAnnounces();
    void badDirectoryWarnsAndKeepsAll_data();
    void badDirectoryWarnsAndKeepsAll();
    void okStaysOffWhileRunning();
    void cancelAndReopenShowStoredValues();
    void chooserPutsNativePath();
    void formFitsDesignedSize();

private:
    // Looks up children through requiredChild by object name, so every test depends on these exact
    // names in the dialog's form.
    template<class T> T *widget(const QString &name) { return requiredChild<T>(m_dialog.get(), name); }
    QPushButton *button(QDialogButtonBox::StandardButton which)
    {
        return widget<QDialogButtonBox>("buttonBox")->button(which);
    }
    QTextEdit *dirEdit() { return widget<QTextEdit>("textEdit_baseDir"); }
    void open();
    // Tests assert that this file is absent to show that a cancelled or rejected edit saved
    // nothing.
    QString paramsFile() const { return settingsFilePath(".params"); }

    // Rebuilt in init and destroyed in cleanup, so each test starts from the seeded params rather
    // than edits left by the previous test.
    std::unique_ptr<OptionDialog> m_dialog;
    // Both objects are owned here but reached through raw pointers in SharedObjects, so they must
    // outlive every dialog.
    std::unique_ptr<QStatusBar> m_statusBar;
    std::unique_ptr<ExecutionStatus> m_status;
};

void TestOptionDialog::initTestCase()
{
    publishParams();
    m_statusBar = std::make_unique<QStatusBar>();
    SharedObjects::statusBar = m_statusBar.get();
    m_status = std::make_unique<ExecutionStatus>();
    SharedObjects::executionStatus = m_status.get();
}

void TestOptionDialog::cleanupTestCase()
{
    // Cleared before the owning pointers die with the test object, so SharedObjects keeps no
    // dangling pointer.
    SharedObjects::executionStatus = nullptr;
    SharedObjects::statusBar = nullptr;
    withdrawParams();
}

void TestOptionDialog::init()
{
    QVERIFY(renewWorkspace());
    // Ensures a leftover file cannot satisfy or break the later existence checks.
    QFile::remove(paramsFile());
    StorageParams &stored = *params->storageParams;
    // Baseline read by the dialog: enableStoring shows as a checked raw data box and maxFileSize
    // 250 shows as "250 MB".
    stored.enableStoring = true;
    stored.autoSaveHistogram = false;
    stored.maxFileSize = 250;
    // Idle status lets OK enable on a change; okStaysOffWhileRunning overrides this before
    // opening.
    m_status->setStatus(executionStatusTexts::idle);
    m_statusBar->clearMessage();
    // Constructed after the params are seeded, so the form reads these values.
    m_dialog = std::make_unique<OptionDialog>();
}

void TestOptionDialog::cleanup()
{
    m_dialog.reset();
}

void TestOptionDialog::open()
{
    m_dialog->show();
    // Clicks and size checks need a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestOptionDialog::showsStoredValues()
{
    open();
    QCOMPARE(m_dialog->windowTitle(), QString("Options"));
    QCOMPARE(dirEdit()->toPlainText(), ws->path());
    QVERIFY(widget<QCheckBox>("checkBox_rawData")->isChecked());
    QVERIFY(!widget<QCheckBox>("checkBox_saveHistogram")->isChecked());
    QCOMPARE(widget<QSpinBox>("spinBox_maxFileSizeMB")->text(), QString("250 MB"));
    QCOMPARE(button(QDialogButtonBox::Ok)->text(), QString("OK"));
    QCOMPARE(button(QDialogButtonBox::Cancel)->text(), QString("Cancel"));
    // With nothing edited, OK stays disabled.
    QVERIFY(!button(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(m_dialog->isModal());
}

void TestOptionDialog::okOnlyForChange_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << "" << false;
    // Uppercasing the stored path is expected to count as a change.
    QTest::newRow("letter case of the folder") << "case" << true;
    QTest::newRow("raw data") << "raw" << true;
    QTest::newRow("file size") << "size" << true;
    QTest::newRow("histograms") << "hist" << true;
}

void TestOptionDialog::okOnlyForChange()
{
    QFETCH(QString, edit);
    QFETCH(bool, enabled);
    open();
    if (edit == "case")
        dirEdit()->setPlainText(ws->path().toUpper());
    else if (edit == "raw")
        widget<QCheckBox>("checkBox_rawData")->click();
    else if (edit == "size")
        widget<QSpinBox>("spinBox_maxFileSizeMB")->stepUp();
    else if (edit == "hist")
        widget<QCheckBox>("checkBox_saveHistogram")->click();
    QCOMPARE(button(QDialogButtonBox::Ok)->isEnabled(), enabled);
}

void TestOptionDialog::okStoresSavesAndAnnounces()
{
    open();
    // Spy attached after opening, so only the OK click can produce the single expected emission.
    QSignalSpy changed(m_dialog.get(), &OptionDialog::paramsChanged);
    const QString other = ws->mkdir("other");
    dirEdit()->setPlainText(other);
    widget<QCheckBox>("checkBox_saveHistogram")->click();
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);

    QCOMPARE(changed.count(), 1);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(params->storageParams->baseDir, other);
    QVERIFY(params->storageParams->autoSaveHistogram);
    QCOMPARE(m_statusBar->currentMessage(), QString("Changed options."));
    // Loading into a fresh StorageParams and comparing shows the file matches the in-memory
    // values.
    StorageParams saved;
    QVERIFY(saved.load(paramsFile()));
    QVERIFY(saved == *params->storageParams);
    // After accepting, stored and shown values agree again, so OK is disabled.
    QVERIFY(!button(QDialogButtonBox::Ok)->isEnabled());
}

void TestOptionDialog::badDirectoryWarnsAndKeepsAll_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("message");
    // An empty path gets its own message, while whitespace only is treated as a path that does not
    // exist.
    QTest::newRow("empty") << ""
                           << "'Workspace Directory' is empty.";
    QTest::newRow("spaces only") << "   "
                                 << "'Workspace Directory' does not exist.";
    QTest::newRow("missing") << "/nonexistent/workspace"
                             << "'Workspace Directory' does not exist.";
    QTest::newRow("a file") << "file"
                            << "'Workspace Directory' does not exist.";
}

void TestOptionDialog::badDirectoryWarnsAndKeepsAll()
{
    QFETCH(QString, dir);
    QFETCH(QString, message);
    // The "file" row is replaced by a real file in the workspace, giving an existing path that is
    // not a folder.
    if (dir == "file") {
        QVERIFY(ws->writeFile("plain", "x"));
        dir = ws->filePath("plain");
    }
    open();
    QSignalSpy changed(m_dialog.get(), &OptionDialog::paramsChanged);
    dirEdit()->setPlainText(dir);
    ModalAnswerer answerer;
    // Armed before the click so the warning box raised by OK is answered with its OK button.
    answerer.answerNext("OK");
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), message);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(changed.count(), 0);
    // Stored values and the file stay untouched, and the dialog stays open for correction.
    QCOMPARE(params->storageParams->baseDir, ws->path());
    QVERIFY(!QFile::exists(paramsFile()));
}

void TestOptionDialog::okStaysOffWhileRunning()
{
    // Set before opening; even after a real change, OK must stay disabled while running.
    m_status->setStatus(executionStatusTexts::running);
    open();
    widget<QCheckBox>("checkBox_rawData")->click();
    QVERIFY(!button(QDialogButtonBox::Ok)->isEnabled());
}

void TestOptionDialog::cancelAndReopenShowStoredValues()
{
    open();
    dirEdit()->setPlainText(ws->mkdir("other"));
    widget<QSpinBox>("spinBox_maxFileSizeMB")->setValue(7);
    // Cancel discards both edits: maxFileSize keeps 250, not 7.
    QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(params->storageParams->maxFileSize, 250);

    open();
    widget<QCheckBox>("checkBox_rawData")->click();
    // Escape closes the dialog like Cancel without storing the unchecked box.
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(params->storageParams->enableStoring);
    open();
    // Reopening reloads stored values, not the edits from the cancelled sessions.
    QCOMPARE(dirEdit()->toPlainText(), ws->path());
    QVERIFY(widget<QCheckBox>("checkBox_rawData")->isChecked());
    QCOMPARE(widget<QSpinBox>("spinBox_maxFileSizeMB")->value(), 250);
    QVERIFY(!QFile::exists(paramsFile()));
}

void TestOptionDialog::chooserPutsNativePath()
{
    open();
    const QString chosen = ws->mkdir("chosen");
    QString startFolder;
    // Runs on the chooser: records its starting folder, moves it to the new folder and accepts.
    onNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        startFolder = dialog->directory().absolutePath();
        dialog->setDirectory(chosen);
        // Done is called through QDialog, and virtual dispatch still reaches the file dialog's own
        // handling.
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    QTest::mouseClick(widget<QToolButton>("toolButton_baseDir"), Qt::LeftButton);
    QCOMPARE(startFolder, ws->path());
    // The chosen path is shown with native separators, and the change enables OK.
    QCOMPARE(dirEdit()->toPlainText(), QDir::toNativeSeparators(chosen));
    QVERIFY(button(QDialogButtonBox::Ok)->isEnabled());

    // Rejecting the chooser must leave the previously chosen path in place.
    onNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    QTest::mouseClick(widget<QToolButton>("toolButton_baseDir"), Qt::LeftButton);
    QCOMPARE(dirEdit()->toPlainText(), QDir::toNativeSeparators(chosen));
}

void TestOptionDialog::formFitsDesignedSize()
{
    // Checked before and after showing so that neither construction nor showing changes the
    // designed size.
    QCOMPARE(m_dialog->size(), QSize(383, 333));
    open();
    QCOMPARE(m_dialog->size(), QSize(383, 333));
    QCOMPARE(formcheck::clippedWidgets(m_dialog.get()), QStringList());
    // A seven-digit value must still fit inside the spin box without clipping.
    widget<QSpinBox>("spinBox_maxFileSizeMB")->setValue(1000000);
    auto *size = widget<QSpinBox>("spinBox_maxFileSizeMB");
    QVERIFY(size->width() > size->fontMetrics().horizontalAdvance(size->text()));
    // Saves a screenshot of the form named "options".
    QVERIFY(formcheck::saveShot(m_dialog.get(), "options"));
}

VZ_TEST_MAIN(TestOptionDialog)
#include "tst_optiondialog.moc"
