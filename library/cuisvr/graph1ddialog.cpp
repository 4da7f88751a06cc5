/*
 * Drives the 1-D dialog. The constructor sets up the graph widget and then, given a session,
 * builds its own session with cuisvr::newOwnSession, starts the set-up commands and makes a poll
 * timer; without a session it draws a synthetic preview and never polls. Each poll leaves through
 * update(), and its reply comes back through result(), which decodes doubles and draws them either
 * as interleaved channels over a fixed x range or as x,y pairs binned over a range read from the
 * reply's information text. m_setupPending and m_pollQueued go with every helper call that sends
 * or takes commands, so they stay in step. Closing deletes the session, after which update() does
 * nothing.
 */
#include "graph1ddialog.h"
#include "ui_graph1ddialog.h"

#include "multivectorgraphwidget.h"
#include "polledgraph_p.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>

#include <cfloat>
#include <cmath>

const bool Graph1DDialog::initialAutoUpdate = true;

namespace {

// For any |v| above 1 the bound DBL_EPSILON * |v| is smaller than |v|, so the test comes down to
// |v| <= DBL_EPSILON.
bool isZero(double v)
{
    return std::fabs(v) <= DBL_EPSILON * std::max(1.0, std::fabs(v));
}
} // namespace

Graph1DDialog::Graph1DDialog(CuiSvrSession *session, const QString &title, const QString &nameX, double minX,
                             double maxX, int resolution, int decimalX, const QString &label,
                             const QStringList &initCmds, const QString &cmd, int first, int last,
                             QWidget *parent)
    : QDialog(parent), ui(new Ui::Graph1DDialog), m_session(nullptr), m_cmd(cmd), m_first(first),
      // At least one channel is always shown.
      m_last(std::max(first, last)), m_autoRangeX(false), m_timer(nullptr), m_setupPending(0),
      m_pollQueued(false)
{
    // The session is a QThread, so its result signal reaches this dialog through a queued
    // connection, and queued arguments of type PCuiSvrCmd need this registration.
    qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
    cuisvr::setUpForm(this, ui, title);

    // With label "ch", first 1 and last 4 this reads "ch 1-4"; with an empty label trimmed() drops
    // the leading space, leaving "1-4".
    ui->descLabel->setText(QStringLiteral("%1 %2-%3").arg(label).arg(m_first).arg(m_last).trimmed());
    ui->autoUpdateCheckBox->setChecked(initialAutoUpdate);
    // Both ends zero selects the automatic range: the x range and bin count are then read from
    // each reply's information text in drawAutoRange.
    m_autoRangeX = isZero(minX) && isZero(maxX);

    // A single channel needs neither the Each/All choice nor the tool button; the label is shown
    // alone, and when it is empty the label is hidden and the spacer collapsed.
    if (m_first == m_last) {
        ui->typeComboBox->hide();
        ui->toolButton->hide();
        const QString desc = label.trimmed();
        ui->descLabel->setText(desc);
        ui->descLabel->setVisible(!desc.isEmpty());
        if (desc.isEmpty())
            ui->horizontalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    MultiVectorGraphWidget *graph = ui->graphWidget;
    graph->init(nameX, QStringLiteral("Intensity"), 0, 0, true, true);
    graph->initManualX(minX, maxX);
    graph->setResolution(resolution > 0 ? static_cast<unsigned int>(resolution) : 1u);
    graph->m_groupSize = 1;
    graph->m_groupOffset = m_first;
    graph->m_groupLabel = label;
    graph->setDecimalX(decimalX);
    graph->setTitle(title);

    // Adding the first item makes "Each" current before the currentTextChanged connection exists,
    // so onTypeChanged never runs for it; the AddGroup mode is set explicitly to match.
    ui->typeComboBox->addItem(QStringLiteral("Each"));
    ui->typeComboBox->addItem(QStringLiteral("All"));
    graph->setAddType(MultiVectorGraphWidget::AddGroup);
    connect(ui->autoUpdateCheckBox, &QCheckBox::toggled, this, &Graph1DDialog::onAutoUpdateToggled);
    connect(ui->typeComboBox, &QComboBox::currentTextChanged, this, &Graph1DDialog::onTypeChanged);
    connect(ui->toolButton, &QToolButton::clicked, graph, &MultiVectorGraphWidget::onSelectVisibles);

    // Preview mode: the update button stays unconnected and m_session and m_timer stay null, so
    // update() and the timer restart in result() do nothing.
    if (!session) {
        showPreview(resolution);
        return;
    }

    connect(ui->updatePushButton, &QPushButton::clicked, this, &Graph1DDialog::update);
    m_session = cuisvr::newOwnSession(session);
    // Connecting counts as a timer tick, so the first poll goes out as soon as the server answers,
    // if AutoUpdate is checked.
    connect(m_session, &CuiSvrSession::connected, this, &Graph1DDialog::onTimeout);
    connect(m_session, &CuiSvrSession::result, this, &Graph1DDialog::result);
    connect(m_session, &CuiSvrSession::error, this, &Graph1DDialog::error);
    cuisvr::startWithSetup(m_session, initCmds, m_setupPending);
    m_timer = cuisvr::newPollTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Graph1DDialog::onTimeout);
}

Graph1DDialog::~Graph1DDialog()
{
    delete m_timer;
    delete ui;
    // m_session may already be null after closeEvent; deleting null does nothing.
    delete m_session;
}

void Graph1DDialog::showPreview(int resolution)
{
    if (resolution <= 0) {
        // The resolution divides the point count; nothing sensible to show.
        qWarning() << "Graph1DDialog: preview needs a positive resolution, got" << resolution;
        return;
    }
    // Resolution 100 gives 100 points per curve; any resolution above 10000 gives zero points and
    // empty curves.
    const int points = 10000 / resolution;
    // One curve per channel from m_first to m_last; curve i rises with slope (i + 1) * 0.111, so
    // with 100 points curve 0 ends at 99 * 0.111 = 10.989.
    for (int i = 0; i <= m_last - m_first; ++i) {
        QList<double> values(points);
        for (int j = 0; j < points; ++j)
            values[j] = j * (i + 1) * 0.111;
        // The maximum passed to the widget is never below 0, even for all-negative data.
        ui->graphWidget->setData(i, values, std::max(0.0, cuisvr::largest(values, 0.0)));
    }
    ui->graphWidget->refreshPixmap();
}

MultiVectorGraphWidget *Graph1DDialog::getGraphWidget() const
{
    return ui->graphWidget;
}

// The same command changes nothing; a new one is polled at once, whether or not AutoUpdate is
// checked.
void Graph1DDialog::setCmd(const QString &cmd)
{
    if (cmd == m_cmd)
        return;
    m_cmd = cmd;
    update();
}

bool Graph1DDialog::isAutoUpdate() const
{
    return ui->autoUpdateCheckBox->isChecked();
}

void Graph1DDialog::setAutoUpdate(bool on)
{
    ui->autoUpdateCheckBox->setChecked(on);
    if (on)
        update();
}

void Graph1DDialog::setVisibleUpdateControls(bool visible)
{
    cuisvr::setUpdateControlsVisible(ui, visible);
}

void Graph1DDialog::setEnabledUpdateControls(bool enabled)
{
    cuisvr::setUpdateControlsEnabled(ui, enabled);
}

void Graph1DDialog::setProgressInfo(bool visible, unsigned long long current, unsigned long long total)
{
    cuisvr::showProgress(ui->progressBar, visible, current, total);
}

void Graph1DDialog::setInfoText(const QString &text)
{
    cuisvr::showInfo(ui->infoLabel, text);
}

// Shows the NG text built from the lines and always keeps the data; an override returns false to
// drop them.
bool Graph1DDialog::onResultExInfo(const QStringList &lines)
{
    setInfoText(cuisvr::ngText(lines));
    return true;
}

void Graph1DDialog::onTypeChanged(const QString &type)
{
    // Any text other than "Each" selects AddAll.
    ui->graphWidget->setAddType(type == QLatin1String("Each") ? MultiVectorGraphWidget::AddGroup
                                                              : MultiVectorGraphWidget::AddAll);
    ui->graphWidget->refreshPixmap();
}

void Graph1DDialog::onTimeout()
{
    if (isAutoUpdate())
        update();
}

void Graph1DDialog::update()
{
    // Null both in preview mode and after the dialog was closed.
    if (!m_session)
        return;
    cuisvr::sendPoll(m_session, m_cmd, m_setupPending, m_pollQueued);
}

void Graph1DDialog::onAutoUpdateToggled(bool checked)
{
    if (checked)
        update();
    else
        cuisvr::dropPolls(m_session, m_setupPending);
}

// A reply that takeReply rejects returns before drawing and before the timer restarts; the same
// holds when drawAutoRange fails.
void Graph1DDialog::result(PCuiSvrCmd cmd, QByteArray result)
{
    if (!cmd)
        return;
    if (!cuisvr::takeReply(this, *cmd, result, m_setupPending, m_pollQueued, m_timer,
                           [this](const QStringList &lines) { return onResultExInfo(lines); }))
        return;

    const QList<double> values = cuisvr::decodeDoubles(result);
    if (m_autoRangeX) {
        if (!drawAutoRange(values, cmd->m_exInfo))
            return;
    } else {
        drawFixedRange(values);
    }
    ui->graphWidget->refreshPixmap();
    emit onGraphUpdated();
    // Restarting here times the next poll from this reply's arrival, so polls never overlap.
    if (m_timer)
        m_timer->start();
}

// Samples arrive interleaved: sample j of channel s sits at j * channels + s. With 3 channels and
// 7 values, points is 2 and the seventh value is ignored.
void Graph1DDialog::drawFixedRange(const QList<double> &values)
{
    const int channels = m_last - m_first + 1;
    const qsizetype points = values.size() / channels;
    for (int s = 0; s < channels; ++s) {
        QList<double> series(points);
        for (qsizetype j = 0; j < points; ++j)
            series[j] = values[j * channels + s];
        ui->graphWidget->setData(s, series, std::max(0.0, cuisvr::largest(series, 0.0)));
    }
    ui->graphWidget->resizeData(channels);
}

// Expects information text ending like "(0 10 5)", with an optional trailing newline: lower end,
// upper end and bin count. A '(' at index 0 does not count. A double space yields an empty part
// and so a count other than 3, failing the parse. A number that does not parse reads as 0 and may
// still pass if the other end differs.
bool Graph1DDialog::drawAutoRange(const QList<double> &values, const QString &info)
{
    CUI_DEBUG() << "<<<" << info;
    QString text = info;
    const qsizetype open = text.indexOf(QLatin1Char('('));
    bool parsed = false;
    double lower = 0, upper = 0;
    int bins = 0;
    if (open > 0) {
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(')')))
            text.chop(1);
        const QStringList parts = text.mid(open + 1).split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (parts.size() == 3) {
            bool ok = false;
            lower = parts[0].toDouble(&ok);
            if (!ok)
                lower = 0;
            upper = parts[1].toDouble(&ok);
            if (!ok)
                upper = 0;
            bins = parts[2].toInt(&ok, 10);
            if (!ok)
                bins = 0;
            // Equal ends leave no width to divide by, and the bin count sizes
            // two lists.
            parsed = std::isfinite(lower) && std::isfinite(upper) && lower != upper && bins >= 0
                && bins <= maxBins;
        }
    }
    if (!parsed) {
        cuisvr::plainBox(QMessageBox::Information, this, tr("failed to parse information - '%1'").arg(text));
        return false;
    }

    MultiVectorGraphWidget *graph = ui->graphWidget;
    graph->initManualX(lower, upper);
    graph->setResolution(1);

    QList<double> xs(bins, 0.0);
    QList<double> heights(bins, 0.0);
    const qsizetype pairs = values.size() / 2;
    for (qsizetype p = 0; p < pairs; ++p) {
        const double x = values[2 * p];
        const double y = values[2 * p + 1];
        // std::round rounds halves away from zero.
        const double k = std::round((x - lower) * bins / (upper - lower));
        CUI_DEBUG() << "[" << k << "] " << x << "," << y;
        // One bad pair aborts the whole draw: nothing is refreshed and the poll timer is not
        // restarted. With 0 bins any pair lands here.
        if (!(k >= 0 && k < bins)) {
            cuisvr::plainBox(QMessageBox::Warning, this, tr("Invalid index!"));
            return false;
        }
        // xs keeps the x values of the first bins pairs in arrival order, while heights are placed
        // by bin; a later pair in the same bin overwrites the earlier height.
        if (p < bins)
            xs[p] = x;
        heights[static_cast<int>(k)] = y;
    }
    graph->setData(0, heights, std::max(0.0, cuisvr::largest(heights, 0.0)));
    graph->setManualIndex(xs);
    graph->resizeData(1);
    return true;
}

void Graph1DDialog::error(int socketError, QString message)
{
    // The dialog stays open after an error; only the message is shown.
    CuiSvrSession::showErrorMessage(socketError, message);
}

void Graph1DDialog::moveEvent(QMoveEvent *event)
{
    // The graph widget is told about every move and resize of the dialog before the base class
    // handles the event.
    ui->graphWidget->onParentMoved();
    QDialog::moveEvent(event);
}

void Graph1DDialog::resizeEvent(QResizeEvent *event)
{
    ui->graphWidget->onParentMoved();
    QDialog::resizeEvent(event);
}

void Graph1DDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The base class handles the change first; the shared helper then reacts to it for this form.
    cuisvr::followChange(this, ui, event);
}

void Graph1DDialog::closeEvent(QCloseEvent *event)
{
    CUI_DEBUG() << objectName() << ": closeEvent";
    hide();
    // Deleting the session here ends its replies and signals before the dialog goes; the null
    // pointer then makes update() return at once and the destructor's delete a no-op.
    delete m_session;
    m_session = nullptr;
    event->accept();
}
