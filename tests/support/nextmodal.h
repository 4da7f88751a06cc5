#ifndef NEXTMODAL_H
#define NEXTMODAL_H

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs fn on the next modal window shown once that window's own event loop
// runs, so a test can fill in a dialog or box that the code under test runs
// with exec(). A modal window already up (one that becomes the active one
// again when a box over it closes) is never taken. The answer is tied to the
// arming test function: it never fires into a later one. When fn leaves the
// window open after a failed check, the window is closed, and so is every
// later modal window of the failed test that no watch takes, so a failing
// test fails instead of hanging. Each window goes to one watch only: with
// several armed, the one armed first takes the first window shown.
void onNextModal(std::function<void(QWidget *)> fn);

// As onNextModal; deleting the returned object disarms it.
QObject *armNextModal(std::function<void(QWidget *)> fn);

// While it lives, a modal window that stays up unanswered for limitMs is
// closed and fails the running test with its text: a box nobody expected
// fails the test instead of hanging it.
class UnansweredModalGuard : public QObject
{
public:
    explicit UnansweredModalGuard(int limitMs = 15000, QObject *parent = nullptr);

private:
    void look();

    int m_limitMs;
    QTimer m_poll;
    QPointer<QWidget> m_seen;
    qint64 m_seenAt = 0;
};

// While it lives, calls fn for every top-level window as it is shown, before
// a modal one's own event loop runs: what the code under test had done when
// it opened the window, before anything queued meanwhile is delivered.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void(QWidget *)> fn);
    ~ShowWatch() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QWidget *)> m_fn;
};

namespace graphtest {

// Puts path into the file dialog's name box (also when the box has focus),
// checks that the dialog now returns exactly that path and accepts it without
// the dialog's own checks (so a path that cannot be written gets through).
// On a mismatch the dialog is rejected and the test fails. then() runs right
// before the dialog closes.
bool acceptFileDialog(QFileDialog *dialog, const QString &path, const std::function<void()> &then = {});

// Answers the next file dialog with the path (rejects it when the path is
// empty), as acceptFileDialog does.
void answerSaveDialog(const QString &path, std::function<void()> then = {});

} // namespace graphtest

#endif // NEXTMODAL_H
