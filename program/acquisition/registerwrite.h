#ifndef REGISTERWRITE_H
#define REGISTERWRITE_H

#include <QByteArray>
#include <QtGlobal>

// One register write waiting in the worker's queue.
class RegisterWrite
{
public:
    explicit RegisterWrite(bool valid);

    bool valid;
    quint32 address = 0;
    QByteArray data;
};

#endif // REGISTERWRITE_H
