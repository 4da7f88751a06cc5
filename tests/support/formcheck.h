#ifndef FORMCHECK_H
#define FORMCHECK_H

#include <QString>
#include <QStringList>

class QWidget;

namespace formcheck {

// Object names of the visible widgets under root (labels, buttons, check
// boxes, line edits, spin boxes, group boxes) that are smaller than their
// layout minimum, so their text would be cut off.
QStringList clippedWidgets(QWidget *root);

// Renders window to "<folder>/<name>.png" when VZ_SHOT_DIR names a folder
// (for looking at a form by eye); true when nothing was asked or the image
// was written.
bool saveShot(QWidget *window, const QString &name);

} // namespace formcheck

#endif // FORMCHECK_H
