#ifndef CUISVRGUI_H
#define CUISVRGUI_H

// Private to the command-server client: message boxes are only ever shown
// on the GUI thread, whichever thread meets the failure.

#include <QApplication>
#include <QMessageBox>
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

// A modal box whose text is shown as typed: texts that carry what the
// server or a file name says must never be taken for markup. Titled with the
// application name; returns the button pressed.
inline QMessageBox::StandardButton plainBox(QMessageBox::Icon icon, QWidget *parent, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace cuisvr

#endif // CUISVRGUI_H
