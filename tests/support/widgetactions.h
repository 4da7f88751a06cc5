#ifndef WIDGETACTIONS_H
#define WIDGETACTIONS_H

#include <QAction>
#include <QList>
#include <QString>
#include <QWidget>

// The first of a widget's (context-menu) actions with exactly this text, or
// null.
inline QAction *actionByText(const QWidget *widget, const QString &text)
{
    const QList<QAction *> list = widget->actions();
    for (QAction *a : list) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

#endif // WIDGETACTIONS_H
