#ifndef TARVEL1DDIALOG_H
#define TARVEL1DDIALOG_H

#include "hist1ddialog.h"

// A 1-D window bound to one kind of histogram (an AxisType). It labels itself
// for that kind whenever it is shown and asks for data on every show and on
// every tick of its update timer.
class Tarvel1DDialog : public Hist1DDialog
{
    Q_OBJECT
public:
    Tarvel1DDialog(int axis_type, QWidget *parent = nullptr);
    ~Tarvel1DDialog() override;

signals:
    void graphUpdatingRequired(Tarvel1DDialog *dialog, int axis_type);

public slots:
    void requireGraphUpdating();

protected:
    void showEvent(QShowEvent *event) override;

    const int axisType;
};

#endif // TARVEL1DDIALOG_H
