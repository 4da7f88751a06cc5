#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
constexpr int pollMs = 10;
}

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

void ModalAnswerer::answerNext(const QString &buttonText, int timeoutMs)
{
    m_button = buttonText;
    m_answered = false;
    m_title.clear();
    m_text.clear();
    m_polls = 0;
    m_maxPolls = qMax(1, timeoutMs / pollMs);
    m_timer.start();
}

void ModalAnswerer::poll()
{
    if (++m_polls > m_maxPolls) {
        m_timer.stop();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    m_title = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        m_text = box->text();
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            if (!m_button.isEmpty() && b->text() == m_button)
                target = b;
        }
        m_timer.stop();
        m_answered = true;
        ++m_count;
        if (target)
            target->click();
        else
            box->close(); // as the window's close button does
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        m_timer.stop();
        m_answered = true;
        ++m_count;
        dialog->reject();
    }
}
