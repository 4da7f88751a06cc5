#ifndef TOLERANTSPINBOX_H
#define TOLERANTSPINBOX_H

#include <QSpinBox>

// An integer spin box that corrects a typed number outside its range to the
// nearest limit instead of refusing the keystroke.
class TolerantSpinBox : public QSpinBox
{
public:
    explicit TolerantSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

#endif // TOLERANTSPINBOX_H
