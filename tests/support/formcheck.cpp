/*
 * Three stateless checks a test runs on a form, plus an optional screenshot. clippedWidgets
 * compares each visible text-bearing widget with its minimum size hint. misplacedWidgets reports
 * named widgets that are hidden, lie outside root or overlap one another. saveShot writes the
 * window as an image. Each reads the widgets' geometry at the moment of the call, so results only
 * mean something once the layout has run.
 */
#include "formcheck.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace formcheck {

QStringList clippedWidgets(QWidget *root)
{
    QStringList clipped;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        // A line edit whose parent is a spin box is left out because the spin box itself is
        // already checked, so one widget is not reported twice.
        const bool texty = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QGroupBox *>(w)
            || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()));
        if (!texty)
            continue;
        const QSize need = w->minimumSizeHint();
        // Either dimension falling short is enough: a label 80 wide with a hint of 95 is listed
        // even if its height fits.
        if (w->width() < need.width() || w->height() < need.height())
            clipped.append(w->objectName());
    }
    return clipped;
}

QStringList misplacedWidgets(QWidget *root, const QStringList &names)
{
    QStringList misplaced;
    QList<QRect> areas;
    for (const QString &name : names) {
        QWidget *w = root->findChild<QWidget *>(name);
        if (!w || !w->isVisibleTo(root)) {
            misplaced.append(name);
            // An empty rectangle keeps areas aligned with names by index, and because an empty
            // QRect intersects nothing, a missing widget is not also reported as overlapping.
            areas.append(QRect());
            continue;
        }
        // mapTo puts nested widgets in root's coordinates, so they compare against root->rect()
        // and against each other.
        const QRect area(w->mapTo(root, QPoint(0, 0)), w->size());
        if (!root->rect().contains(area))
            misplaced.append(name);
        areas.append(area);
    }
    for (int i = 0; i < areas.size(); ++i) {
        for (int j = i + 1; j < areas.size(); ++j) {
            if (areas[i].intersects(areas[j]))
                misplaced.append(names[i] + QStringLiteral(" / ") + names[j]);
        }
    }
    return misplaced;
}

bool saveShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VZ_SHOT_DIR");
    // Without VZ_SHOT_DIR nothing is written and the check passes.
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace formcheck
