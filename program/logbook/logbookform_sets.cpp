// The log book's histogram sets: the sets common to the selected runs, their
// pages, and saving, loading and deleting them (the work itself is
// HistogramSets').

#include "logbookform.h"
#include "ui_logbookform.h"

#include "analyzer.h"
#include "graphstatus.h"
#include "histogramsets.h"
#include "histogramsinfo.h"
#include "sharedobjects.h"

#include <QMessageBox>

namespace {

// Every cell this file fills is read-only; a set's texts are edited in the line edit and text edit
// and written only by Apply.
QTableWidgetItem *plainItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Without a graph status object, the status counts as no data.
QString currentGraphStatus()
{
    return SharedObjects::graphStatus ? SharedObjects::graphStatus->status() : graphStatusTexts::noData;
}

} // namespace

void LogBookForm::updateHistList()
{
    QTableWidget *table = ui->tableWidget_histList;
    // The table is cleared first, so with no run selected it ends empty.
    table->setRowCount(0);
    if (selectedRuns->isEmpty())
        return;
    const QList<int> common = HistogramSets::commonSets(*selectedRuns);
    table->setRowCount(int(common.size()));
    QStringList warnings;
    // For example, with sets 3 and 7 where set 7's information cannot be read, row 0 shows 3 and
    // its title, row 1 shows 7 with no title cell, and one warning follows the loop.
    for (int row = 0; row < common.size(); ++row) {
        HistogramsInfo info(common[row]);
        QString error;
        // A set whose information cannot be read is listed by its number
        // alone, so it can still be chosen and deleted.
        table->setItem(row, 0, plainItem(QString::number(common[row])));
        if (info.readInformation(&error))
            table->setItem(row, 1, plainItem(info.title()));
        else
            warnings << error;
    }
    table->resizeRowsToContents();
    // Warnings are collected and shown once after the table is built, not one box per set inside
    // the loop.
    showWarnings(warnings);
}

void LogBookForm::on_tableWidget_histList_itemSelectionChanged()
{
    // Nothing is chosen until a selected row is found, and the delete button follows that choice.
    histogramSets->chooseNone();
    ui->pushButton_deleteHist->setEnabled(false);
    const QTableWidget *table = ui->tableWidget_histList;
    // Only the first selected row counts; one set is chosen at most.
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (!item || !item->isSelected())
            continue;
        bool ok = false;
        const int number = item->text().toInt(&ok, 10);
        // Text that does not parse chooses set 0, and delete is still enabled.
        histogramSets->choose(ok ? number : 0);
        ui->pushButton_deleteHist->setEnabled(true);
        break;
    }
    // Picking another set drops a loaded-set status to no data; a replayed status is kept.
    if (currentGraphStatus() == graphStatusTexts::histogramFile)
        SharedObjects::graphStatus->setStatus(graphStatusTexts::noData);
    // Runs after the choice, since the loading buttons, texts, edit buttons and parameter table
    // all read it.
    updateLoadingWidgets();
    showHistogramsInfo();
    updateHistEditButton();
    showHistogramsParameters();
}

void LogBookForm::showHistogramsInfo()
{
    QTableWidget *related = ui->tableWidget_relatedRun;
    const HistogramsInfo *chosen = histogramSets->chosen();
    if (!chosen) {
        ui->lineEdit_histTitle->setText(QString());
        ui->plainTextEdit_histDescription->setPlainText(QString());
        related->setRowCount(0);
        related->resizeRowsToContents();
        return;
    }
    ui->lineEdit_histTitle->setText(chosen->title());
    ui->plainTextEdit_histDescription->setPlainText(chosen->description());
    const QList<QPair<int, QDate>> runs = histogramSets->relatedRuns();
    related->setRowCount(int(runs.size()));
    for (int row = 0; row < runs.size(); ++row) {
        related->setItem(row, 0, plainItem(QString::number(runs[row].first)));
        related->setItem(row, 1, plainItem(runs[row].second.toString(QStringLiteral("yyyyMMdd"))));
    }
    related->resizeRowsToContents();
}

void LogBookForm::showHistogramsParameters()
{
    QTableWidget *table = ui->tableWidget_histParams;
    table->setRowCount(0);
    if (!histogramSets->chosen())
        return;
    QStringList headers, cells;
    histogramSets->parameterRows(&headers, &cells);
    table->setRowCount(int(headers.size()));
    for (int row = 0; row < headers.size(); ++row) {
        table->setVerticalHeaderItem(row, new QTableWidgetItem(headers[row]));
        table->setItem(row, 0, plainItem(cells[row]));
    }
    table->resizeRowsToContents();
}

void LogBookForm::updateHistEditButton()
{
    const HistogramsInfo *chosen = histogramSets->chosen();
    // Apply and Reset are enabled only when a set is chosen and a text differs from its stored
    // value; typing the stored title back disables them again.
    const bool differs = chosen
        && (ui->lineEdit_histTitle->text() != chosen->title()
            || ui->plainTextEdit_histDescription->toPlainText() != chosen->description());
    ui->pushButton_histApply->setEnabled(differs);
    ui->pushButton_histReset->setEnabled(differs);
}

void LogBookForm::on_pushButton_histReset_clicked()
{
    // Shows the stored texts again over the user's edits.
    showHistogramsInfo();
    updateHistEditButton();
}

void LogBookForm::on_pushButton_histApply_clicked()
{
    // A failed write is reported, but the list is still rebuilt.
    QString error;
    if (!histogramSets->setTexts(ui->lineEdit_histTitle->text(),
                                 ui->plainTextEdit_histDescription->toPlainText(), &error))
        showWarnings({ error });
    const QList<QTableWidgetItem *> chosen = ui->tableWidget_histList->selectedItems();
    // The selected row is remembered before updateHistList clears the table, then selected again
    // if still in range. With nothing selected, row 0 is selected whenever the list has a row.
    const int row = chosen.isEmpty() ? 0 : chosen.first()->row();
    updateHistEditButton();
    updateHistList();
    if (row < ui->tableWidget_histList->rowCount())
        ui->tableWidget_histList->selectRow(row);
}

void LogBookForm::on_pushButton_saveHist_clicked()
{
    saveHistograms();
}

void LogBookForm::saveHistograms()
{
    if (!analyzer)
        return;
    // The set is written from the analyser's histograms: nothing may fill
    // or reset them meanwhile.
    if (!claimAnalyzer(Analyzer::User::histogramSet))
        return;
    // Set before the refresh, so Save is disabled and Cancel enabled while the save runs.
    histogramSets->savingHistograms = true;
    updateSetSaveButtons();
    updateLoadingWidgets();
    // Progress and the finished call are wired to the analyser before save starts; the claim is
    // given up as soon as save returns.
    analyzer->reportSavingTo(ui->progressBar_saveHist, this, &LogBookForm::onSavingHistogramsFinished);
    histogramSets->save(*selectedRuns);
    analyzer->release(Analyzer::User::histogramSet);
}

void LogBookForm::onSavingHistogramsFinished(bool result, int hist_id)
{
    // Cleared whatever the result, so Save can be pressed again.
    histogramSets->savingHistograms = false;
    updateSetSaveButtons();
    updateLoadingWidgets();
    if (!result)
        return;
    // A successful save is recorded for the selected runs only while the status still names
    // replayed raw data; otherwise the list is not refreshed either.
    if (currentGraphStatus() != graphStatusTexts::rawDataFile)
        return;
    histogramSets->recordSaved(*selectedRuns, hist_id, [this](const QString &text) { showWarnings({ text }); });
    updateHistList();
    ui->progressBar_saveHist->setValue(100);
}

void LogBookForm::on_pushButton_cancelHist_clicked()
{
    // Cancelling is left to the analyser; only onSavingHistogramsFinished clears the saving flag.
    if (analyzer)
        analyzer->cancelSavingLoading();
}

void LogBookForm::on_pushButton_loadHist_clicked()
{
    loadHistograms();
}

void LogBookForm::loadHistograms()
{
    // Does nothing if no set is chosen; if the analyser is busy, claimAnalyzer shows its warning.
    if (!histogramSets->chosen() || !claimAnalyzer(Analyzer::User::histogramSet))
        return;
    histogramSets->loadingHistograms = true;
    updateLoadingWidgets();
    updateSetSaveButtons();
    // Loaded with the first selected run's sampling interval.
    histogramSets->load(samplingInterval());
    analyzer->release(Analyzer::User::histogramSet);
}

void LogBookForm::onLoadingHistogramsFinished(bool result)
{
    histogramSets->loadingHistograms = false;
    updateLoadingWidgets();
    // On success the status names the loaded set, which enables the histogram page's graph
    // buttons. On failure it becomes no data, which disables both pages.
    if (SharedObjects::graphStatus)
        SharedObjects::graphStatus->setStatus(result ? graphStatusTexts::histogramFile
                                                     : graphStatusTexts::noData);
    ui->progressBar_loadHist->setValue(result ? 100 : 0);
    updateSetSaveButtons();
}

void LogBookForm::on_pushButton_deleteHist_clicked()
{
    // The question is asked before the chosen set is checked, so it appears even when no set is
    // chosen.
    if (!askQuestion(QStringLiteral("Are you sure you want to delete the chosen histograms?"),
                     QStringLiteral("Delete"), QStringLiteral("Cancel"), this))
        return;
    if (!histogramSets->chosen())
        return;
    // Removal covers the selected runs; problems come back as warnings through the callback, and
    // the list is rebuilt.
    histogramSets->removeChosen(*selectedRuns, [this](const QString &text) { showWarnings({ text }); });
    updateHistList();
}
