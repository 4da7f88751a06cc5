#ifndef POLLEDGRAPH_P_H
#define POLLEDGRAPH_P_H

// Private to the command-server client: what the polled graph dialogs share
// in polling the server and in reading a binary reply and its information
// text.

#include "cuisvrcmd.h"
#include "cuisvrgui.h"
#include "cuisvrsession.h"
#include "cuisvrtrace.h"
#include "utils.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace cuisvr {

// The number of whole little-endian binary64 values in a payload.
inline qsizetype doubleCount(const QByteArray &payload)
{
    return payload.size() / 8;
}

// count values from value number first on; the caller keeps them within
// doubleCount().
inline QList<double> decodeDoubles(const QByteArray &payload, qsizetype first, qsizetype count)
{
    QList<double> values(count);
    const char *at = payload.constData() + first * 8;
    for (qsizetype i = 0; i < count; ++i)
        values[i] = qFromLittleEndian<double>(at + i * 8);
    return values;
}

// Every whole value; bytes after the last whole value are left.
inline QList<double> decodeDoubles(const QByteArray &payload)
{
    return decodeDoubles(payload, 0, doubleCount(payload));
}

// The information text as the dialogs' hook sees it: trimmed, one trimmed
// entry per line, empty lines kept.
inline QStringList infoLines(const QString &info)
{
    QStringList lines = info.trimmed().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

// The lines the user is shown: those that report a failure and say what.
inline QString ngText(const QStringList &lines)
{
    return startsWith(lines, QStringLiteral("NG:")).join(QLatin1Char('\n'));
}

// Largest value, NaN skipped; ifNone when there is none.
inline double largest(const QList<double> &values, double ifNone)
{
    bool any = false;
    double max = ifNone;
    for (double v : values) {
        if (std::isnan(v))
            continue;
        max = any ? std::max(max, v) : v;
        any = true;
    }
    return max;
}

// Percent of total done, truncated; 0 while the total is not known, and
// never past 100 when more than the total is reported.
inline int percent(unsigned long long current, unsigned long long total)
{
    if (total == 0)
        return 0;
    const double p = static_cast<double>(current) / static_cast<double>(total) * 100.0;
    return p >= 100.0 ? 100 : static_cast<int>(p);
}

// Polls go about once a second, and the session rests as long after each
// poll's reply; StatDialog polls at the same pace.
constexpr int pollIntervalMs = 1000;
constexpr int pollAfterSleepMs = 1000;

// A session of the dialog's own to the server of the given one, not started
// yet, so its signals can be connected first.
inline CuiSvrSession *newOwnSession(const CuiSvrSession *given)
{
    return new CuiSvrSession(given->m_host, given->m_port, given->GetPrompt(), nullptr);
}

// Starts the session with the set-up commands queued in order; setupPending
// counts them until their replies are back.
inline void startWithSetup(CuiSvrSession *session, const QStringList &initCmds, int &setupPending)
{
    session->start(QThread::InheritPriority);
    for (const QString &initCmd : initCmds) {
        CUI_DEBUG() << ">>>" << initCmd;
        session->send(new CuiSvrCmd(initCmd));
        ++setupPending;
    }
}

inline QTimer *newPollTimer(QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(pollIntervalMs);
    timer->setSingleShot(true);
    return timer;
}

// One poll at a time: the queue is emptied first, unless set-up commands
// still wait in it; then at most one poll queues behind them.
inline void sendPoll(CuiSvrSession *session, const QString &text, int setupPending, bool &pollQueued)
{
    if (setupPending > 0) {
        if (pollQueued)
            return;
        pollQueued = true;
    } else {
        session->cancel();
    }
    CUI_DEBUG() << ">>>" << text;
    auto *cmd = new CuiSvrCmd(text);
    cmd->m_binary = true;
    cmd->m_afterSleep = pollAfterSleepMs;
    session->send(cmd);
}

// Drops the queued polls, never set-up commands still waiting.
inline void dropPolls(CuiSvrSession *session, int setupPending)
{
    if (session && setupPending == 0)
        session->cancel();
}

inline void noteReply(const CuiSvrCmd &cmd, int &setupPending, bool &pollQueued)
{
    if (!cmd.m_binary && setupPending > 0 && --setupPending == 0)
        pollQueued = false;
}

// A text reply (set-up commands only): one that reports a failure is shown
// as the exchange it was; true when it was.
inline bool showFailedExchange(QWidget *parent, const CuiSvrCmd &cmd, const QByteArray &reply)
{
    CUI_DEBUG() << "<<<" << reply;
    if (!reply.startsWith("NG:"))
        return false;
    plainBox(QMessageBox::Warning, parent,
             QCoreApplication::translate(parent->metaObject()->className(), ">>> %1\n<<< %2")
                 .arg(cmd.m_cmd, QString::fromUtf8(reply)));
    return true;
}

inline void showProgress(QProgressBar *bar, bool visible, unsigned long long current,
                         unsigned long long total)
{
    bar->setVisible(visible);
    bar->setRange(0, 100);
    bar->setValue(percent(current, total));
}

inline void showInfo(QLabel *label, const QString &text)
{
    const QString trimmed = text.trimmed();
    label->setText(trimmed);
    label->setVisible(!trimmed.isEmpty());
}

// The form parts every polled graph dialog shares; Form is its generated
// form class.
template<typename Form> void setUpForm(QDialog *dialog, Form *ui, const QString &title)
{
    ui->setupUi(dialog);
    ui->progressBar->hide();
    showInfo(ui->infoLabel, QString());
    ui->graphWidget->setDoubleBuffered(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
}

template<typename Form> void setUpdateControlsVisible(Form *ui, bool visible)
{
    ui->updatePushButton->setVisible(visible);
    ui->autoUpdateCheckBox->setVisible(visible);
}

template<typename Form> void setUpdateControlsEnabled(Form *ui, bool enabled)
{
    ui->updatePushButton->setEnabled(enabled);
    ui->autoUpdateCheckBox->setEnabled(enabled);
}

// After QDialog::changeEvent: a new language retranslates the form, and the
// graph hears when its window comes to the front.
template<typename Form> void followChange(QDialog *dialog, Form *ui, const QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(dialog);
    else if (event->type() == QEvent::ActivationChange && dialog->isActiveWindow())
        ui->graphWidget->onParentActivate();
}

// What every reply goes through before it is drawn; true when it is a
// binary reply left to draw. infoHook is the dialog's information hook.
template<typename Hook>
bool takeReply(QDialog *dialog, const CuiSvrCmd &cmd, const QByteArray &reply, int &setupPending,
               bool &pollQueued, QTimer *timer, Hook infoHook)
{
    noteReply(cmd, setupPending, pollQueued);
    if (!dialog->isVisible())
        return false;
    if (!infoHook(infoLines(cmd.m_exInfo))) {
        if (timer)
            timer->start();
        return false;
    }
    if (!cmd.m_binary) {
        if (showFailedExchange(dialog, cmd, reply))
            dialog->close();
        return false;
    }
    return true;
}

} // namespace cuisvr

#endif // POLLEDGRAPH_P_H
