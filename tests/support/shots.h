#ifndef SHOTS_H
#define SHOTS_H

#include <QDir>
#include <QString>
#include <QWidget>

// Saves a picture of the window as <name>.png in the folder that
// VZ_SHOTS_DIR names, so a person can look at it; without the variable it
// does nothing and returns true.
inline bool saveShot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VZ_SHOTS_DIR");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

#endif // SHOTS_H
