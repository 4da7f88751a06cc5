#ifndef PATHDIALOGPROBE_H
#define PATHDIALOGPROBE_H

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <functional>

// Reads and drives the remote path and directory dialogs through their
// widgets, as a user would.
namespace pathprobe {

inline QStringList comboItems(QDialog *d)
{
    auto *combo = d->findChild<QComboBox *>("dirComboBox");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

inline QListWidget *listOf(QDialog *d)
{
    return d->findChild<QListWidget *>("curDirListWidget");
}

inline QStringList shown(QDialog *d)
{
    QStringList names;
    for (int i = 0; i < listOf(d)->count(); ++i)
        names << listOf(d)->item(i)->text();
    return names;
}

inline QPushButton *okOf(QDialog *d)
{
    return d->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
}

inline QListWidgetItem *entry(QDialog *d, const QString &text)
{
    const QList<QListWidgetItem *> found = listOf(d)->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// The dialogs take no new request until the reply to the last has come:
// true once the server has seen that many requests and the list is usable.
inline bool settled(QDialog *d, const std::function<int()> &requestCount, int requests)
{
    return QTest::qWaitFor([&] { return requestCount() >= requests && listOf(d)->isEnabled(); }, 5000);
}

} // namespace pathprobe

#endif // PATHDIALOGPROBE_H
