#ifndef GUITHREAD_H
#define GUITHREAD_H

// Message boxes belong to the GUI thread: these hand a box-showing call over
// to it from whichever thread meets the failure. Without a widget
// application (command-line tools) nothing is shown and false is returned.

#include <QApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <utility>

namespace vossig {

inline QApplication *widgetApp()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

inline bool onGuiThread()
{
    QApplication *app = widgetApp();
    return app && QThread::currentThread() == app->thread();
}

// The window a box opens over when no window of its own asked for it (a
// failure met by a worker or a client object): the application's main
// window, so that the box is centred on it rather than on the screen. A
// main window lives as long as the program, so a box never outlives its
// parent. Null without one.
inline QWidget *boxParent()
{
    QWidget *hidden = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow *>(w))
            continue;
        if (w->isVisible())
            return w;
        hidden = hidden ? hidden : w;
    }
    return hidden;
}

// Queued to the GUI thread's event loop, also when called there, so the
// caller goes on before the box shows.
template<class F> bool showLaterOnGuiThread(F &&show)
{
    if (QApplication *app = widgetApp()) {
        QMetaObject::invokeMethod(app, std::forward<F>(show), Qt::QueuedConnection);
        return true;
    }
    return false;
}

// At once when already on the GUI thread, queued otherwise.
template<class F> bool showOnGuiThread(F &&show)
{
    if (onGuiThread()) {
        show();
        return true;
    }
    return showLaterOnGuiThread(std::forward<F>(show));
}

} // namespace vossig

#endif // GUITHREAD_H
