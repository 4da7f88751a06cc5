#ifndef ABOUTDIALOG_H
#define ABOUTDIALOG_H

#include <QDialog>

namespace Ui {
class AboutDialog;
}

// The program's name and version, the maker's notice and animated logo, and
// a way to Qt's own about box.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private slots:
    void on_pushButton_aboutQt_clicked();

private:
    Ui::AboutDialog *ui;
};

#endif // ABOUTDIALOG_H
