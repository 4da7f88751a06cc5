#ifndef LISTUPEVENTWORKER_H
#define LISTUPEVENTWORKER_H

#include "loadingdataworker.h"

#include <QList>

// Runs one range of a raw file through the analyser's event filter and
// collects the run-wide indices of the records that pass, in ascending
// order. foundEvents is filled when run() ends, also after an interruption.
class ListUpEventWorker : public LoadingDataWorker
{
public:
    // baseEventIndex: run-wide index of the first record of the file.
    ListUpEventWorker(int baseEventIndex, QString file, qint64 offset, qint64 length,
                      Analyzer *analyzer = nullptr);
    ~ListUpEventWorker() override;

    const QList<int> &found() const { return *foundEvents; }

protected:
    void run() override;
    void handleRecords(const char *records, int count, int firstInRange) override;

private:
    QList<int> *foundEvents;
    int baseEventIndex;
    QList<int> m_found; // while run() runs
};

#endif // LISTUPEVENTWORKER_H
