/*
 * Lets the user pick a directory, a listed entry or, in save mode, a new file name on the command
 * server's file system, keeping the current directory in m_dir. The constructor builds a separate
 * session from the caller's connection details and either lists the given directory or first asks
 * for the working directory. Each reply comes back through result(): a failed listing falls back
 * to a pwd request, a pwd reply becomes m_dir and is listed, and a good listing goes to
 * showListing. setExt switches between choosing and saving, and onAccepted emits accepted(path)
 * and closes.
 */
#include "selectdirectorydialog.h"
#include "ui_selectdirectorydialog.h"

#include "cuisvrgui.h"
#include "cuisvrsession.h"
#include "cuisvrtrace.h"
#include "remotepath_p.h"
#include "utils.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {
// Sent as the command name, so result() can tell a pwd reply from a listing reply by comparing
// cmd->m_name.
const QString pwdTag = QStringLiteral("pwd");
const QString lsTag = QStringLiteral("ls");
} // namespace

SelectDirectoryDialog::SelectDirectoryDialog(const QString &dir, CuiSvrSession *session, QWidget *parent)
    : QDialog(parent), ui(new Ui::SelectDirectoryDialog), m_dir(dir), m_session(nullptr), m_comboReady(true),
      m_saveMode(false)
{
    // Registering the type lets the session's result signal carry a PCuiSvrCmd over a queued
    // connection.
    qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
    ui->setupUi(this);
    // The name field stays hidden until setExt turns on save mode.
    ui->fileNameLineEdit->hide();
    // Trailing slashes are removed so the pwd comparison in result() and later joins see one
    // spelling of the directory.
    trimDir(m_dir);

    // A new combo entry lists that directory, except while showListing refills the combo with
    // m_comboReady false.
    connect(ui->dirComboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { onDirComboIndexChanged(ui->dirComboBox->itemText(index)); });
    connect(ui->curDirListWidget, &QListWidget::itemDoubleClicked, this,
            &SelectDirectoryDialog::onCurDirListItemDoubleClicked);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SelectDirectoryDialog::onAccepted);

    // The new session has no Qt parent, so it is deleted explicitly in the destructor or in
    // closeEvent.
    m_session = new CuiSvrSession(session->m_host, session->m_port, session->GetPrompt(), nullptr);
    connect(m_session, &CuiSvrSession::result, this, &SelectDirectoryDialog::result);
    m_session->start(QThread::InheritPriority);

    // With no directory given, the server's working directory is asked for first and listed when
    // its reply arrives.
    if (!m_dir.isEmpty())
        requestLs();
    else
        requestPwd();
}

SelectDirectoryDialog::~SelectDirectoryDialog()
{
    // After closeEvent this pointer is null, and deleting null does nothing.
    delete m_session;
    delete ui;
}

void SelectDirectoryDialog::setBusy(bool busy)
{
    cuisvr::setBrowsing(ui, busy);
}

void SelectDirectoryDialog::requestPwd()
{
    cuisvr::requestWorkingDir(ui, m_session, pwdTag);
}

void SelectDirectoryDialog::requestLs()
{
    cuisvr::requestListingShown(ui, m_session, m_dir, lsTag);
}

// In save mode Ok follows whether a name is typed; otherwise it follows whether the selected entry
// matches an extension. Qt::UniqueConnection keeps repeated calls from connecting a slot twice.
void SelectDirectoryDialog::setExt(const QList<QString> &exts, bool saveMode, const QString &listSuffix)
{
    m_exts = exts;
    m_saveMode = saveMode;
    m_listSuffix = listSuffix;
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    if (m_saveMode) {
        ui->fileNameLineEdit->show();
        connect(ui->fileNameLineEdit, &QLineEdit::textChanged, this,
                &SelectDirectoryDialog::onFileNameChanged, Qt::UniqueConnection);
    } else {
        connect(ui->curDirListWidget, &QListWidget::itemSelectionChanged, this,
                &SelectDirectoryDialog::onCurDirListItemSelectioChanged, Qt::UniqueConnection);
    }
}

// Suffix match is case-sensitive: with {".txt"}, "a.txt" matches and "A.TXT" does not. "*" matches
// any entry not ending in '/', so {"*"} rejects "data/". An empty list matches nothing, so
// double-clicks then always descend.
bool SelectDirectoryDialog::matchExt(const QString &name) const
{
    for (const QString &ext : m_exts) {
        if (name.endsWith(ext))
            return true;
        if (ext == QLatin1String("*") && !name.endsWith(QLatin1Char('/')))
            return true;
    }
    return false;
}

void SelectDirectoryDialog::trimDir(QString &dir)
{
    cuisvr::trimTrailingSlashes(dir);
}

void SelectDirectoryDialog::onDirComboIndexChanged(const QString &dir)
{
    // Set false by showListing, so clearing and refilling the combo does not start another
    // listing.
    if (!m_comboReady)
        return;
    m_dir = dir;
    requestLs();
}

void SelectDirectoryDialog::onCurDirListItemDoubleClicked(QListWidgetItem *item)
{
    const QString text = item->text();
    // A matching entry is taken as the choice; anything else is joined onto m_dir and listed, and
    // if that listing fails result() falls back to pwd.
    if (matchExt(text)) {
        onAccepted();
        return;
    }
    m_dir = cuisvr::joinPath(m_dir, text);
    // The entry's trailing '/' from the listing is removed after the join.
    trimDir(m_dir);
    requestLs();
}

void SelectDirectoryDialog::onFileNameChanged(const QString &fileName)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!fileName.isEmpty());
}

void SelectDirectoryDialog::onCurDirListItemSelectioChanged()
{
    // Only the first selected item counts; a match is copied into the name field.
    const QList<QListWidgetItem *> selected = ui->curDirListWidget->selectedItems();
    bool matched = false;
    if (!selected.isEmpty()) {
        const QString text = selected.first()->text();
        matched = matchExt(text);
        if (matched)
            ui->fileNameLineEdit->setText(text);
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(matched);
}

void SelectDirectoryDialog::onAccepted()
{
    // Outside save mode, without extensions the current directory is returned, and with extensions
    // the selected entry is appended to m_dir; with nothing selected the dialog stays open.
    if (!m_saveMode) {
        if (m_exts.isEmpty()) {
            emit accepted(m_dir);
        } else {
            const QList<QListWidgetItem *> selected = ui->curDirListWidget->selectedItems();
            if (selected.isEmpty())
                return;
            emit accepted(m_dir + QLatin1Char('/') + selected.first()->text());
        }
        accept();
        return;
    }
    QString name = ui->fileNameLineEdit->text();
    if (name.isEmpty())
        return;
    // A missing extension is added from the first one: with {".cfg"}, typed "run" becomes
    // "run.cfg".
    if (!m_exts.isEmpty() && !name.endsWith(m_exts.first()))
        name += m_exts.first();
    // The name plus m_listSuffix is looked up in the raw entries of the last listing, so the
    // suffix has to match how the listing writes files; Cancel is the default answer.
    if (m_entries.contains(name + m_listSuffix)
        && cuisvr::plainBox(QMessageBox::Question, this,
                            tr("'%1' already exists. Do you want to overwrite it?").arg(name),
                            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
            != QMessageBox::Ok)
        return;
    emit accepted(m_dir + QLatin1Char('/') + name);
    accept();
}

void SelectDirectoryDialog::result(PCuiSvrCmd cmd, QByteArray result)
{
    QStringList payload;
    bool good = false;
    // Replies that takeBrowserReply rejects are dropped without touching the busy state.
    if (!cuisvr::takeBrowserReply(cmd.data(), result, pwdTag, lsTag, payload, good))
        return;
    setBusy(false);
    if (cmd->m_name == pwdTag) {
        if (!good || payload.isEmpty())
            return;
        // Unless the dialog was given no directory, pwd follows a failed
        // listing of m_dir. When that was the working directory itself,
        // listing it again would only fail again, for as long as the dialog
        // is open: show where the server is, with nothing in it, and ask no
        // more.
        if (payload.first() == m_dir) {
            showListing({});
            return;
        }
        // Otherwise the working directory becomes the current one and is listed.
        m_dir = payload.first();
        requestLs();
        return;
    }
    // A failed listing asks for the working directory, which the pwd branch above lists or shows
    // empty.
    if (!good) {
        requestPwd();
        return;
    }
    showListing(localeAwareSort(payload));
}

// Stores the lines for the overwrite check in onAccepted, then rebuilds the combo from m_dir with
// the last entry current. m_comboReady is off during the rebuild so the combo's index signals
// start no listing.
void SelectDirectoryDialog::showListing(const QList<QString> &lines)
{
    m_entries = lines;
    m_comboReady = false;
    ui->dirComboBox->clear();
    ui->dirComboBox->addItems(cuisvr::pathEntries(m_dir));
    ui->dirComboBox->setCurrentIndex(ui->dirComboBox->count() - 1);
    m_comboReady = true;
    cuisvr::showEntries(ui->curDirListWidget, lines, [this](const QString &line) { return matchExt(line); });
}

void SelectDirectoryDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Only the window title is retranslated here.
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(QCoreApplication::translate("SelectDirectoryDialog", "Dialog"));
}

// QDialog::accept() hides without a close event, so after an accepted choice the session lives
// until the destructor. Here it is deleted and nulled so the destructor does not delete it again.
void SelectDirectoryDialog::closeEvent(QCloseEvent *event)
{
    hide();
    delete m_session;
    m_session = nullptr;
    QDialog::closeEvent(event);
}
