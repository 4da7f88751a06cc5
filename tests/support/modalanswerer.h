#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QObject>
#include <QString>
#include <QTimer>

// Answers the next modal box (QMessageBox or any modal dialog) from a timer,
// so code that runs a box with exec() can be driven from a test. It records
// the box's title and text.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject *parent = nullptr);

    // Arms the answerer: the next modal box is answered by clicking the
    // button with this text, or closed as by the window's close button when the
    // text is empty (other dialogs are rejected).
    // Gives up after timeoutMs.
    void answerNext(const QString &buttonText = QString(), int timeoutMs = 5000);

    bool answered() const { return m_answered; }
    int count() const { return m_count; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }

private:
    void poll();

    QTimer m_timer;
    QString m_button;
    QString m_title;
    QString m_text;
    bool m_answered = false;
    int m_count = 0;
    int m_polls = 0;
    int m_maxPolls = 0;
};

#endif // MODALANSWERER_H
