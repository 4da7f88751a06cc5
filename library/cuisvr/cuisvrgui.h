#ifndef CUISVRGUI_H
#define CUISVRGUI_H

// Private to the command-server client: message boxes are only ever shown
// on the GUI thread, whichever thread meets the failure (the library's
// guithread.h, under the client's own names).

#include "guithread.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace cuisvr {

using vossig::boxParent;
using vossig::onGuiThread;
using vossig::showOnGuiThread;
using vossig::widgetApp;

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
