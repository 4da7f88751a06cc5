/*
 * Fills and drives the log book page: it scans the measurement directory for run folders named
 * <date>_<number>, keeps those that pass the number, date and title filters, and lists them sorted
 * in a table. Selecting rows loads one RunInfo per selected row into selectedRuns, kept
 * index-aligned with selectedRows, and refreshes the information fields, the parameter table and
 * the loading widgets. Applying an edit saves the selected runs, rereads the list and reselects
 * them by date and number. listRuns reaches the widgets only through signals connected to the
 * form's slots, so it can also run in a pool thread.
 */
#include "logbookform.h"
#include "ui_logbookform.h"

#include "analysisdialog.h"
#include "graphstatus.h"
#include "histogramsets.h"
#include "jsonfile.h"
#include "logbookreplay.h"
#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Folder names are parsed with this form and the date column shows it, so both read alike.
const QString dateFormat = QStringLiteral("yyyyMMdd");
const QString timeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
const QString samplingRateKey = QStringLiteral("Sampling Rate");

// runColumnCount turns the count of selected cells into a count of selected rows.
enum RunColumn { dateColumn = 0, numberColumn = 1, titleColumn = 2, runColumnCount = 3 };

// The keys of a run's parameter file that the parameter table shows, in order.
const QStringList &shownParameterKeys()
{
    // Rows follow this order; a key the file lacks, or holds as null, gets no row.
    static const QStringList keys = { "IP",
                                      "TCP",
                                      "UDP",
                                      "Repeat",
                                      "Stop Trigger",
                                      "Total Peaks",
                                      "Reference Peaks",
                                      "Duration",
                                      "Trigger Source",
                                      "Trigger Delay",
                                      "Trigger Edge",
                                      "Trigger Vth",
                                      "Sampling Rate",
                                      "DRS4 Config",
                                      "DRS4 Write Shift",
                                      "DRS4 Write Config",
                                      "DRS4 DAC ROFS",
                                      "DRS4 DAC BIAS",
                                      "DRS4 DAC OOFS",
                                      "ADC Delay" };
    return keys;
}

// Older files name three of the keys differently.
const QList<QPair<QString, QString>> &renamedParameterKeys()
{
    // Each pair is the old name, then the current one; showRunParameters moves the value from the
    // first to the second.
    static const QList<QPair<QString, QString>> keys = { { "Total Pulse", "Total Peaks" },
                                                         { "Reference Pulse", "Reference Peaks" },
                                                         { "Sampling Interval", "Sampling Rate" } };
    return keys;
}

// Any index other than 1, 2 or 3 shows 1Gsps, including the 0 that a text which is not a number
// gives.
QString samplingRateText(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("2Gsps");
    case 2:
        return QStringLiteral("10/3Gsps");
    case 3:
        return QStringLiteral("5Gsps");
    default:
        return QStringLiteral("1Gsps");
    }
}

// An empty filter text occurs in every text.
bool passes(bool enabled, const QString &filter, const QString &text)
{
    // A disabled filter passes every text; matching is a case-sensitive substring test, so filter
    // 7 also passes run 17.
    return !enabled || text.contains(filter, Qt::CaseSensitive);
}

} // namespace

LogBookForm::LogBookForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::LogBookForm), selectedRuns(new QList<RunInfo *>), runParameters(nullptr),
      params(SharedObjects::params),
      analysisDialog(new AnalysisDialog(params->verPeakBinParams, params->verCalibrationParams, 0, this)),
      analyzer(SharedObjects::analyzer), replay(new LogBookReplay(analyzer, this)), runDirs(new QStringList),
      selectedRows(new QList<int>), histogramSets(new HistogramSets(analyzer)), eventListDialog(nullptr)
{
    ui->setupUi(this);

    // These ids are what checkedId() returns later: 0 single, 1 multiple, 2 contiguous for the
    // selection mode, and 0 run, 1 histograms as the page index of every stacked widget.
    ui->buttonGroup_selection->setId(ui->radioButton_single, 0);
    ui->buttonGroup_selection->setId(ui->radioButton_multiple, 1);
    ui->buttonGroup_selection->setId(ui->radioButton_contiguous, 2);
    ui->tabWidget_action->setCurrentIndex(0);
    ui->buttonGroup_actionTarget->setId(ui->radioButton_run, 0);
    ui->buttonGroup_actionTarget->setId(ui->radioButton_hist, 1);

    connect(analysisDialog, &AnalysisDialog::applied, this, &LogBookForm::writeVerAnalysisParameter);
    // listRuns emits runFiltered and the progress signals; through these connections the widgets
    // are changed only by the form's slots, which Qt queues to the GUI thread when a pool thread
    // emits.
    connect(this, &LogBookForm::runFiltered, this, &LogBookForm::showRunList);
    connect(this, &LogBookForm::filterProgressUpdated, this, &LogBookForm::updateFilterProgress);
    connect(this, &LogBookForm::runDirCounted, this, &LogBookForm::setTotalRunCount);

    updateRunList();
    updateRunEditButton();
    updateRunListSelection();
    updateStackedWidgetIndex();

    connectGraphButtons();
    updateGraphButtons();

    ui->pushButton_deleteRun->setEnabled(false);
    ui->pushButton_deleteHist->setEnabled(false);
    setUpReplayAndSets();
}

LogBookForm::~LogBookForm()
{
    // The analyser outlives the form: its release by the event list, which
    // goes with the form's children after this body, must not reach the
    // form's slots any more.
    if (analyzer)
        disconnect(analyzer, nullptr, this, nullptr);
    replay->stop();
    if (analyzer)
        analyzer->release(Analyzer::User::replay);
    // The table dies after this part of the form: it must not report its
    // last selection change here.
    ui->tableWidget_runList->disconnect(this);
    clearSelectedRuns();
    delete selectedRuns;
    delete runParameters;
    delete runDirs;
    delete selectedRows;
    delete histogramSets;
    delete ui;
}

// ---- run list

LogBookForm::RunFilter LogBookForm::currentFilter() const
{
    // A snapshot of the filter widgets, so listRuns never reads a widget.
    RunFilter filter;
    filter.number = ui->lineEdit_filterRunNo->text();
    filter.date = ui->lineEdit_filterDate->text();
    filter.title = ui->lineEdit_filterTitle->text();
    filter.byNumber = ui->checkBox_filterRunNo->isChecked();
    filter.byDate = ui->checkBox_filterDate->isChecked();
    filter.byTitle = ui->checkBox_filterTitle->isChecked();
    return filter;
}

QStringList LogBookForm::runDirectories() const
{
    // Names are appended to the directory text with nothing in between, so that text's own
    // trailing separator joins them.
    const QString measurementDir = params->storageParams->measurementDirectory();
    const QStringList names = QDir(measurementDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList dirs;
    for (const QString &name : names)
        dirs.append(measurementDir + name);
    return dirs;
}

void LogBookForm::listRuns(const RunFilter &filter, QStringList *warnings)
{
    const QStringList dirs = runDirectories();
    const int n = int(dirs.size());
    emit runDirCounted(n);

    QList<RunInfo> runs;
    for (int i = 0; i < n; ++i) {
        // Scanning covers 0 to 90 percent: folder 5 of 20 reports 90*5/20 = 22, together with the
        // number of runs matched so far.
        emit filterProgressUpdated(int(90LL * i / n), int(runs.size()));

        // Cheap checks on the folder's name first: a folder they reject never
        // has its information file opened.
        const QStringList parts = QFileInfo(dirs.at(i)).fileName().split(QLatin1Char('_'));
        // Only names with exactly one underscore go on; a name with two splits into three parts
        // and is skipped.
        if (parts.size() != 2)
            continue;
        const QString &dateText = parts.at(0);
        const QString &numberText = parts.at(1);
        // Tested on the folder's text before parsing, so the filter sees any leading zeros as
        // written.
        if (!passes(filter.byNumber, filter.number, numberText))
            continue;
        bool ok = false;
        const int number = numberText.toInt(&ok, 10);
        if (!ok)
            continue;
        if (!passes(filter.byDate, filter.date, dateText))
            continue;
        // An impossible date makes an invalid QDate, and the folder is skipped.
        const QDate date = QDate::fromString(dateText, dateFormat);
        if (!date.isValid())
            continue;

        RunInfo run(number, date);
        QString error;
        // Only here is the information file read; a run that fails is warned about and left out,
        // and its title is needed for the title filter.
        if (!run.loadInformation(&error)) {
            warnings->append(error);
            continue;
        }
        if (!passes(filter.byTitle, filter.title, run.title()))
            continue;
        runs.append(run);
    }
    emit filterProgressUpdated(90, int(runs.size()));
    // The table order is RunInfo's own ordering, not the directory's; sorting takes the last 10
    // percent.
    std::sort(runs.begin(), runs.end());
    emit filterProgressUpdated(100, int(runs.size()));
    emit runFiltered(runs);
}

void LogBookForm::showWarnings(const QStringList &texts)
{
    for (const QString &text : texts)
        QMessageBox::warning(this, QStringLiteral("warning"), text);
}

void LogBookForm::updateRunList()
{
    QStringList warnings;
    listRuns(currentFilter(), &warnings);
    showWarnings(warnings);
}

void LogBookForm::updateRunListParallelly()
{
    // The filter is read here, on the GUI thread; the task only reads the
    // snapshot and the storage options, which cannot change while we wait.
    const RunFilter filter = currentFilter();
    QStringList warnings;
    // filter and warnings are captured by reference, which holds because the call waits for the
    // task. The GUI thread stays blocked meanwhile, so the slots of signals the task emits run
    // only once it is back in an event loop.
    QtConcurrent::run(QThreadPool::globalInstance(), [this, &filter, &warnings] {
        listRuns(filter, &warnings);
    }).waitForFinished();
    showWarnings(warnings);
}

void LogBookForm::showRunList(QList<RunInfo> run_info_list)
{
    QTableWidget *table = ui->tableWidget_runList;
    // Dropping the rows drops the selection and, through the selection
    // handler, the records of the selected runs.
    table->clearSelection();
    table->setRowCount(0);
    // runDirs and m_listedRuns are rebuilt in row order, so row r of the table is entry r of both.
    runDirs->clear();
    m_listedRuns = run_info_list;
    for (const RunInfo &run : std::as_const(run_info_list)) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, dateColumn, new QTableWidgetItem(run.date().toString(dateFormat)));
        table->setItem(row, numberColumn, new QTableWidgetItem(QString::number(run.number())));
        table->setItem(row, titleColumn, new QTableWidgetItem(run.title()));
        runDirs->append(run.runDir());
    }
    // Dates and run numbers are shown whole; the title takes what is left.
    const int narrowest = table->horizontalHeader()->defaultSectionSize();
    for (int column : { dateColumn, numberColumn }) {
        table->resizeColumnToContents(column);
        if (table->columnWidth(column) < narrowest)
            table->setColumnWidth(column, narrowest);
    }
    table->resizeRowsToContents();
    updateRunEditButton();
    updateLoadingWidgets();

    // Runs kept by an applied edit are reselected once in the new, possibly reordered list; the
    // member is emptied first so a later listing leaves the selection alone.
    if (!m_runsToReselect.isEmpty()) {
        const QList<RunKey> runs = m_runsToReselect;
        m_runsToReselect.clear();
        selectRuns(runs);
    }
}

void LogBookForm::setTotalRunCount(int total_run_count)
{
    // The maxima are raised before the value is set, since a spin box clamps a value above its
    // maximum.
    ui->spinBox_totalRun->setMaximum(total_run_count);
    ui->spinBox_shownRun->setMaximum(total_run_count);
    ui->spinBox_totalRun->setValue(total_run_count);
}

void LogBookForm::updateFilterProgress(int progress, int matched_run)
{
    ui->spinBox_shownRun->setValue(matched_run);
    ui->progressBar_filter->setValue(progress);
}

void LogBookForm::updateStackedWidgetIndex()
{
    const int index = ui->buttonGroup_actionTarget->checkedId();
    ui->stackedWidget_text->setCurrentIndex(index);
    ui->stackedWidget_param->setCurrentIndex(index);
    ui->stackedWidget_data->setCurrentIndex(index);
    ui->stackedWidget_delete->setCurrentIndex(index);
    // Both text pages show their stored texts again: an edit not applied
    // does not outlive the switch.
    showRunInfo();
    updateRunEditButton();
    showHistogramsInfo();
    updateHistEditButton();
}

// ---- selection

void LogBookForm::updateRunListSelection()
{
    QTableWidget *table = ui->tableWidget_runList;
    switch (ui->buttonGroup_selection->checkedId()) {
    case 1:
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        break;
    case 2:
        table->setSelectionMode(QAbstractItemView::ContiguousSelection);
        break;
    default:
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // Going back to single selection keeps only the current row; selectedItems counts cells,
        // not rows.
        if (table->selectedItems().size() > 1)
            table->selectRow(table->currentRow());
        break;
    }
}

void LogBookForm::on_tableWidget_runList_itemSelectionChanged()
{
    QTableWidget *table = ui->tableWidget_runList;
    // Selected cells divided by the column count: with whole rows selected, 6 cells mean 2 rows,
    // and 0 clears everything.
    const int selectedRowCount = int(table->selectedItems().size()) / runColumnCount;
    if (selectedRowCount == 0) {
        clearSelectedRuns();
        selectedRows->clear();
        ui->pushButton_deleteRun->setEnabled(false);
    } else {
        // selectedRows[k] is the table row of selectedRuns[k]; both are removed or appended
        // together, so they stay in selection order rather than row order.
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *numberItem = table->item(row, numberColumn);
            // Keeps the index into m_listedRuns within range.
            if (!numberItem || row >= m_listedRuns.size())
                continue;
            const int k = int(selectedRows->indexOf(row));
            if (k >= 0 && !numberItem->isSelected()) {
                selectedRows->removeAt(k);
                delete selectedRuns->takeAt(k);
            } else if (k < 0 && numberItem->isSelected()) {
                // A new RunInfo is built and loaded from its folder rather than copied from the
                // listed one.
                const RunInfo &run = m_listedRuns.at(row);
                addSelectedRun(run.number(), run.date());
                selectedRows->append(row);
            }
        }
        ui->pushButton_deleteRun->setEnabled(true);
    }

    showRunInfo();
    updateRunEditButton();
    // The parameter table follows the first selected run, while showRunInfo shows the last.
    loadRunParameterFile();
    showRunParameters();
    GraphStatus *graphStatus = SharedObjects::graphStatus;
    if (graphStatus && graphStatus->status() == graphStatusTexts::rawDataFile)
        graphStatus->setStatus(graphStatusTexts::noData);
    ui->progressBar->setValue(0);
    ui->progressBar_saveHist->setValue(0);
    updateHistList();
    updateLoadingWidgets();
}

void LogBookForm::addSelectedRun(int number, QDate date)
{
    // Appended even when loading fails, so selectedRuns stays aligned with selectedRows.
    auto *run = new RunInfo(number, date);
    QString error;
    if (!run->loadInformation(&error))
        showWarnings({ error });
    selectedRuns->append(run);
}

void LogBookForm::clearSelectedRuns()
{
    qDeleteAll(*selectedRuns);
    selectedRuns->clear();
}

void LogBookForm::selectRuns(const QList<RunKey> &runs)
{
    QTableWidget *table = ui->tableWidget_runList;
    for (const RunKey &run : runs) {
        // Each key selects the first row with its date and number; a key no longer listed selects
        // nothing.
        for (int row = 0; row < table->rowCount() && row < m_listedRuns.size(); ++row) {
            const RunInfo &listed = m_listedRuns.at(row);
            if (listed.date() == run.first && listed.number() == run.second) {
                table->selectRow(row);
                break;
            }
        }
    }
}

// ---- run pages

void LogBookForm::showRunInfo()
{
    if (selectedRuns->isEmpty()) {
        ui->lineEdit_runTitle->clear();
        ui->plainTextEdit_runDescription->clear();
        ui->lineEdit_runNo->clear();
        ui->lineEdit_begin->clear();
        ui->lineEdit_end->clear();
        ui->lineEdit_eventCount->clear();
        return;
    }
    // With several runs selected, the fields show the one selected last.
    const RunInfo *run = selectedRuns->last();
    ui->lineEdit_runTitle->setText(run->title());
    ui->plainTextEdit_runDescription->setPlainText(run->description());
    ui->lineEdit_runNo->setText(QString::number(run->number()));
    ui->lineEdit_begin->setText(run->begin().toString(timeFormat));
    ui->lineEdit_end->setText(run->end().toString(timeFormat));
    ui->lineEdit_eventCount->setText(QString::number(run->eventCount()));
}

void LogBookForm::loadRunParameterFile()
{
    // An empty selection keeps the parameters loaded before, which showRunParameters then shows
    // again.
    if (selectedRuns->isEmpty())
        return;
    delete runParameters;
    QJsonObject object;
    // An unreadable file leaves an empty object, so the table gets no rows instead of another
    // run's values.
    if (!jsonFile::read(selectedRuns->first()->parameterPath(), &object))
        object = QJsonObject();
    runParameters = new QJsonObject(object);
}

void LogBookForm::showRunParameters()
{
    QTableWidget *table = ui->tableWidget_runParam;
    if (!runParameters) {
        table->setRowCount(0);
        return;
    }
    // Old names are rewritten in the cached object first, so a file with Total Pulse fills the
    // Total Peaks row.
    for (const auto &renamed : renamedParameterKeys()) {
        if (runParameters->contains(renamed.first)) {
            runParameters->insert(renamed.second, runParameters->value(renamed.first));
            runParameters->remove(renamed.first);
        }
    }

    QStringList keys;
    for (const QString &key : shownParameterKeys()) {
        const QJsonValue value = runParameters->value(key);
        if (!value.isUndefined() && !value.isNull())
            keys.append(key);
    }

    table->clearContents();
    table->setRowCount(int(keys.size()));
    for (int row = 0; row < keys.size(); ++row) {
        const QString &key = keys.at(row);
        const QJsonValue value = runParameters->value(key);
        table->setVerticalHeaderItem(row, new QTableWidgetItem(key));
        QString text;
        if (value.isBool()) {
            text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        } else if (value.isDouble()) {
            // Numbers print in the general form without trailing zeros, so 3.0 shows as 3.
            text = QStringLiteral("%1").arg(value.toDouble());
        } else if (value.isString() && key == samplingRateKey) {
            bool ok = false;
            int index = value.toString().toInt(&ok, 10);
            if (!ok)
                index = 0;
            analysisDialog->updateSamplingRate(index);
            text = samplingRateText(index);
        } else if (value.isString()) {
            text = value.toString();
        } else {
            continue; // arrays and objects leave the cell empty
        }
        table->setItem(row, 0, new QTableWidgetItem(text));
    }
    table->resizeRowsToContents();
}

// ---- editing

void LogBookForm::updateRunEditButton()
{
    const QString title = ui->lineEdit_runTitle->text();
    const QString description = ui->plainTextEdit_runDescription->toPlainText();
    bool differs = false;
    // Apply and reset are enabled when any selected run's stored title or description differs from
    // the fields; with no run selected both stay off.
    for (const RunInfo *run : std::as_const(*selectedRuns))
        differs = differs || !run->hasTitleAndDescription(title, description);
    ui->pushButton_runApply->setEnabled(differs);
    ui->pushButton_runReset->setEnabled(differs);
}

void LogBookForm::on_pushButton_runReset_clicked()
{
    showRunInfo();
    updateRunEditButton();
}

void LogBookForm::on_pushButton_runApply_clicked()
{
    const QString title = ui->lineEdit_runTitle->text();
    const QString description = ui->plainTextEdit_runDescription->toPlainText();
    QStringList warnings;
    for (RunInfo *run : std::as_const(*selectedRuns)) {
        // Every selected run gets the same title and description, the ones in the fields.
        run->setTitle(title);
        run->setDescription(description);
        QString error;
        // A failed save is noted and the other runs are still saved; the warnings come after the
        // loop.
        if (!run->saveInformation(&error))
            warnings.append(error);
    }
    showWarnings(warnings);

    // The runs are found again by date and number: the new title may move
    // them, or others, in or out of a title filter.
    QTableWidget *table = ui->tableWidget_runList;
    QList<RunKey> runs;
    for (int row = 0; row < table->rowCount() && row < m_listedRuns.size(); ++row) {
        const QTableWidgetItem *dateItem = table->item(row, dateColumn);
        if (dateItem && dateItem->isSelected())
            runs.append({ m_listedRuns.at(row).date(), m_listedRuns.at(row).number() });
    }
    m_runsToReselect = runs;

    updateRunEditButton();
    // Rereading empties the table, and showRunList selects the kept runs again.
    updateRunListParallelly();
}

void LogBookForm::on_pushButton_deleteRun_clicked()
{
    if (!askQuestion(QStringLiteral("Are you sure you want to delete the chosen run?"),
                     QStringLiteral("Delete"), QStringLiteral("Cancel"), this))
        return;
    // Every selected run's folder is removed; rereading the list then drops the rows and, through
    // the selection handler, their records.
    for (const RunInfo *run : std::as_const(*selectedRuns))
        run->removeRunDir();
    updateRunListParallelly();
}

// ---- analysis parameters

void LogBookForm::on_pushButton_editAnalysis_clicked()
{
    showWindow(analysisDialog, true);
}

void LogBookForm::writeVerAnalysisParameter()
{
    params->saveAnalysisParams(true, QString());
}
