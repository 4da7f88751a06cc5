#include "jsonfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace jsonFile {

bool write(const QString &path, const QJsonObject &object, bool *opened)
{
    QSaveFile file(path);
    // Unbuffered: a short write (disk full, size limit) then shows in the
    // count written; through the buffer it would be lost at commit and the
    // truncated file would replace the old one.
    const bool open = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (opened)
        *opened = open;
    if (!open)
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool read(const QString &path, QJsonObject *object, bool *opened)
{
    QFile file(path);
    const bool open = file.open(QIODevice::ReadOnly);
    if (opened)
        *opened = open;
    if (!open)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

bool readTolerant(const QString &path, QJsonObject *object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *object = QJsonDocument::fromJson(file.readAll()).object();
    return true;
}

int decimalInt(const QJsonValue &value)
{
    if (!value.isString())
        return 0;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace jsonFile
