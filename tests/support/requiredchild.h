#ifndef REQUIREDCHILD_H
#define REQUIREDCHILD_H

#include <QObject>
#include <QString>
#include <QtGlobal>

// The child of parent with this object name; a missing child ends the test
// run at once, naming it (a form that lost a widget is a broken test set-up).
template<class T> T *requiredChild(const QObject *parent, const QString &name)
{
    T *child = parent->findChild<T *>(name);
    if (!child)
        qFatal("no child %s", qPrintable(name));
    return child;
}

#endif // REQUIREDCHILD_H
