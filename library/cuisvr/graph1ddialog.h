#ifndef GRAPH1DDIALOG_H
#define GRAPH1DDIALOG_H

#include "cuisvrcmd.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class CuiSvrSession;
class MultiVectorGraphWidget;
class QTimer;

namespace Ui {
class Graph1DDialog;
}

// Live 1-D data of the command server, one curve per readout channel. The
// dialog opens its own session, sends its set-up commands once and then
// polls one binary command about once a second while "AutoUpdate" is
// checked. Without a session it shows a built-in preview and never talks to
// a server. It deletes itself when closed.
class VOSSIG_EXPORT Graph1DDialog : public QDialog
{
    Q_OBJECT
public:
    static const bool initialAutoUpdate;
    // Most bins an automatic-range reply may announce: the count sizes two
    // lists, so a garbled announcement must not ask for gigabytes.
    static constexpr int maxBins = 1 << 20;

    Graph1DDialog(CuiSvrSession *session, const QString &title, const QString &nameX, double minX,
                  double maxX, int resolution, int decimalX, const QString &label,
                  const QStringList &initCmds, const QString &cmd, int first, int last, QWidget *parent);
    ~Graph1DDialog() override;

    MultiVectorGraphWidget *getGraphWidget() const;
    void setCmd(const QString &cmd);
    bool isAutoUpdate() const;
    void setAutoUpdate(bool on);
    void setVisibleUpdateControls(bool visible);
    void setEnabledUpdateControls(bool enabled);
    void setProgressInfo(bool visible, unsigned long long current, unsigned long long total);
    void setInfoText(const QString &text);

signals:
    void onGraphUpdated();

public slots:
    virtual void update();

protected slots:
    virtual void result(PCuiSvrCmd cmd, QByteArray result);
    virtual void error(int socketError, QString message);
    virtual void onAutoUpdateToggled(bool checked);

public:
    // Runs with the trimmed lines of every reply's information text before
    // its data are used; false drops the data.
    virtual bool onResultExInfo(const QStringList &lines);

private slots:
    void onTypeChanged(const QString &type);
    void onTimeout();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

    Ui::Graph1DDialog *ui;
    CuiSvrSession *m_session;
    QString m_cmd;
    int m_first;
    int m_last;
    bool m_autoRangeX;
    QTimer *m_timer;

private:
    void showPreview(int resolution);
    void drawFixedRange(const QList<double> &values);
    bool drawAutoRange(const QList<double> &values, const QString &info);

    // Set-up commands sent but not answered yet: polls made meanwhile queue
    // behind them instead of emptying the queue they still wait in.
    int m_setupPending;
    bool m_pollQueued;
};

#endif // GRAPH1DDIALOG_H
