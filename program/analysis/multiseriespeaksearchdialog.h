#ifndef MULTISERIESPEAKSEARCHDIALOG_H
#define MULTISERIESPEAKSEARCHDIALOG_H

#include "peaksearch.h"

#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class MultiSeriesPeakSearchDialog;
}

// The 1-D graph's peak search: the user picks a series, a threshold and a
// minimum width; the graph searches and hands the fitted peaks back for the
// table. The dialog itself searches nothing.
class MultiSeriesPeakSearchDialog : public QDialog
{
    Q_OBJECT
public:
    MultiSeriesPeakSearchDialog(QString unit, QWidget *parent = nullptr);
    ~MultiSeriesPeakSearchDialog() override;

    // Threshold range and largest minimum width of one series (0 to 7).
    void setSeriesRange(int series, double min, double max, int maxWidth);
    void updateRanges();
    void setPeaks(QList<PeakSearch::Gaussian> peaks);

signals:
    void searchInfoSended(int ch, double threshold, int width);
    void selectedPeakChanged(int index);
    void displayPointsToggled(bool checked);

private slots:
    void on_pushButton_search_clicked();
    void on_tableWidget_itemSelectionChanged();
    void on_checkBox_display_toggled(bool checked);
    void on_comboBox_series_currentIndexChanged(int index);

private:
    Ui::MultiSeriesPeakSearchDialog *ui;
    QList<double> m_minValues;
    QList<double> m_maxValues;
    QList<int> m_maxWidths;
};

#endif // MULTISERIESPEAKSEARCHDIALOG_H
