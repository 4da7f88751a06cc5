#ifndef NEXTMODAL_H
#define NEXTMODAL_H

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs fn on the next modal dialog once it is up (gives up after 5 s), so a
// test can fill in a file or colour dialog that the code under test runs with
// exec().
inline void onNextModal(std::function<void(QWidget *)> fn)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            fn(modal);
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

namespace graphtest {

// Answers the next save dialog with the path as it stands, without the
// dialog's own checks (so a path that cannot be written gets through), and
// runs then() right before.
inline void answerSaveDialog(const QString &path, std::function<void()> then = {})
{
    onNextModal([path, then](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // selectFile leaves the name field alone while it has the focus,
        // which the dialog may or may not have given it by now.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        if (then)
            then();
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

} // namespace graphtest

#endif // NEXTMODAL_H
