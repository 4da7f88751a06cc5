#ifndef GRAPH2DFILTERDIALOG_H
#define GRAPH2DFILTERDIALOG_H

#include "graph2dfilter.h"

#include <QDialog>

class QLineEdit;

namespace Ui {
class Graph2DFilterDialog;
}

// Edits the 25 kernel values and the divisor of a 2-D filter. It starts from
// the filter last accepted in this process (the identity at first) and hands
// the accepted filter over through accepted(Graph2DFilter).
class Graph2DFilterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit Graph2DFilterDialog(QWidget *parent = nullptr);
    ~Graph2DFilterDialog() override;

signals:
    void accepted(Graph2DFilter filter);

public slots:
    void onAccepted();

private:
    QLineEdit *matrixEdit(int row, int column) const;

    Ui::Graph2DFilterDialog *ui;
};

#endif // GRAPH2DFILTERDIALOG_H
