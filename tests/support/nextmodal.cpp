#include "nextmodal.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Marks a window one watch has taken, so that with several watches armed each
// answers a window of its own instead of all taking the first one shown.
constexpr char takenProperty[] = "_vz_nextModalTaken";

// The running test function and data row, or empty outside a test.
QByteArray currentTest()
{
    const char *function = QTest::currentTestFunction();
    const char *tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '/' + QByteArray(tag ? tag : "");
}

class NextModalWatch;

// Watches still waiting for a window, oldest first: the first window shown
// goes to the watch armed first, as a test arms them in the order it expects
// the windows.
QList<NextModalWatch *> &waiting()
{
    static QList<NextModalWatch *> list;
    return list;
}

void closeWindow(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

// Sees every modal window being shown and hands it to the oldest watch
// waiting in the running test. Only a window being shown is taken, never one
// that merely comes up again as the active modal window when a box over it
// closes: the window the program shows next may come any time later, after
// events have run. Once the test has failed, a window no watch takes is
// closed, so that a test whose answer went to the wrong window fails instead
// of hanging on the next one.
class ModalShowFilter : public QObject
{
public:
    static void install()
    {
        static QPointer<ModalShowFilter> filter;
        if (!filter) {
            filter = new ModalShowFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

class NextModalWatch : public QObject
{
public:
    explicit NextModalWatch(std::function<void(QWidget *)> fn)
        : QObject(qApp), m_fn(std::move(fn)), m_test(currentTest())
    {
        ModalShowFilter::install();
        waiting().append(this);
    }

    ~NextModalWatch() override { waiting().removeOne(this); }

    // Hands a window nobody has taken yet to the oldest watch waiting in this
    // test; false when no watch took it.
    static bool offer(QWidget *modal)
    {
        if (modal->property(takenProperty).toBool())
            return true;
        const QByteArray test = currentTest();
        for (NextModalWatch *watch : waiting()) {
            if (watch->m_test == test) {
                watch->take(modal);
                return true;
            }
        }
        return false;
    }

private:
    // Answers from a queued call: exec() shows the window before it starts
    // its event loop, and closing it before that loop runs would leave exec()
    // waiting for ever.
    void take(QWidget *modal)
    {
        modal->setProperty(takenProperty, true);
        waiting().removeOne(this);
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(modal)] {
            deleteLater();
            if (target && target->isVisible() && currentTest() == m_test) {
                m_fn(target);
                if (target && target->isVisible() && QTest::currentTestFailed())
                    closeWindow(target);
            }
            // A window run again later is free for the next watch.
            if (target)
                target->setProperty(takenProperty, QVariant());
        });
    }

    std::function<void(QWidget *)> m_fn;
    QByteArray m_test;
};

bool ModalShowFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w->isModal() && !NextModalWatch::offer(w) && QTest::currentTestFunction()
            && QTest::currentTestFailed()) {
            // Closed once the window's own event loop runs, as an answer is.
            QTimer::singleShot(0, w, [w, test = currentTest()] {
                if (w->isVisible() && currentTest() == test)
                    closeWindow(w);
            });
        }
    }
    return false;
}

} // namespace

QObject *armNextModal(std::function<void(QWidget *)> fn)
{
    return new NextModalWatch(std::move(fn));
}

void onNextModal(std::function<void(QWidget *)> fn)
{
    armNextModal(std::move(fn));
}

UnansweredModalGuard::UnansweredModalGuard(int limitMs, QObject *parent) : QObject(parent), m_limitMs(limitMs)
{
    connect(&m_poll, &QTimer::timeout, this, &UnansweredModalGuard::look);
    m_poll.start(100);
}

void UnansweredModalGuard::look()
{
    QWidget *modal = QApplication::activeModalWidget();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (modal != m_seen) {
        m_seen = modal;
        m_seenAt = now;
        return;
    }
    if (!modal || now - m_seenAt < m_limitMs)
        return;
    const auto *box = qobject_cast<QMessageBox *>(modal);
    const QString text = box ? box->text() : modal->windowTitle();
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(QStringLiteral("modal window left unanswered: \"%1\"").arg(text)), __FILE__,
                     __LINE__);
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
    m_seen = nullptr;
}

ShowWatch::ShowWatch(std::function<void(QWidget *)> fn) : m_fn(std::move(fn))
{
    qApp->installEventFilter(this);
}

ShowWatch::~ShowWatch()
{
    qApp->removeEventFilter(this);
}

bool ShowWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && window->isWindow())
            m_fn(window);
    }
    return false;
}

namespace graphtest {

bool acceptFileDialog(QFileDialog *dialog, const QString &path, const std::function<void()> &then)
{
    // selectFile() leaves the name box alone while it has focus, and the
    // dialog then returns its folder; the box is written directly instead,
    // with no row selected in the list to compete with it.
    auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    const QString wanted = QFileInfo(path).absoluteFilePath();
    if (nameBox && list) {
        if (list->selectionModel())
            list->selectionModel()->clear();
        nameBox->setText(wanted);
    } else {
        dialog->selectFile(wanted);
    }
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.size() != 1 || QFileInfo(chosen.first()).absoluteFilePath() != wanted) {
        dialog->reject();
        QTest::qFail(qPrintable(QStringLiteral("file dialog returns \"%1\" instead of \"%2\"")
                                    .arg(chosen.join(QStringLiteral("\", \"")), wanted)),
                     __FILE__, __LINE__);
        return false;
    }
    if (then)
        then();
    static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    return true;
}

void answerSaveDialog(const QString &path, std::function<void()> then)
{
    onNextModal([path, then](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            const auto *box = qobject_cast<QMessageBox *>(w);
            const QString what
                = QStringLiteral("the next modal window is no file dialog but \"%1\"%2")
                      .arg(w->windowTitle(), box ? QStringLiteral(": ") + box->text() : QString());
            QTest::qFail(qPrintable(what), __FILE__, __LINE__);
            return;
        }
        if (path.isEmpty())
            dialog->reject();
        else
            acceptFileDialog(dialog, path, then);
    });
}

} // namespace graphtest
