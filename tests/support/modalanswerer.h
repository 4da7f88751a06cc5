#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Answers the next modal box (QMessageBox or any modal dialog) once it is up,
// so code that runs a box with exec() can be driven from a test. It records
// the box's title and text.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    // Arms the answerer: the next modal box is answered by clicking the
    // button with this text, or closed as by the window's close button when the
    // text is empty (other dialogs are rejected). Gives up when no box came
    // within timeoutMs, when the answerer goes or when the test function ends.
    void answerNext(const QString &buttonText = QString(), int timeoutMs = 60000);

    bool answered() const { return m_answered; }
    int count() const { return m_count; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    // The text of the box's default button; empty when it has none.
    QString defaultButton() const { return m_defaultButton; }
    // The texts of the box's buttons, in the order the box lists them.
    QStringList buttons() const { return m_buttons; }
    // The window the box opened over; null for a box without a parent.
    QWidget *parentWindow() const { return m_parentWindow; }

private:
    void answer(QWidget *modal);
    void disarm();

    QTimer m_timer;
    QPointer<QObject> m_watch;
    QString m_button;
    QString m_title;
    QString m_text;
    QString m_defaultButton;
    QStringList m_buttons;
    QPointer<QWidget> m_parentWindow;
    bool m_answered = false;
    int m_count = 0;
};

#endif // MODALANSWERER_H
