#ifndef TOLERANTDOUBLESPINBOX_H
#define TOLERANTDOUBLESPINBOX_H

#include <QDoubleSpinBox>

// A floating-point spin box that corrects a typed number outside its range,
// or with more decimals than it shows, instead of refusing the keystroke.
// Extra decimals are cut off, not rounded.
class TolerantDoubleSpinBox : public QDoubleSpinBox
{
public:
    explicit TolerantDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

#endif // TOLERANTDOUBLESPINBOX_H
