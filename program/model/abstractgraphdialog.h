#ifndef ABSTRACTGRAPHDIALOG_H
#define ABSTRACTGRAPHDIALOG_H

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

// Base of the graph windows. The analyser labels any window through it; each
// subclass hands over the widgets of its own form and decides how the labels
// reach its graph.
//
// Every unit-prefix combo box handed over holds the eight items "G (e+9)",
// "M (e+6)", "K (e+3)", "  (e+0)", "m (e-3)", "u (e-6)", "n (e-9)",
// "p (e-12)" in this order, so an index (UnitCoe) means the same everywhere.
class AbstractGraphDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AbstractGraphDialog(QWidget *parent = nullptr);

    void setXAxisWidgets(QLineEdit *name, QLabel *unit, QComboBox *prefix);
    void setYAxisWidgets(QLineEdit *name, QLabel *unit, QComboBox *prefix);
    void setTitleLineEdit(QLineEdit *edit);

    void setXName(const QString &name);
    void setYName(const QString &name);
    void setXUnit(const QString &unit);
    void setYUnit(const QString &unit);
    void setXUnitPrefix(int index);
    void setYUnitPrefix(int index);
    void setTitle(const QString &title);

public slots:
    virtual void updateAxisLabel() = 0;
    virtual void updateGraphTitle() = 0;
    void raiseAndActivate();

protected:
    // Widgets of the subclass's form; not owned.
    QLineEdit *xNameEdit = nullptr;
    QLineEdit *yNameEdit = nullptr;
    QLabel *xUnitLabel = nullptr;
    QLabel *yUnitLabel = nullptr;
    QComboBox *xUnitPrefixCombo = nullptr;
    QComboBox *yUnitPrefixCombo = nullptr;
    QLineEdit *titleEdit = nullptr;
};

#endif // ABSTRACTGRAPHDIALOG_H
