/*
 * Builds per-channel limits from widgets named by quantity, limit kind and channel, and hands them
 * to the shared analyser. A LoadingHandler search then runs under the analyser's eventSearch
 * claim, which onFinishedLoading releases. The search's map, keyed "date_run", is flattened into
 * four lists: dates, run numbers, each run's first index into events, and the events as numbers
 * within their run. The CSV handler holds pointers to these same lists, so they are rebuilt only
 * when no export runs. The table shows the flattened list a page at a time, and a chosen row's
 * record is found in its run's raw files and opened in a pulse window.
 */
#include "eventlistdialog.h"
#include "ui_eventlistdialog.h"

#include "analyzer.h"
#include "eventcsvhandler.h"
#include "loadinghandler.h"
#include "params.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tarvel1ddialog.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// Page p starts at event p * 50.
constexpr int rowsPerPage = 50;
// Dates stay in the table as this text, and showDoubleClickedPulse parses them back with it.
const QString dateFormat = QStringLiteral("yyyyMMdd");

// The filter's quantities: the letter in the widget names and the factor
// from the unit shown (pC, mV, ns) to the analyser's (C, V, s).
struct Quantity
{
    QChar letter;
    double factor;
};
// The order Q, V, T is the index k that setFilters passes to the charge, voltage and time filters
// in turn.
const Quantity quantities[]
    = { { QLatin1Char('Q'), 1e-12 }, { QLatin1Char('V'), 1e-3 }, { QLatin1Char('T'), 1e-9 } };

// For example, limitName("doubleSpinBox", "max", 'V', 3): the first arg gives
// "doubleSpinBox_max%3_%4", and the letter and channel then give "doubleSpinBox_maxV_3".
QString limitName(const char *prefix, const char *kind, QChar letter, int ch)
{
    return QStringLiteral("%1_%2%3_%4").arg(QLatin1String(prefix), QLatin1String(kind)).arg(letter).arg(ch);
}

void showWarningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("warning"), text);
}

// The index of the last page, 0 for an empty list: 50 events give 0, 51 give 1.
int lastPage(int n)
{
    return n == 0 ? 0 : (n - 1) / rowsPerPage;
}

} // namespace

// The four result lists are made here and the same objects go to the CSV handler, so an export
// reads whatever the dialog last stored in them.
EventListDialog::EventListDialog(const QList<RunFiles> &runs, QWidget *parent)
    : QDialog(parent), ui(new Ui::EventListDialog), rawFiles(new QList<RunFiles>(runs)),
      loadingHandler(nullptr), events(new QList<int>), dates(new QStringList), runNumbers(new QStringList),
      runStarts(new QList<int>), csvHandler(new EventCSVHandler(dates, runNumbers, runStarts, events, 4))
{
    ui->setupUi(this);
    ui->textEdit->viewport()->setAutoFillBackground(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Every quantity, channel and kind must have a check box and a spin box in the form, since the
    // findChild results are used without a check.
    for (const Quantity &q : quantities) {
        for (int ch = 0; ch < channelCount; ++ch) {
            for (const char *kind : { "min", "max" }) {
                auto *box = findChild<QCheckBox *>(limitName("checkBox", kind, q.letter, ch));
                auto *value = findChild<QDoubleSpinBox *>(limitName("doubleSpinBox", kind, q.letter, ch));
                connect(box, &QCheckBox::toggled, value, &QWidget::setEnabled);
                // setChecked(false) emits nothing on a box that is already unchecked, so the spin
                // box is disabled directly as well; no limit applies until one is ticked.
                box->setChecked(false);
                value->setEnabled(false);
            }
        }
    }

    ui->tabWidget_filter->setCurrentIndex(0);
    ui->tableWidget_pulse->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(ui->tableWidget_pulse, &QTableWidget::itemSelectionChanged, this,
            &EventListDialog::updateWidgets);
    ui->tabWidget_event->setCurrentIndex(0);
    connect(csvHandler, &EventCSVHandler::progressUpdated, ui->progressBar_csv, &QProgressBar::setValue);
    // The export ending in its own thread re-enables the export and update buttons here.
    connect(csvHandler, &QThread::finished, this, &EventListDialog::updateWidgets);
    connect(csvHandler, &EventCSVHandler::failed, this,
            [this](const QString &text) { showWarningBox(this, text); });
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &EventListDialog::updateWidgets);
    connect(ui->pushButton_showPulse, &QPushButton::clicked, this, &EventListDialog::showSelectedPulse);
    connect(ui->tableWidget_pulse, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { showDoubleClickedPulse(row); });
    // The update button depends on whether the analyser is free, so each change of its user
    // refreshes the buttons.
    connect(SharedObjects::analyzer, &Analyzer::userChanged, this, &EventListDialog::updateWidgets);

    updateWidgets();
}

EventListDialog::~EventListDialog()
{
    // A running search is cancelled before its handler is deleted.
    if (loadingHandler && loadingHandler->isRunning())
        loadingHandler->cancel();
    delete loadingHandler;
    loadingHandler = nullptr;
    // Freed for the others; this window is past hearing of it.
    disconnect(SharedObjects::analyzer, nullptr, this, nullptr);
    // A search still running never reaches onFinishedLoading, so the claim is given up here.
    SharedObjects::analyzer->release(Analyzer::User::eventSearch);
    if (csvHandler->isRunning())
        csvHandler->cancel();
    // The export handler goes before the lists whose pointers it holds.
    delete csvHandler;
    delete ui;
    delete rawFiles;
    delete events;
    delete dates;
    delete runNumbers;
    delete runStarts;
}

// For example, "run1/a" splits into "run1" and "a" and gives csvDirectory + "run1/a", while
// "a/../b" gives empty. The name is joined without a separator, as updateWidgets also shows it.
QString EventListDialog::exportFolder(const QString &csvDirectory, const QString &dataName)
{
    // A leading slash or backslash is refused even where QDir does not count the name as absolute.
    if (QDir::isAbsolutePath(dataName) || dataName.startsWith(QLatin1Char('/'))
        || dataName.startsWith(QLatin1Char('\\')))
        return QString();
    const QStringList parts = dataName.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.contains(QStringLiteral("..")))
        return QString();
    return csvDirectory + dataName;
}

bool EventListDialog::searching() const
{
    return loadingHandler && loadingHandler->isRunning();
}

void EventListDialog::setFilters()
{
    QList<bool> minEnabled[3], maxEnabled[3];
    QList<double> minimum[3], maximum[3];
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int k = 0; k < 3; ++k) {
            const Quantity &q = quantities[k];
            // Each list gets one entry per channel, in channel order.
            minEnabled[k] << findChild<QCheckBox *>(limitName("checkBox", "min", q.letter, ch))->isChecked();
            maxEnabled[k] << findChild<QCheckBox *>(limitName("checkBox", "max", q.letter, ch))->isChecked();
            // Shown values are scaled to the analyser's unit: 5 pC becomes 5e-12 C.
            minimum[k]
                << findChild<QDoubleSpinBox *>(limitName("doubleSpinBox", "min", q.letter, ch))->value()
                    * q.factor;
            maximum[k]
                << findChild<QDoubleSpinBox *>(limitName("doubleSpinBox", "max", q.letter, ch))->value()
                    * q.factor;
        }
    }
    Analyzer *analyzer = SharedObjects::analyzer;
    analyzer->setChargeFilter(minEnabled[0], minimum[0], maxEnabled[0], maximum[0]);
    analyzer->setVoltageFilter(minEnabled[1], minimum[1], maxEnabled[1], maximum[1]);
    analyzer->setTimeFilter(minEnabled[2], minimum[2], maxEnabled[2], maximum[2]);
}

void EventListDialog::on_pushButton_updateList_clicked()
{
    if (searching() || csvHandler->isRunning())
        return;
    // The search reads the analyser's set-up and filter from four threads
    // per file: nothing may set it up anew until the search has ended.
    Analyzer *analyzer = SharedObjects::analyzer;
    // When another user holds the analyser, the warning names that user and nothing starts.
    if (!analyzer->claim(Analyzer::User::eventSearch)) {
        showWarningBox(this, Analyzer::busyText(analyzer->user()));
        return;
    }
    // searching() was false, so the old handler has ended and can go; its connection to the cancel
    // button goes with it.
    delete loadingHandler;
    loadingHandler = new LoadingHandler(SharedObjects::analyzer, *rawFiles, 4);
    // The limits are stored only after the claim succeeded and before the search starts, so the
    // search reads them.
    setFilters();
    connect(loadingHandler, &QThread::finished, this, &EventListDialog::onFinishedLoading);
    connect(loadingHandler, &LoadingHandler::progressUpdated, ui->progressBar_list, &QProgressBar::setValue);
    connect(ui->pushButton_cancelList, &QPushButton::clicked, loadingHandler, &LoadingHandler::cancel);
    loadingHandler->mode = LoadingHandler::Search;
    loadingHandler->start();
    updateWidgets();
}

void EventListDialog::onFinishedLoading()
{
    // Acts only on a search that has ended.
    if (!loadingHandler || loadingHandler->isRunning())
        return;
    SharedObjects::analyzer->release(Analyzer::User::eventSearch);
    events->clear();
    dates->clear();
    runNumbers->clear();
    runStarts->clear();
    // Each run gets its start index before its events are appended, so runStarts never decreases.
    // With runs of 3, 0 and 2 events it is [0, 3, 3], and upper_bound for position 3 finds index
    // 3, giving the third run.
    const auto *matched = loadingHandler->matchedEvents;
    for (auto it = matched->cbegin(); it != matched->cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('_'));
        dates->append(parts.value(0));
        runNumbers->append(parts.value(1));
        runStarts->append(int(events->size()));
        // A run with no match list still gets a date, a number and a start.
        if (it.value())
            events->append(*it.value());
    }

    const int n = int(events->size());
    // 0 gives "No event is found.", 1 gives "1 event is found.", 7 gives "7 events are found."
    ui->label_filteredEvents->setText((n == 0 ? QStringLiteral("No") : QString::number(n))
                                      + (n <= 1 ? QStringLiteral(" event is") : QStringLiteral(" events are"))
                                      + QStringLiteral(" found."));
    const int last = lastPage(n);
    ui->spinBox_maxPage->setValue(last);
    ui->spinBox_page->setMaximum(last);
    // setValue(0) on a spin box already at 0 emits no change, so the first page is drawn here
    // directly.
    if (ui->spinBox_page->value() != 0)
        ui->spinBox_page->setValue(0);
    else
        updateEventList(0);
    updateWidgets();
}

void EventListDialog::updateEventList(int page)
{
    ui->tableWidget_pulse->clearContents();
    const int n = int(events->size());
    // The first index is qint64 so that page * 50 cannot overflow. With n = 120, page 2 gives
    // first 100 and 20 rows, and page 3 gives 0 rows.
    const qint64 first = qint64(page) * rowsPerPage;
    const int rows = int(std::clamp<qint64>(n - first, 0, rowsPerPage));
    ui->tableWidget_pulse->setRowCount(rows);
    for (int k = 0; k < rows; ++k) {
        const int i = int(first) + k;
        // The last run starting at or before i, the same search EventCSVWorker::runOf makes.
        const int run
            = int(std::upper_bound(runStarts->cbegin(), runStarts->cend(), i) - runStarts->cbegin()) - 1;
        ui->tableWidget_pulse->setItem(k, 0, new QTableWidgetItem(dates->value(run)));
        ui->tableWidget_pulse->setItem(k, 1, new QTableWidgetItem(runNumbers->value(run)));
        // The event number within its run, which showPulse turns into a file and an index.
        ui->tableWidget_pulse->setItem(k, 2, new QTableWidgetItem(QString::number(events->at(i))));
    }
}

void EventListDialog::updateWidgets()
{
    const bool isSearching = searching();
    const bool exporting = csvHandler->isRunning();
    const bool selected = !ui->tableWidget_pulse->selectedItems().isEmpty();
    const QString name = ui->lineEdit->text();

    // Update also needs the analyser free, since a search must claim it.
    const bool analyzerFree = SharedObjects::analyzer->isFree();
    ui->pushButton_updateList->setEnabled(!isSearching && !exporting && analyzerFree);
    ui->pushButton_cancelList->setEnabled(isSearching);
    ui->pushButton_showPulse->setEnabled(selected && !isSearching);
    // Export needs a name, a non-empty result, and no search that could rebuild the lists it
    // reads.
    ui->pushButton_export->setEnabled(!exporting && !name.isEmpty() && !events->isEmpty() && !isSearching);
    ui->pushButton_cancelCsv->setEnabled(exporting);

    const QString csvDirectory = SharedObjects::params->storageParams->eventCsvDirectory();
    // Shows the target folder the same way exportFolder joins it.
    ui->textEdit->setText(name.isEmpty() ? QStringLiteral("Input data name.")
                                         : QStringLiteral("Save Directory: ")
                                  + QDir::toNativeSeparators(csvDirectory + name));
}

void EventListDialog::showSelectedPulse()
{
    const QList<QTableWidgetItem *> items = ui->tableWidget_pulse->selectedItems();
    if (items.isEmpty()) {
        showWarningBox(this, QStringLiteral("No event is selected."));
        return;
    }
    // With several cells selected, the first item's row is used.
    showDoubleClickedPulse(items.first()->row());
}

void EventListDialog::showDoubleClickedPulse(int row)
{
    // A missing cell reads as empty text.
    const auto text = [this, row](int column) {
        const QTableWidgetItem *item = ui->tableWidget_pulse->item(row, column);
        return item ? item->text() : QString();
    };
    showPulse(QDate::fromString(text(0), dateFormat), text(1).toInt(), text(2).toInt());
}

QByteArray EventListDialog::readRecord(const QString &path, qint64 index)
{
    QFile file(path);
    // A negative index or a failed open or seek gives empty.
    if (index < 0 || !file.open(QIODevice::ReadOnly) || !file.seek(index * eventRecordSize))
        return QByteArray();
    QByteArray record = file.read(eventRecordSize);
    // A short read is no event: the pulse view never gets part of a record
    // (a file shortened since its size was taken).
    if (record.size() != eventRecordSize)
        return QByteArray();
    return record;
}

void EventListDialog::showPulse(QDate date, int run, int event)
{
    QByteArray record;
    // The run's event number is turned into an index in one file by skipping whole files. With
    // files of 100 and 80 records, event 130 skips the first and reads record 30 of the second; an
    // event past all files leaves the record empty.
    qint64 i = event;
    const QStringList files = RunInfo(run, date).files().rawFiles;
    for (const QString &path : files) {
        // Integer division, so trailing bytes short of a record are not counted.
        const qint64 records = QFileInfo(path).size() / eventRecordSize;
        if (i >= records) {
            i -= records;
            continue;
        }
        record = readRecord(path, i);
        break;
    }
    if (record.isEmpty()) {
        showWarningBox(this, QStringLiteral("Failed to read the selected event. The file may be broken."));
        return;
    }

    Analyzer *analyzer = SharedObjects::analyzer;
    {
        // Written while holding lastRawMutex, before the pulse window is created.
        QMutexLocker lock(&analyzer->lastRawMutex);
        analyzer->lastRaw = record;
    }
    Tarvel1DDialog *window = analyzer->create1DDialog(AxisType::Pulse, this);
    // When no window comes back, the graph-limit warning is shown and nothing else is done.
    if (!window) {
        Analyzer::showGraphLimitWarning(this);
        return;
    }
    window->enableAutoUpdating(false);
    window->enableAutoScaling(false);
}

void EventListDialog::on_pushButton_export_clicked()
{
    // Refuses to start while an export or a search runs, or with nothing to export.
    if (csvHandler->isRunning() || searching() || events->isEmpty())
        return;
    const bool voltage = ui->radioButton_voltage->isChecked();
    // The handler's settings are set before start().
    csvHandler->maxCsvSizeMB = ui->spinBox_size->value();
    csvHandler->voltage = voltage;

    // The folder's old CSV files are deleted below: a name must not point
    // the export anywhere but into the event-CSV folder.
    const QString folder
        = exportFolder(SharedObjects::params->storageParams->eventCsvDirectory(), ui->lineEdit->text());
    if (folder.isEmpty()) {
        showWarningBox(this, QStringLiteral("The data name must name a folder inside the event CSV folder."));
        return;
    }
    // mkpath(".") creates the folder and any missing parents and succeeds when it already exists.
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        showWarningBox(this, QStringLiteral("Failed to create the export directory."));
        return;
    }
    // Only files that match the handler's name pattern for the chosen unit are counted and
    // removed; other files in the folder stay.
    const QStringList existing = dir.entryList({ EventCSVHandler::fileNamePattern(voltage) }, QDir::Files);
    if (!existing.isEmpty()) {
        if (!askQuestion(QStringLiteral("The export directory contains csv files. Are you sure you want to "
                                        "overwrite the files?"),
                         QStringLiteral("Overwrite"), QStringLiteral("Cancel"), this))
            return;
        for (const QString &name : existing) {
            // The first failed removal stops the export; files removed before it stay removed.
            if (!QFile::remove(dir.filePath(name))) {
                showWarningBox(
                    this,
                    QStringLiteral("Failed to remove the existing csv files. Please set another export "
                                   "directory."));
                return;
            }
        }
    }

    csvHandler->exportDirectory = dir.path();
    csvHandler->start();
    updateWidgets();
}

QString EventListDialog::cancelExport()
{
    if (!csvHandler->isRunning())
        return QString();
    csvHandler->cancel();
    // The folder of the cancelled export, so the caller learns where it wrote.
    return csvHandler->exportDirectory;
}

void EventListDialog::on_pushButton_cancelCsv_clicked()
{
    cancelExport();
    updateWidgets();
}

void EventListDialog::on_pushButton_close_clicked()
{
    close();
}
