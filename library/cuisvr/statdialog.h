#ifndef STATDIALOG_H
#define STATDIALOG_H

#include "cuisvrcmd.h"
#include "namevaluelistdialog.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QString>

class CuiSvrSession;

// Polls a status command of the command server ("stat" unless told
// otherwise) and lists the "name:value" lines of each reply. It takes over
// the session it is given: starts it, polls on it until destroyed, and
// deletes it.
class VOSSIG_EXPORT StatDialog : public NameValueListDialog
{
    Q_OBJECT
public:
    StatDialog(CuiSvrSession *session, const QString &title, const QString &cmd, QWidget *parent);
    ~StatDialog() override;

private slots:
    void result(PCuiSvrCmd cmd, QByteArray result);
    void error(int socketError, QString message);

private:
    void sendPoll();

    CuiSvrSession *m_session;
    QString m_pollCmd;
};

#endif // STATDIALOG_H
