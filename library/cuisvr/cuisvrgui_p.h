#ifndef CUISVRGUI_P_H
#define CUISVRGUI_P_H

// Private to the command-server client: message boxes are only ever shown
// on the GUI thread, whichever thread meets the failure.

#include <QApplication>
#include <QMetaObject>
#include <QThread>

namespace cuisvr {

inline QApplication *widgetApp()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

inline bool onGuiThread()
{
    QApplication *app = widgetApp();
    return app && QThread::currentThread() == app->thread();
}

// Runs a box-showing call on the GUI thread: at once when already there,
// queued otherwise. Without a widget application nothing is shown and false
// is returned.
template<class F> bool showOnGuiThread(F &&show)
{
    if (onGuiThread()) {
        show();
        return true;
    }
    if (QApplication *app = widgetApp()) {
        QMetaObject::invokeMethod(app, std::forward<F>(show), Qt::QueuedConnection);
        return true;
    }
    return false;
}

} // namespace cuisvr

#endif // CUISVRGUI_P_H
