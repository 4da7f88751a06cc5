#ifndef FORMCHECK_H
#define FORMCHECK_H

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <QString>
#include <QStringList>

namespace formcheck {

// Object names of the visible widgets under root (labels, buttons, check
// boxes, line edits, spin boxes, group boxes) that are smaller than their
// layout minimum, so their text would be cut off.
QStringList clippedWidgets(QWidget *root);

// Of the named children of root, those hidden or reaching out of root (by
// name) and those overlapping each other ("a / b"): a form whose parts
// cover each other lists them.
QStringList misplacedWidgets(QWidget *root, const QStringList &names);

// Renders window to "<folder>/<name>.png" when VZ_SHOT_DIR names a folder
// (for looking at a form by eye); true when nothing was asked or the image
// was written.
bool saveShot(QWidget *window, const QString &name);

// The shown window at its designed size is readable: every label, button,
// combo box, group box and spin box is at least as wide as its text needs,
// and no two widgets of one layout (or of a layout nested in it) overlap or
// leave their parent. With the
// environment variable VZ_SHOT_DIR set, the window is also saved there as
// <name>.png for a look.
inline void verifyReadable(QWidget *window, const QSize &designed, const QString &name)
{
    QCOMPARE(window->size(), designed);
    QVERIFY(window->minimumSizeHint().width() <= designed.width());
    QVERIFY(window->minimumSizeHint().height() <= designed.height());

    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(label->objectName()));
    }
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
        QLineEdit *edit = box->findChild<QLineEdit *>();
        QVERIFY2(box->width() >= box->minimumSizeHint().width(), qPrintable(box->objectName()));
        QVERIFY2(edit->width() > edit->fontMetrics().horizontalAdvance(box->text()),
                 qPrintable(box->objectName()));
    }
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QGroupBox *>(w))
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
    }

    QList<QWidget *> parents = window->findChildren<QWidget *>();
    parents << window;
    for (QWidget *parent : parents) {
        if (!parent->layout())
            continue;
        QList<QWidget *> items;
        for (int i = 0; i < parent->layout()->count(); ++i) {
            if (QWidget *w = parent->layout()->itemAt(i)->widget())
                items << w;
            else if (QLayout *inner = parent->layout()->itemAt(i)->layout())
                for (int j = 0; j < inner->count(); ++j)
                    if (QWidget *w = inner->itemAt(j)->widget())
                        items << w;
        }
        for (int i = 0; i < items.size(); ++i) {
            QVERIFY2(parent->rect().contains(items[i]->geometry()), qPrintable(items[i]->objectName()));
            for (int j = i + 1; j < items.size(); ++j)
                QVERIFY2(!items[i]->geometry().intersects(items[j]->geometry()),
                         qPrintable(items[i]->objectName() + " / " + items[j]->objectName()));
        }
    }

    QVERIFY(saveShot(window, name));
}

} // namespace formcheck

#endif // FORMCHECK_H
