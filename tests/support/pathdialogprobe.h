#ifndef PATHDIALOGPROBE_H
#define PATHDIALOGPROBE_H

#include "cuiserverfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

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

// A test's fake server and the one dialog it opens on it, with a spy on
// what the dialog accepts.
template<class Dialog> struct Harness
{
    CuiServerFixture m_server;
    std::unique_ptr<Dialog> m_dialog;
    std::unique_ptr<QSignalSpy> m_accepted;

    Dialog *open(const QString &dir)
    {
        m_dialog = std::make_unique<Dialog>(dir, m_server.given.get(), nullptr);
        m_accepted
            = std::make_unique<QSignalSpy>(m_dialog.get(), QOverload<const QString &>::of(&Dialog::accepted));
        m_dialog->show();
        return m_dialog.get();
    }

    bool settled(int requests)
    {
        return pathprobe::settled(
            m_dialog.get(), [this] { return int(m_server.fake->requests().size()); }, requests);
    }
};

} // namespace pathprobe

#endif // PATHDIALOGPROBE_H
