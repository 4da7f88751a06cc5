#ifndef HIST2DDIALOG_H
#define HIST2DDIALOG_H

#include "abstractgraphdialog.h"

#include <QList>
#include <QTimer>

class Histogram2D;
class QEvent;
class QMoveEvent;

namespace Ui {
class Hist2DDialog;
}

// Window of one channel's 2-D histogram. It never reads the analyser: the
// analyser pushes a copy of the histogram in (setHistogram) and asks for a
// redraw (updateWidgetData); the window scales bin ranges and widths to the
// chosen unit prefixes and hands the counts to the map unscaled.
class Hist2DDialog : public AbstractGraphDialog
{
    Q_OBJECT
public:
    Hist2DDialog(int ch, QWidget *parent = nullptr);
    ~Hist2DDialog() override;

    // Takes ranges and counts; one row per Y bin, as the map draws lines.
    void setHistogram(const Histogram2D &histogram);
    void setAutoUpdateInterval(int ms);
    void enableAutoUpdating(bool on);
    void resetRanges();
    double unitCoefficient(int prefixIndex) const;

signals:
    void updatingRequired(Hist2DDialog *dialog, int ch);

public slots:
    void updateAxisLabel() override;
    void updateGraphTitle() override;
    void updateAutoUpdating();
    void updateUnitCoe();
    void requireUpdating();
    void updateWidgetData();

protected:
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Ui::Hist2DDialog *ui;
    QList<QList<double>> rows;
    double xMin = 0;
    double xMax = 0;
    double xWidth = 0;
    double yMin = 0;
    double yMax = 0;
    double yWidth = 0;
    QTimer updateTimer;
    int ch;
};

#endif // HIST2DDIALOG_H
