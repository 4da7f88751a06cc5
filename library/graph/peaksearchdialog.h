#ifndef PEAKSEARCHDIALOG_H
#define PEAKSEARCHDIALOG_H

#include "peaksearch.h"
#include "vossigglobal.h"

#include <QDialog>

namespace Ui {
class PeakSearchDialog;
}

// Takes a threshold in percent and a minimum width, asks its owner to search
// and lists the peaks the owner hands back.
class VOSSIG_EXPORT PeakSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PeakSearchDialog(QWidget *parent = nullptr);
    ~PeakSearchDialog() override;

    void appendResults(QList<PeakSearch::Gaussian> const &peaks);

signals:
    void search(int threshold, int width, bool peak);
    void selectedChange(int index);
    void toggledDisplayPoints(bool checked);

public slots:
    void onSearch();
    void currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);

protected:
    void changeEvent(QEvent *e) override;

private:
    Ui::PeakSearchDialog *ui;
};

#endif // PEAKSEARCHDIALOG_H
