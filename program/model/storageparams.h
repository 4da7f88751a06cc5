#ifndef STORAGEPARAMS_H
#define STORAGEPARAMS_H

#include <QString>

// Workspace options (".params") and the workspace's folder names.
class StorageParams
{
public:
    static constexpr int defaultMaxFileSize = 1000; // MB

    StorageParams();

    // The documents folder followed by the application name.
    static QString defaultBaseDir();

    bool operator==(const StorageParams &other) const;
    bool operator!=(const StorageParams &other) const { return !(*this == other); }

    // baseDir with a trailing native separator.
    QString baseDirectory() const;
    // Folders under the base directory, each with a trailing native separator.
    // Only paths: whoever writes there creates the folder.
    QString measurementDirectory() const;
    QString eventCsvDirectory() const;
    QString histogramsDirectory() const;

    // Writes the four options atomically; false when the file could not be
    // written (the old file then survives).
    bool save(const QString &path) const;
    // False, and nothing changed, when the file is missing or not a JSON
    // object. An empty "Base Directory" or a "Max. File Size" below 1 gives
    // the default instead.
    bool load(const QString &path);

    bool enableStoring = true;
    QString baseDir;
    bool autoSaveHistogram = true;
    int maxFileSize = defaultMaxFileSize; // MB of 10^6 bytes
};

#endif // STORAGEPARAMS_H
