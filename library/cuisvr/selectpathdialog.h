#ifndef SELECTPATHDIALOG_H
#define SELECTPATHDIALOG_H

#include "cuisvrcmd.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class CuiSvrSession;
class QListWidgetItem;

namespace Ui {
class SelectPathDialog;
}

// Chooses a directory, or after setExt a file, on the machine where the
// command server runs, browsing it through "pwd" and ls-F listings on a
// session of its own. The chosen path comes out through accepted(QString).
class VOSSIG_EXPORT SelectPathDialog : public QDialog
{
    Q_OBJECT
public:
    // Only the session's host, port and prompt are used; the caller keeps it.
    SelectPathDialog(const QString &dir, CuiSvrSession *session, QWidget *parent);
    ~SelectPathDialog() override;

    void setExt(const QList<QString> &exts, bool mustExist, bool askOverwrite);
    void setDir(const QString &dir);
    void requestPwd();
    void requestLs();
    bool matchExt(const QString &name) const;
    QString getDir() const;
    QList<QString> getNames() const;
    void trimDir(QString &dir);

signals:
    void accepted(const QString &dir);

private slots:
    void onDirComboIndexChanged(const QString &dir);
    void onCurDirListItemDoubleClicked(QListWidgetItem *item);
    void onCurDirListChanged(const QString &currentText);
    void onFileNameChanged(const QString &fileName);
    void onAccepted();
    void result(PCuiSvrCmd cmd, QByteArray result);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setBusy(bool busy);

    Ui::SelectPathDialog *ui;
    CuiSvrSession *m_session;
    QList<QString> m_exts;
    bool m_mustExist;
    bool m_askOverwrite;
};

#endif // SELECTPATHDIALOG_H
