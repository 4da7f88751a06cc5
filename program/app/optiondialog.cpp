/*
 * Edits the shared storage parameters through the widgets. Showing fills the widgets from the
 * stored values, readWidgets builds a StorageParams from them, and OK copies that into the shared
 * object only after the workspace directory is checked. The shared object is then saved and the
 * change announced. Cancel refills the widgets, dropping any edits.
 */
#include "optiondialog.h"
#include "ui_optiondialog.h"

#include "executionstatus.h"
#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

OptionDialog::OptionDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::OptionDialog), storageParams(SharedObjects::params->storageParams)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(this, &OptionDialog::statusBarText, this, &SharedObjects::setStatusBarText);
    updateWidgets();
}

OptionDialog::~OptionDialog()
{
    delete ui;
}

void OptionDialog::loadWidgets()
{
    ui->checkBox_rawData->setChecked(storageParams->enableStoring);
    ui->textEdit_baseDir->setPlainText(storageParams->baseDir);
    ui->checkBox_saveHistogram->setChecked(storageParams->autoSaveHistogram);
    ui->spinBox_maxFileSizeMB->setValue(storageParams->maxFileSize);
}

StorageParams OptionDialog::readWidgets() const
{
    StorageParams read;
    read.enableStoring = ui->checkBox_rawData->isChecked();
    read.baseDir = ui->textEdit_baseDir->toPlainText();
    read.autoSaveHistogram = ui->checkBox_saveHistogram->isChecked();
    read.maxFileSize = ui->spinBox_maxFileSizeMB->value();
    return read;
}

void OptionDialog::showEvent(QShowEvent *event)
{
    loadWidgets();
    updateWidgets();
    QDialog::showEvent(event);
}

void OptionDialog::updateWidgets()
{
    const ExecutionStatus *status = SharedObjects::executionStatus;
    // A null execution status counts as not running.
    const bool running = status && status->isRunning();
    // Compares with StorageParams' != operator, so OK is enabled only for a real change.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(readWidgets() != *storageParams && !running);
}

void OptionDialog::on_toolButton_baseDir_clicked()
{
    const QString dir
        = QFileDialog::getExistingDirectory(this, QStringLiteral("Open Directory"),
                                            ui->textEdit_baseDir->toPlainText(), QFileDialog::ShowDirsOnly);
    // An empty result leaves the typed path as it was. raise() then puts this dialog back on top.
    if (!dir.trimmed().isEmpty())
        ui->textEdit_baseDir->setPlainText(QDir::toNativeSeparators(dir));
    raise();
}

void OptionDialog::on_buttonBox_accepted()
{
    const StorageParams read = readWidgets();
    const QString warningTitle = QStringLiteral("warning");
    // Either failed check leaves the dialog open and the shared values untouched.
    if (read.baseDir.isEmpty()) {
        QMessageBox::warning(this, warningTitle, QStringLiteral("'Workspace Directory' is empty."));
        return;
    }
    if (!QFileInfo(read.baseDir).isDir()) {
        QMessageBox::warning(this, warningTitle, QStringLiteral("'Workspace Directory' does not exist."));
        return;
    }
    *storageParams = read;
    storageParams->save(settingsFilePath(QStringLiteral(".params")));
    emit paramsChanged();
    updateWidgets();
    close();
    emit statusBarText(statusBarMessages::changedOptions);
}

void OptionDialog::on_buttonBox_rejected()
{
    // Refilled from the stored values, so the dropped edits do not linger in the widgets.
    loadWidgets();
    close();
}
