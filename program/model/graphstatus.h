#ifndef GRAPHSTATUS_H
#define GRAPHSTATUS_H

#include <QObject>
#include <QString>

// Where the histogram data on display comes from ("No Data", "Measurement",
// "Raw Data File", "Histogram File"). GUI thread only.
class GraphStatus : public QObject
{
    Q_OBJECT
public:
    explicit GraphStatus(QObject *parent = nullptr);

    QString status() const { return m_status; }
    // Emits updated on every call, also when the text is unchanged.
    void setStatus(const QString &status);

signals:
    void updated(QString status);

private:
    QString m_status;
};

#endif // GRAPHSTATUS_H
