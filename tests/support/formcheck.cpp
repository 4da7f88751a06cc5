#include "formcheck.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

namespace formcheck {

QStringList clippedWidgets(QWidget *root)
{
    QStringList clipped;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        const bool texty = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QGroupBox *>(w)
            || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()));
        if (!texty)
            continue;
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height())
            clipped.append(w->objectName());
    }
    return clipped;
}

bool saveShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("VZ_SHOT_DIR");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace formcheck
