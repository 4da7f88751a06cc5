#ifndef SELECTDIRECTORYDIALOG_H
#define SELECTDIRECTORYDIALOG_H

#include "cuisvrcmd.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class CuiSvrSession;
class QListWidgetItem;

namespace Ui {
class SelectDirectoryDialog;
}

// Browses the command server's file system like SelectPathDialog, keeping
// the current directory itself. Besides choosing a directory or a listed
// entry, it has a save mode in which a new name is typed and an existing
// entry is only overwritten after a question.
class VOSSIG_EXPORT SelectDirectoryDialog : public QDialog
{
    Q_OBJECT
public:
    // Only the session's host, port and prompt are used; the caller keeps it.
    SelectDirectoryDialog(const QString &dir, CuiSvrSession *session, QWidget *parent);
    ~SelectDirectoryDialog() override;

    void setExt(const QList<QString> &exts, bool saveMode, const QString &listSuffix);
    void requestPwd();
    void requestLs();
    bool matchExt(const QString &name) const;
    void trimDir(QString &dir);

signals:
    void accepted(const QString &dir);

private slots:
    void onDirComboIndexChanged(const QString &dir);
    void onCurDirListItemDoubleClicked(QListWidgetItem *item);
    void onFileNameChanged(const QString &fileName);
    void onCurDirListItemSelectioChanged();
    void onAccepted();
    void result(PCuiSvrCmd cmd, QByteArray result);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setBusy(bool busy);
    void showListing(const QList<QString> &lines);

    Ui::SelectDirectoryDialog *ui;
    QString m_dir;
    QList<QString> m_exts;
    QString m_listSuffix;
    CuiSvrSession *m_session;
    bool m_comboReady;
    bool m_saveMode;
    QList<QString> m_entries;
};

#endif // SELECTDIRECTORYDIALOG_H
