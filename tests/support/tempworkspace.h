#ifndef TEMPWORKSPACE_H
#define TEMPWORKSPACE_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away workspace folder, removed with the object.
class TempWorkspace
{
public:
    TempWorkspace();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Absolute path of a file or folder inside the workspace.
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    // Creates the folder (and parents) inside the workspace; returns its path.
    QString mkdir(const QString &relative) const;
    // Writes bytes to a file inside the workspace, creating parent folders.
    bool writeFile(const QString &relative, const QByteArray &bytes) const;
    // Whole contents of a file inside the workspace; empty when unreadable.
    QByteArray readFile(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

#endif // TEMPWORKSPACE_H
