#ifndef EXECUTIONSTATUS_H
#define EXECUTIONSTATUS_H

#include <QMutex>
#include <QObject>
#include <QString>

// What the program is doing ("Idle", "Running", "Creating Calibration File").
// Set in the GUI thread; the event-stream reader reads it for every block, so
// the text is guarded.
class ExecutionStatus : public QObject
{
    Q_OBJECT
public:
    explicit ExecutionStatus(QObject *parent = nullptr);

    QString status() const;
    // Emits updated on every call, also when the text is unchanged.
    void setStatus(const QString &status);

signals:
    void updated(QString status);

private:
    mutable QMutex m_mutex;
    QString m_status;
};

#endif // EXECUTIONSTATUS_H
