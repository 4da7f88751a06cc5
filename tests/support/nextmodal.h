#ifndef NEXTMODAL_H
#define NEXTMODAL_H

#include <QApplication>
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

#endif // NEXTMODAL_H
