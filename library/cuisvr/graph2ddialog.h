#ifndef GRAPH2DDIALOG_H
#define GRAPH2DDIALOG_H

#include "cuisvrcmd.h"
#include "graph2dfilter.h"
#include "modelesswidgetmanager.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class CuiSvrSession;
class XY2DGraphWidget;
class QTimer;

namespace Ui {
class Graph2DDialog;
}

// A live 2-D map of the command server, nx columns by ny rows. The dialog
// opens its own session, sends its set-up commands once and then polls one
// binary command about once a second while "AutoUpdate" is checked; a reply
// may announce new dimensions. "Filter" runs a 5 x 5 kernel over the map and
// opens the result in a copy of this dialog that does not poll. Without a
// session (as every filtered copy) nothing is polled. It deletes itself when
// closed.
class VOSSIG_EXPORT Graph2DDialog : public QDialog
{
    Q_OBJECT
public:
    static const bool initialAutoUpdate;

    Graph2DDialog(CuiSvrSession *session, const QString &title, const QString &nameX, int nx, double minX,
                  double maxX, int resolutionX, int decimalX, const QString &nameY, int ny, double minY,
                  double maxY, int resolutionY, int decimalY, const QStringList &initCmds, const QString &cmd,
                  QWidget *parent);
    ~Graph2DDialog() override;

    XY2DGraphWidget *getGraphWidget() const;
    virtual void setCmd(const QString &cmd);
    virtual QString getCmd() const;
    bool isAutoUpdate() const;
    void setAutoUpdate(bool on);
    void setVisibleUpdateControls(bool visible);
    void setEnabledUpdateControls(bool enabled);
    void setProgressInfo(bool visible, unsigned long long current, unsigned long long total);
    void setInfoText(const QString &text);
    void setColorBarTicks(int ticks);
    void setStep(double stepX, double stepY);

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
    void onFilterAccepted(const Graph2DFilter &filter);
    void onFilter();
    void onTimeout();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

    Ui::Graph2DDialog *ui;
    CuiSvrSession *m_session;
    int m_nx;
    int m_ny;
    QString m_cmd;
    ModelessWidgetManager m_filterDialogs;
    QTimer *m_timer;

private:
    void applyAnnouncement(const QString &info);
    void drawMap(XY2DGraphWidget *graph, const QList<QList<double>> &rows);

    // Set-up commands sent but not answered yet: polls made meanwhile queue
    // behind them instead of emptying the queue they still wait in.
    int m_setupPending;
    bool m_pollQueued;
};

#endif // GRAPH2DDIALOG_H
