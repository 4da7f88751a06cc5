/*
 * Tests ModelessWidgetManager, which keeps at most one modeless dialog per owner widget in
 * m_widgets. The request helper acts as an owner: it asks the manager to show an existing dialog
 * and otherwise creates one and registers it with add. The tests expect add to show the dialog
 * with delete-on-close set, and the entry to disappear when the dialog is destroyed, with onClosed
 * carrying the owner as a void pointer, or null for an object the manager never registered.
 */
#include "modelesswidgetmanager.h"
#include "testmain.h"

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>

class TestModelessWidgetManager : public QObject
{
    Q_OBJECT
private:
    // What an owner does on each request; returns the dialog now registered.
    QDialog *request(ModelessWidgetManager &manager, QWidget *owner, int &created)
    {
        // True when a dialog is already registered for this owner; the manager is then expected to
        // have shown it again.
        if (manager.showIfExists(owner))
            return qobject_cast<QDialog *>(manager.m_widgets.value(owner));
        auto *dialog = new QDialog(owner);
        ++created;
        manager.add(owner, dialog);
        return dialog;
    }

private slots:
    void oneDialogPerOwner()
    {
        QWidget owner;
        ModelessWidgetManager manager;
        int created = 0;
        QDialog *first = request(manager, &owner, created);
        QVERIFY(first->isVisible());
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        // Hidden but not closed, so it stays registered and the next request must reuse it.
        first->hide();
        QCOMPARE(request(manager, &owner, created), first);
        QCOMPARE(created, 1);
        QVERIFY(first->isVisible());
    }

    void closingForgetsDialog()
    {
        QWidget owner;
        ModelessWidgetManager manager;
        QSignalSpy closed(&manager, &ModelessWidgetManager::onClosed);
        int created = 0;
        QPointer<QDialog> first = request(manager, &owner, created);
        first->close();
        // Closing deletes the dialog later through delete-on-close, so the check waits until the
        // guarded pointer clears.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<void *>(), static_cast<void *>(&owner));
        QVERIFY(!manager.showIfExists(&owner));
        QDialog *second = request(manager, &owner, created);
        QCOMPARE(created, 2);
        QVERIFY(second->isVisible());
    }

    void ownersAreSeparate()
    {
        QWidget ownerA, ownerB;
        ModelessWidgetManager manager;
        int created = 0;
        QDialog *a = request(manager, &ownerA, created);
        QDialog *b = request(manager, &ownerB, created);
        QVERIFY(a != b);
        // Deleting directly, without close, must also drop only that owner's entry.
        delete a;
        QVERIFY(!manager.m_widgets.contains(&ownerA));
        QCOMPARE(manager.m_widgets.value(&ownerB), b);
        QVERIFY(manager.showIfExists(&ownerB));
    }

    void unknownObjectClosesNullKey()
    {
        ModelessWidgetManager manager;
        QSignalSpy closed(&manager, &ModelessWidgetManager::onClosed);
        QObject stranger;
        // An object never added still makes the manager emit onClosed, with a null owner.
        manager.onDestroyed(&stranger);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<void *>(), nullptr);
    }
};

VZ_TEST_MAIN(TestModelessWidgetManager)
#include "tst_modelesswidgetmanager.moc"
