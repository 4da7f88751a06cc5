#ifndef JSONFILE_H
#define JSONFILE_H

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Reading and writing the program's JSON files: one object per file, compact
// UTF-8, written atomically.
namespace jsonFile {

// Writes object as a compact document through a QSaveFile: the old file
// survives unless the new one was written completely. *opened, when given,
// tells a file that could not be opened from one that could not be written.
bool write(const QString &path, const QJsonObject &object, bool *opened = nullptr);

// Reads the object of the file at path. False when the file is missing,
// unreadable, not valid JSON or not an object; *object is then untouched.
// *opened, when given, tells a file that could not be opened from one whose
// contents are not an object.
bool read(const QString &path, QJsonObject *object, bool *opened = nullptr);

// Reads the file at path as one object, taking content that is not a JSON
// object as an object without keys: for files a user may have edited,
// whose readable keys are still worth having. False only when the file
// cannot be opened; *object is then untouched.
bool readTolerant(const QString &path, QJsonObject *object);

// A decimal string as an int: 0 when the value is not a string, not an
// integer or outside the int range.
int decimalInt(const QJsonValue &value);

} // namespace jsonFile

#endif // JSONFILE_H
