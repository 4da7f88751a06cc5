/*
 * Holds the workspace storage options with their defaults, builds the workspace's folder paths
 * from the base directory, and saves or loads the four options as one JSON object. Every folder
 * path goes through baseDirectory, so a base directory stored with or without a trailing separator
 * gives the same folders. load repairs an empty base directory and a size below 1 rather than
 * refusing the file.
 */
#include "storageparams.h"

#include "jsonfile.h"
#include "paramskeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QStandardPaths>

// The base directory starts at the default; the three other options take their in-class
// initialisers.
StorageParams::StorageParams() : baseDir(defaultBaseDir()) { }

QString StorageParams::defaultBaseDir()
{
    // For example, a documents location of /home/u and an application name of App give
    // /home/u/App, with no trailing separator; baseDirectory adds one when a path is built.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName();
}

bool StorageParams::operator==(const StorageParams &other) const
{
    return enableStoring == other.enableStoring && baseDir == other.baseDir
        && autoSaveHistogram == other.autoSaveHistogram && maxFileSize == other.maxFileSize;
}

QString StorageParams::baseDirectory() const
{
    const QChar separator = QDir::separator();
    // Adds the separator only when it is missing, so "/data" and "/data/" both become "/data/"
    // where the native separator is "/".
    return baseDir.endsWith(separator) ? baseDir : baseDir + separator;
}

QString StorageParams::measurementDirectory() const
{
    return baseDirectory() + paramsKeys::measurementFolder + QDir::separator();
}

QString StorageParams::eventCsvDirectory() const
{
    return baseDirectory() + paramsKeys::eventCsvFolder + QDir::separator();
}

QString StorageParams::histogramsDirectory() const
{
    return baseDirectory() + paramsKeys::histogramsFolder + QDir::separator();
}

bool StorageParams::save(const QString &path) const
{
    QJsonObject object;
    object.insert(paramsKeys::enableStoring, enableStoring);
    object.insert(paramsKeys::baseDirectory, baseDir);
    object.insert(paramsKeys::autoSaveHistogram, autoSaveHistogram);
    // The size is written as a decimal string, and load reads it back through
    // jsonFile::decimalInt.
    object.insert(paramsKeys::maxFileSize, QString::number(maxFileSize));
    return jsonFile::write(path, object);
}

bool StorageParams::load(const QString &path)
{
    QJsonObject object;
    if (!jsonFile::read(path, &object))
        return false;
    // A missing or non-boolean value reads as false, because QJsonValue::toBool falls back to
    // false.
    enableStoring = object.value(paramsKeys::enableStoring).toBool();
    // An empty base directory would put the workspace, whose runs get
    // deleted recursively, at the file-system root.
    baseDir = object.value(paramsKeys::baseDirectory).toString();
    if (baseDir.isEmpty())
        baseDir = defaultBaseDir();
    autoSaveHistogram = object.value(paramsKeys::autoSaveHistogram).toBool();
    maxFileSize = jsonFile::decimalInt(object.value(paramsKeys::maxFileSize));
    // A size of 0 or less becomes the default, so a stored -5 loads as 1000 MB.
    if (maxFileSize <= 0)
        maxFileSize = defaultMaxFileSize;
    return true;
}
