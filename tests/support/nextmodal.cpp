#include "nextmodal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Fallback look at the active modal window, for one shown before the watch
// could see it; the show event is what normally triggers the answer.
constexpr int pollMs = 20;

// The running test function and data row, or empty outside a test.
QByteArray currentTest()
{
    const char *function = QTest::currentTestFunction();
    const char *tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '/' + QByteArray(tag ? tag : "");
}

class NextModalWatch : public QObject
{
public:
    explicit NextModalWatch(std::function<void(QWidget *)> fn)
        : QObject(qApp), m_fn(std::move(fn)), m_test(currentTest()),
          m_before(QApplication::activeModalWidget())
    {
        qApp->installEventFilter(this);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != m_before)
                take(modal);
        });
        m_poll.start(pollMs);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isModal())
                take(w);
        }
        return false;
    }

private:
    // Answers from a queued call: exec() shows the window before it starts
    // its event loop, and closing it before that loop runs would leave exec()
    // waiting for ever.
    void take(QWidget *modal)
    {
        if (m_taken)
            return;
        m_taken = true;
        m_poll.stop();
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(modal)] {
            deleteLater();
            if (!target || !target->isVisible() || currentTest() != m_test)
                return;
            m_fn(target);
            if (target && target->isVisible() && QTest::currentTestFailed()) {
                if (auto *dialog = qobject_cast<QDialog *>(target.data()))
                    dialog->reject();
                else
                    target->close();
            }
        });
    }

    std::function<void(QWidget *)> m_fn;
    QByteArray m_test;
    QPointer<QWidget> m_before;
    QTimer m_poll;
    bool m_taken = false;
};

} // namespace

QObject *armNextModal(std::function<void(QWidget *)> fn)
{
    return new NextModalWatch(std::move(fn));
}

void onNextModal(std::function<void(QWidget *)> fn)
{
    armNextModal(std::move(fn));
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
            QTest::qFail("the next modal window is no file dialog", __FILE__, __LINE__);
            return;
        }
        if (path.isEmpty())
            dialog->reject();
        else
            acceptFileDialog(dialog, path, then);
    });
}

} // namespace graphtest
