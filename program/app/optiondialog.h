#ifndef OPTIONDIALOG_H
#define OPTIONDIALOG_H

#include <QDialog>
#include <QString>

class StorageParams;

namespace Ui {
class OptionDialog;
}

// Edits the workspace options in place and saves them to ".params" on OK.
// Every showing starts from the stored values.
class OptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionDialog(QWidget *parent = nullptr);
    ~OptionDialog() override;

signals:
    void paramsChanged();
    void statusBarText(QString text);

public slots:
    // OK only for a change, and never during a measurement.
    void updateWidgets();

private slots:
    void on_toolButton_baseDir_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadWidgets();
    StorageParams readWidgets() const;

    Ui::OptionDialog *ui;
    StorageParams *storageParams;
};

#endif // OPTIONDIALOG_H
