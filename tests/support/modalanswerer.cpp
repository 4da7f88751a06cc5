/*
 * Drives one modal box at a time for a test. answerNext arms a watch through armNextModal together
 * with a single-shot timer, and whichever comes first ends the arming: the watch passes the box to
 * answer(), which records its details and then clicks a button or closes it, or the timer runs
 * disarm, which deletes the watch. The recorded details are cleared on each arming, while m_count
 * keeps adding up across boxes.
 */
#include "modalanswerer.h"

#include "nextmodal.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::disarm);
}

ModalAnswerer::~ModalAnswerer()
{
    disarm();
}

void ModalAnswerer::answerNext(const QString &buttonText, int timeoutMs)
{
    // A watch still armed from an earlier call is dropped first, so this object never has more
    // than one pending.
    disarm();
    m_button = buttonText;
    m_answered = false;
    m_title.clear();
    m_text.clear();
    m_defaultButton.clear();
    m_buttons.clear();
    m_parentWindow = nullptr;
    m_watch = armNextModal([this](QWidget *modal) {
        // The watch has already fired and goes away by itself, so the pointer is cleared and the
        // timer can no longer give up on it.
        m_watch = nullptr;
        m_timer.stop();
        answer(modal);
    });
    // A timeout of zero or less still waits 1 ms instead of being passed through.
    m_timer.start(qMax(1, timeoutMs));
}

void ModalAnswerer::disarm()
{
    m_timer.stop();
    // Deleting through the QPointer does nothing once the watch is gone.
    delete m_watch.data();
}

void ModalAnswerer::answer(QWidget *modal)
{
    m_title = modal->windowTitle();
    m_parentWindow = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        m_text = box->text();
        if (box->defaultButton())
            m_defaultButton = box->defaultButton()->text();
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            m_buttons << b->text();
            // An empty button text never matches, so the box is closed. A text that matches no
            // button closes the box as well.
            if (!m_button.isEmpty() && b->text() == m_button)
                target = b;
        }
        m_answered = true;
        ++m_count;
        if (target)
            target->click();
        else
            box->close(); // as the window's close button does
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        m_answered = true;
        ++m_count;
        // Dialogs that are not message boxes are always rejected, whatever button text was given.
        dialog->reject();
    }
}
