/*
 * Reads, writes and makes folders by path relative to a fresh temporary folder that is removed
 * with the object.
 */
#include "tempworkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// QTemporaryDir fills in the XXXXXX part, so each object gets a folder of its own.
TempWorkspace::TempWorkspace() : m_dir(QDir::tempPath() + QStringLiteral("/vz-ws-XXXXXX")) {}

QString TempWorkspace::mkdir(const QString &relative) const
{
    const QString p = filePath(relative);
    QDir().mkpath(p);
    return p;
}

bool TempWorkspace::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString p = filePath(relative);
    // Makes parent folders first, so "a/b/c.txt" can be written into an empty workspace.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write also counts as failure.
    return f.write(bytes) == bytes.size();
}

QByteArray TempWorkspace::readFile(const QString &relative) const
{
    QFile f(filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
