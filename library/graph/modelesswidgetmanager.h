#ifndef MODELESSWIDGETMANAGER_H
#define MODELESSWIDGETMANAGER_H

#include "vossigglobal.h"

#include <QDebug>
#include <QMap>
#include <QObject>
#include <QThread>
#include <QWidget>

// Keeps at most one open modeless dialog per owner and forgets it when the
// dialog is destroyed.
class VOSSIG_EXPORT ModelessWidgetManager : public QObject
{
    Q_OBJECT
public:
    ModelessWidgetManager() { }
    ~ModelessWidgetManager() override { }

    // Shows and activates the owner's open dialog; false when it has none.
    bool showIfExists(void *key)
    {
        QWidget *widget = m_widgets.value(key, nullptr);
        if (!widget)
            return false;
        widget->show();
        widget->activateWindow();
        return true;
    }

    // Registers a dialog the owner has just created (with itself as parent),
    // lets it delete itself on close and shows it.
    void add(void *key, QWidget *widget)
    {
        if (!widget)
            return;
        m_widgets.insert(key, widget);
        connect(widget, &QObject::destroyed, this, &ModelessWidgetManager::onDestroyed, Qt::UniqueConnection);
        widget->setAttribute(Qt::WA_DeleteOnClose);
        widget->show();
    }

    QMap<void *, QWidget *> m_widgets;

signals:
    void onClosed(void *key);

public slots:
    void onDestroyed(QObject *obj)
    {
        const QString file = QStringLiteral(__FILE__).section(QLatin1Char('/'), -1);
        qDebug().noquote() << QStringLiteral("%1:%2 %3|")
                                  .arg(file)
                                  .arg(__LINE__)
                                  .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16)
                           << "Destroyed:" << obj;
        void *key = nullptr;
        for (auto it = m_widgets.constBegin(); it != m_widgets.constEnd(); ++it) {
            if (it.value() == obj) {
                key = it.key();
                m_widgets.remove(key);
                emit onClosed(key);
                return;
            }
        }
        emit onClosed(nullptr);
    }
};

#endif // MODELESSWIDGETMANAGER_H
