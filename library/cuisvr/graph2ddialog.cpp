/*
 * Drives the 2-D map dialog. The constructor configures the XY widget and, given a session, builds
 * its own session, starts the set-up commands and makes a poll timer; without one it hides the
 * update controls and shows only what is drawn into it. Each reply reaching result() first updates
 * the map size from an "exported" announcement in its information text, then checks that the
 * payload holds exactly nx * ny doubles and draws it row by row. The filter button opens a filter
 * dialog whose accepted 5x5 kernel is applied to the current map and shown in a new session-less
 * copy of this dialog. Errors show a message and close the dialog, and closing deletes the
 * session.
 */
#include "graph2ddialog.h"
#include "ui_graph2ddialog.h"

#include "graph2dfilterdialog.h"
#include "polledgraph_p.h"
#include "xy2dgraphwidget.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>

const bool Graph2DDialog::initialAutoUpdate = true;

namespace {

// Rows shorter than the first read as 0 past their end.
double cellAt(const QList<QList<double>> &rows, int r, int c)
{
    // The row index is not checked, so r must be in range; onFilterAccepted only passes rows r - 2
    // to r + 2 with 2 <= r < height - 2.
    const QList<double> &row = rows[r];
    return c < row.size() ? row[c] : 0.0;
}
} // namespace

Graph2DDialog::Graph2DDialog(CuiSvrSession *session, const QString &title, const QString &nameX, int nx,
                             double minX, double maxX, int resolutionX, int decimalX, const QString &nameY,
                             int ny, double minY, double maxY, int resolutionY, int decimalY,
                             const QStringList &initCmds, const QString &cmd, QWidget *parent)
    : QDialog(parent), ui(new Ui::Graph2DDialog), m_session(nullptr), m_nx(nx), m_ny(ny), m_cmd(cmd),
      m_timer(nullptr), m_setupPending(0), m_pollQueued(false)
{
    // Needed because the session thread delivers PCuiSvrCmd arguments through queued connections.
    qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
    cuisvr::setUpForm(this, ui, title);
    ui->autoUpdateCheckBox->setChecked(initialAutoUpdate);
    connect(ui->filterPushButton, &QPushButton::clicked, this, &Graph2DDialog::onFilter);

    XY2DGraphWidget *graph = ui->graphWidget;
    graph->init(nameX, nameY, nx, ny, true, true);
    graph->initManualX(minX, maxX);
    graph->initManualY(minY, maxY);
    graph->setResolution(resolutionX > 0 ? static_cast<unsigned int>(resolutionX) : 1u,
                         resolutionY > 0 ? static_cast<unsigned int>(resolutionY) : 1u);
    graph->setDecimalX(decimalX);
    graph->setDecimalY(decimalY);
    graph->setTitle(title);
    // The colour scale starts at a maximum of 10 and then follows the data.
    graph->onMaxZChanged(10.0);
    graph->onAutoScaleZToggled(true);

    // Without a session the update controls are hidden and never connected, and m_session stays
    // null, so update() does nothing; filter copies are built this way.
    if (!session) {
        setVisibleUpdateControls(false);
        return;
    }

    connect(ui->updatePushButton, &QPushButton::clicked, this, &Graph2DDialog::update);
    connect(ui->autoUpdateCheckBox, &QCheckBox::toggled, this, &Graph2DDialog::onAutoUpdateToggled);
    m_session = cuisvr::newOwnSession(session);
    // The first poll goes out as soon as the session connects, if AutoUpdate is checked.
    connect(m_session, &CuiSvrSession::connected, this, &Graph2DDialog::onTimeout);
    connect(m_session, &CuiSvrSession::result, this, &Graph2DDialog::result);
    connect(m_session, &CuiSvrSession::error, this, &Graph2DDialog::error);
    cuisvr::startWithSetup(m_session, initCmds, m_setupPending);
    m_timer = cuisvr::newPollTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Graph2DDialog::onTimeout);
}

Graph2DDialog::~Graph2DDialog()
{
    delete m_timer;
    delete ui;
    delete m_session;
}

XY2DGraphWidget *Graph2DDialog::getGraphWidget() const
{
    return ui->graphWidget;
}

void Graph2DDialog::setCmd(const QString &cmd)
{
    if (cmd == m_cmd)
        return;
    m_cmd = cmd;
    update();
}

QString Graph2DDialog::getCmd() const
{
    return m_cmd;
}

bool Graph2DDialog::isAutoUpdate() const
{
    return ui->autoUpdateCheckBox->isChecked();
}

void Graph2DDialog::setAutoUpdate(bool on)
{
    ui->autoUpdateCheckBox->setChecked(on);
    if (on)
        update();
}

void Graph2DDialog::setVisibleUpdateControls(bool visible)
{
    cuisvr::setUpdateControlsVisible(ui, visible);
}

void Graph2DDialog::setEnabledUpdateControls(bool enabled)
{
    cuisvr::setUpdateControlsEnabled(ui, enabled);
}

void Graph2DDialog::setProgressInfo(bool visible, unsigned long long current, unsigned long long total)
{
    cuisvr::showProgress(ui->progressBar, visible, current, total);
}

void Graph2DDialog::setInfoText(const QString &text)
{
    cuisvr::showInfo(ui->infoLabel, text);
}

bool Graph2DDialog::onResultExInfo(const QStringList &lines)
{
    setInfoText(cuisvr::ngText(lines));
    return true;
}

void Graph2DDialog::setColorBarTicks(int ticks)
{
    ui->graphWidget->setColorBarTicks(ticks);
}

void Graph2DDialog::setStep(double stepX, double stepY)
{
    ui->graphWidget->setStepX(stepX);
    ui->graphWidget->setStepY(stepY);
}

void Graph2DDialog::onTimeout()
{
    if (isAutoUpdate())
        update();
}

void Graph2DDialog::update()
{
    if (!m_session)
        return;
    // Takes the command through getCmd(), so the command last given to setCmd is sent.
    cuisvr::sendPoll(m_session, getCmd(), m_setupPending, m_pollQueued);
}

void Graph2DDialog::onAutoUpdateToggled(bool checked)
{
    if (checked) {
        update();
        return;
    }
    // Unchecking also stops the timer, so no tick is left pending.
    if (m_timer)
        m_timer->stop();
    cuisvr::dropPolls(m_session, m_setupPending);
}

// Reads sizes from text like "data exported 64 x 32 map": after the word and one following
// character the rest splits on spaces, the first part giving nx and the third ny, the second
// unread. The word must not start the text, and at least four parts are needed, so "exported 64 x
// 32" alone changes nothing. A size that does not parse becomes 0.
void Graph2DDialog::applyAnnouncement(const QString &info)
{
    const QString word = QStringLiteral("exported");
    const qsizetype at = info.indexOf(word);
    if (at <= 0)
        return;
    QString text = info;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList parts = text.mid(at + word.size() + 1).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() <= 3)
        return;
    bool ok = false;
    int nx = parts[0].toInt(&ok, 10);
    if (!ok)
        nx = 0;
    int ny = parts[2].toInt(&ok, 10);
    if (!ok)
        ny = 0;
    // Rows of a larger map must not linger below a smaller one.
    if (nx != m_nx || ny != m_ny)
        ui->graphWidget->clearData();
    m_nx = nx;
    m_ny = ny;
}

void Graph2DDialog::result(PCuiSvrCmd cmd, QByteArray result)
{
    if (!cmd)
        return;
    if (!cuisvr::takeReply(this, *cmd, result, m_setupPending, m_pollQueued, m_timer,
                           [this](const QStringList &lines) { return onResultExInfo(lines); }))
        return;

    applyAnnouncement(cmd->m_exInfo);
    const qsizetype count = cuisvr::doubleCount(result);
    XY2DGraphWidget *graph = ui->graphWidget;
    // An empty payload clears the map rather than counting as a size mismatch.
    if (count == 0) {
        CUI_DEBUG() << "graph deata is empty.";
        graph->clearData();
    } else {
        // In 64 bits: announced sizes must not overflow into a match. A map
        // with a size below 1 holds no cells, whatever the product says.
        const qint64 cells = m_nx > 0 && m_ny > 0 ? qint64(m_nx) * qint64(m_ny) : 0;
        if (qint64(count) != cells) {
            cuisvr::plainBox(QMessageBox::Information, this,
                             tr("graph data size mismatched! %1 != %2 ( %3 * %4 )")
                                 .arg(count)
                                 .arg(cells)
                                 .arg(m_nx)
                                 .arg(m_ny));
            return;
        }
        // Row by row from the payload: a large map is not held twice over.
        QList<QList<double>> rows(m_ny);
        for (int r = 0; r < m_ny; ++r)
            rows[r] = cuisvr::decodeDoubles(result, qsizetype(r) * m_nx, m_nx);
        drawMap(graph, rows);
    }
    graph->refreshPixmap();
    if (m_timer)
        m_timer->start();
}

void Graph2DDialog::drawMap(XY2DGraphWidget *graph, const QList<QList<double>> &rows)
{
    // Only the final row gets true as the fourth argument; an empty list draws nothing.
    const int last = int(rows.size()) - 1;
    for (int r = 0; r <= last; ++r)
        graph->setData(r, rows[r], cuisvr::largest(rows[r], 0.0), r == last);
}

void Graph2DDialog::error(int socketError, QString message)
{
    CuiSvrSession::showErrorMessage(socketError, message);
    // close() runs closeEvent, which deletes the session, so no further polls or replies follow
    // the error.
    close();
}

void Graph2DDialog::onFilter()
{
    // A filter dialog already on record is shown again instead of opening a second one.
    if (m_filterDialogs.showIfExists(this))
        return;
    auto *dialog = new Graph2DFilterDialog(this);
    connect(dialog, QOverload<Graph2DFilter>::of(&Graph2DFilterDialog::accepted), this,
            &Graph2DDialog::onFilterAccepted);
    m_filterDialogs.add(this, dialog);
}

void Graph2DDialog::onFilterAccepted(const Graph2DFilter &filter)
{
    QList<QList<double>> rows;
    // The map is read back from the widget, so the filter works on what is drawn; with no rows
    // nothing happens.
    ui->graphWidget->getData(rows);
    if (rows.isEmpty())
        return;
    const int height = int(rows.size());
    const int width = int(rows[0].size());

    // Every sum reads the unfiltered map; the two outer rows and columns on
    // each side stay as they are.
    QList<QList<double>> out = rows;
    // Maps with fewer than 5 rows or columns come back unchanged. The short-row test keeps a row
    // shorter than the first from being written past its end.
    for (int r = 2; r < height - 2; ++r) {
        for (int c = 2; c < width - 2 && c < out[r].size(); ++c) {
            double sum = 0;
            for (int k = 1; k <= 5; ++k) {
                for (int j = 1; j <= 5; ++j)
                    sum += double(filter.matrix[(k - 1) * 5 + j - 1]) * cellAt(rows, r + 3 - k, c + j - 3);
            }
            // A zero divisor leaves the raw weighted sum.
            if (filter.divisor != 0)
                sum /= filter.divisor;
            out[r][c] = sum;
        }
    }

    XY2DGraphWidget *graph = ui->graphWidget;
    double minX, maxX, minY, maxY;
    graph->getInitMinMaxX(minX, maxX);
    graph->getInitMinMaxY(minY, maxY);
    // The copy has no session, command or set-up commands, so it never polls; it keeps the
    // original's ranges and names with resolution 1, and is parented to this dialog.
    auto *copy = new Graph2DDialog(nullptr, windowTitle(), graph->getNameX(), m_nx, minX, maxX, 1,
                                   graph->getDecimalX(), graph->getNameY(), m_ny, minY, maxY, 1,
                                   graph->getDecimalY(), QStringList(), QString(), this);
    drawMap(copy->ui->graphWidget, out);
    copy->ui->graphWidget->refreshPixmap();
    copy->show();
}

void Graph2DDialog::moveEvent(QMoveEvent *event)
{
    ui->graphWidget->onParentMoved();
    QDialog::moveEvent(event);
}

void Graph2DDialog::resizeEvent(QResizeEvent *event)
{
    ui->graphWidget->onParentMoved();
    QDialog::resizeEvent(event);
}

void Graph2DDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    cuisvr::followChange(this, ui, event);
}

void Graph2DDialog::closeEvent(QCloseEvent *event)
{
    CUI_DEBUG() << objectName() << ": closeEvent";
    hide();
    if (m_session) {
        delete m_session;
        m_session = nullptr;
        // m_session is already null here, so update() returns without sending anything.
        update();
    }
    QDialog::closeEvent(event);
}
