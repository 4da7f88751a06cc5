// The log book's histogram sets: the sets common to the selected runs, their
// pages, and saving, loading and deleting them.

#include "logbookform.h"
#include "ui_logbookform.h"

#include "analyzer.h"
#include "graphstatus.h"
#include "histogramsinfo.h"
#include "paramskeys.h"
#include "sharedobjects.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The keys the set's parameter table shows, in order.
const QStringList &shownSetParameterKeys()
{
    static const QStringList keys = { paramsKeys::minCharge,      paramsKeys::maxCharge,
                                      paramsKeys::chargeWidth,    paramsKeys::minVoltage,
                                      paramsKeys::maxVoltage,     paramsKeys::voltageWidth,
                                      paramsKeys::minTime,        paramsKeys::maxTime,
                                      paramsKeys::timeWidth,      paramsKeys::referenceChannel,
                                      paramsKeys::peakThreshold,  paramsKeys::peakEdgeFall,
                                      paramsKeys::peakArea,       paramsKeys::delayForCfd,
                                      paramsKeys::rateForCfd,     QStringLiteral("Calibration Enabled"),
                                      paramsKeys::calibrationFile };
    return keys;
}

// Older set files name four of the keys differently.
const QList<QPair<QString, QString>> &renamedSetParameterKeys()
{
    static const QList<QPair<QString, QString>> keys
        = { { paramsKeys::referenceChannelOld, paramsKeys::referenceChannel },
            { paramsKeys::eventThreshold, paramsKeys::peakThreshold },
            { paramsKeys::eventEdgeFall, paramsKeys::peakEdgeFall },
            { QStringLiteral("Enable Calibration"), QStringLiteral("Calibration Enabled") } };
    return keys;
}

QString cellText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isString())
        return value.toString();
    return QString();
}

QTableWidgetItem *plainItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString currentGraphStatus()
{
    return SharedObjects::graphStatus ? SharedObjects::graphStatus->status() : graphStatusTexts::noData;
}

} // namespace

void LogBookForm::updateHistList()
{
    QTableWidget *table = ui->tableWidget_histList;
    table->setRowCount(0);
    if (selectedRuns->isEmpty())
        return;
    const RunInfo *first = selectedRuns->first();
    QList<int> common;
    for (int i = 0; i < first->relatedHistogramCount(); ++i) {
        const int number = first->relatedHistogramAt(i);
        const bool everyRun
            = std::all_of(selectedRuns->cbegin() + 1, selectedRuns->cend(),
                          [number](const RunInfo *run) { return run->hasRelatedHistogram(number); });
        if (everyRun)
            common << number;
    }
    table->setRowCount(int(common.size()));
    QStringList warnings;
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
    for (const QString &text : std::as_const(warnings))
        QMessageBox::warning(this, QStringLiteral("warning"), text);
}

void LogBookForm::on_tableWidget_histList_itemSelectionChanged()
{
    delete histogramsInfo;
    histogramsInfo = nullptr;
    ui->pushButton_deleteHist->setEnabled(false);
    const QTableWidget *table = ui->tableWidget_histList;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (!item || !item->isSelected())
            continue;
        bool ok = false;
        const int number = item->text().toInt(&ok, 10);
        histogramsInfo = new HistogramsInfo(ok ? number : 0);
        histogramsInfo->readInformation();
        ui->pushButton_deleteHist->setEnabled(true);
        break;
    }
    if (currentGraphStatus() == graphStatusTexts::histogramFile)
        SharedObjects::graphStatus->setStatus(graphStatusTexts::noData);
    updateLoadingWidgets();
    showHistogramsInfo();
    updateHistEditButton();
    showHistogramsParameters();
}

void LogBookForm::showHistogramsInfo()
{
    QTableWidget *related = ui->tableWidget_relatedRun;
    if (!histogramsInfo) {
        ui->lineEdit_histTitle->setText(QString());
        ui->plainTextEdit_histDescription->setPlainText(QString());
        related->setRowCount(0);
        related->resizeRowsToContents();
        return;
    }
    ui->lineEdit_histTitle->setText(histogramsInfo->title());
    ui->plainTextEdit_histDescription->setPlainText(histogramsInfo->description());
    QList<QPair<int, QDate>> runs;
    for (int i = 0; i < histogramsInfo->relatedRunCount(); ++i) {
        int number = 0;
        QDate date;
        histogramsInfo->relatedRunAt(i, &number, &date);
        runs.append({ number, date });
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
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
    if (!histogramsInfo)
        return;
    QJsonObject object;
    QFile file(histogramsInfo->parametersPath());
    if (file.open(QIODevice::ReadOnly))
        object = QJsonDocument::fromJson(file.readAll()).object();
    for (const auto &[oldKey, newKey] : renamedSetParameterKeys()) {
        if (object.contains(oldKey))
            object.insert(newKey, object.take(oldKey));
    }
    QStringList headers, cells;
    for (const QString &key : shownSetParameterKeys()) {
        if (!object.contains(key))
            continue;
        const QJsonValue value = object.value(key);
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            for (int i = 0; i < array.size(); ++i) {
                headers << key + QLatin1Char(':') + QString::number(i);
                cells << cellText(array[i]);
            }
        } else {
            headers << key;
            cells << cellText(value);
        }
    }
    table->setRowCount(int(headers.size()));
    for (int row = 0; row < headers.size(); ++row) {
        table->setVerticalHeaderItem(row, new QTableWidgetItem(headers[row]));
        table->setItem(row, 0, plainItem(cells[row]));
    }
    table->resizeRowsToContents();
}

void LogBookForm::updateHistEditButton()
{
    const bool differs = histogramsInfo
        && (ui->lineEdit_histTitle->text() != histogramsInfo->title()
            || ui->plainTextEdit_histDescription->toPlainText() != histogramsInfo->description());
    ui->pushButton_histApply->setEnabled(differs);
    ui->pushButton_histReset->setEnabled(differs);
}

void LogBookForm::on_pushButton_histReset_clicked()
{
    showHistogramsInfo();
    updateHistEditButton();
}

void LogBookForm::on_pushButton_histApply_clicked()
{
    const QString title = ui->lineEdit_histTitle->text();
    const QString description = ui->plainTextEdit_histDescription->toPlainText();
    if (histogramsInfo) {
        histogramsInfo->setTitle(title);
        histogramsInfo->setDescription(description);
        QString error;
        if (!histogramsInfo->writeInformation(&error))
            QMessageBox::warning(this, QStringLiteral("warning"), error);
    }
    const QList<QTableWidgetItem *> chosen = ui->tableWidget_histList->selectedItems();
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
    savingHistograms = true;
    updateSetSaveButtons();
    updateLoadingWidgets();
    disconnect(analyzer, &Analyzer::savingHistogramsProgressUpdated, nullptr, nullptr);
    connect(analyzer, &Analyzer::savingHistogramsProgressUpdated, ui->progressBar_saveHist,
            &QProgressBar::setValue);
    disconnect(analyzer, &Analyzer::savingHistogramsFinished, nullptr, nullptr);
    connect(analyzer, &Analyzer::savingHistogramsFinished, this, &LogBookForm::onSavingHistogramsFinished);
    const QList<RunInfo *> runs = *selectedRuns;
    Analyzer *a = analyzer;
    QtConcurrent::run([a, runs] { return a->saveHistograms(runs); }).waitForFinished();
}

void LogBookForm::onSavingHistogramsFinished(bool result, int hist_id)
{
    savingHistograms = false;
    updateSetSaveButtons();
    updateLoadingWidgets();
    if (!result)
        return;
    if (currentGraphStatus() != graphStatusTexts::rawDataFile)
        return;
    for (RunInfo *run : std::as_const(*selectedRuns)) {
        run->addRelatedHistogram(hist_id);
        QString error;
        if (!run->saveInformation(&error))
            QMessageBox::warning(this, QStringLiteral("warning"), error);
    }
    updateHistList();
    ui->progressBar_saveHist->setValue(100);
}

void LogBookForm::on_pushButton_cancelHist_clicked()
{
    if (analyzer)
        analyzer->cancelSavingLoading();
}

void LogBookForm::on_pushButton_loadHist_clicked()
{
    loadHistograms();
}

void LogBookForm::loadHistograms()
{
    if (!histogramsInfo || !analyzer)
        return;
    loadingHistograms = true;
    updateLoadingWidgets();
    updateSetSaveButtons();
    analyzer->setSamplingInterval(samplingInterval());
    const QString dir = histogramsInfo->dir();
    const int id = histogramsInfo->number();
    Analyzer *a = analyzer;
    QtConcurrent::run([a, dir, id] { return a->loadHistograms(dir, id); }).waitForFinished();
}

void LogBookForm::onLoadingHistogramsFinished(bool result)
{
    loadingHistograms = false;
    updateLoadingWidgets();
    if (SharedObjects::graphStatus)
        SharedObjects::graphStatus->setStatus(result ? graphStatusTexts::histogramFile
                                                     : graphStatusTexts::noData);
    ui->progressBar_loadHist->setValue(result ? 100 : 0);
    updateSetSaveButtons();
}

void LogBookForm::on_pushButton_deleteHist_clicked()
{
    if (!askQuestion(QStringLiteral("Are you sure you want to delete the chosen histograms?"),
                     QStringLiteral("Delete"), QStringLiteral("Cancel"), this))
        return;
    if (!histogramsInfo)
        return;
    const int number = histogramsInfo->number();
    QDir(histogramsInfo->dir()).removeRecursively();
    for (int i = 0; i < histogramsInfo->relatedRunCount(); ++i) {
        int runNumber = 0;
        QDate date;
        histogramsInfo->relatedRunAt(i, &runNumber, &date);
        RunInfo run(runNumber, date);
        QString error;
        if (!run.loadInformation(&error)) {
            QMessageBox::warning(this, QStringLiteral("warning"), error);
            continue;
        }
        run.removeRelatedHistogram(number);
        if (!run.saveInformation(&error))
            QMessageBox::warning(this, QStringLiteral("warning"), error);
    }
    for (RunInfo *run : std::as_const(*selectedRuns))
        run->removeRelatedHistogram(number);
    updateHistList();
}
