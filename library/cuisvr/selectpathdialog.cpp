/*
 * Lets the user choose a directory, or after setExt a file, on the command server's file system,
 * using the combo's current text as the current directory. setDir rebuilds the combo with signals
 * blocked and requests one listing. Replies come back through result(): a pwd reply goes to
 * setDir, a failed listing asks for pwd, and a good listing fills the list. onAccepted checks the
 * typed name against the shown entries, enforces must-exist and asks before overwriting, then
 * emits accepted(path).
 */
#include "selectpathdialog.h"
#include "ui_selectpathdialog.h"

#include "cuisvrgui.h"
#include "cuisvrsession.h"
#include "cuisvrtrace.h"
#include "remotepath_p.h"
#include "utils.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {
// Command names that let result() tell this dialog's pwd and listing replies apart.
const QString pwdTag = QStringLiteral("pathSelectPwd");
const QString lsTag = QStringLiteral("pathSelectLs");
} // namespace

SelectPathDialog::SelectPathDialog(const QString &dir, CuiSvrSession *session, QWidget *parent)
    : QDialog(parent), ui(new Ui::SelectPathDialog), m_session(nullptr), m_mustExist(false),
      m_askOverwrite(false)
{
    // Needed so PCuiSvrCmd can travel through the session's queued result signal.
    qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
    ui->setupUi(this);
    ui->fileNameLineEdit->hide();
    connect(ui->dirComboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { onDirComboIndexChanged(ui->dirComboBox->itemText(index)); });
    connect(ui->curDirListWidget, &QListWidget::itemDoubleClicked, this,
            &SelectPathDialog::onCurDirListItemDoubleClicked);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SelectPathDialog::onAccepted);

    // A separate session with no Qt parent; the destructor or closeEvent deletes it.
    m_session = new CuiSvrSession(session->m_host, session->m_port, session->GetPrompt(), nullptr);
    connect(m_session, &CuiSvrSession::result, this, &SelectPathDialog::result);
    m_session->start(QThread::InheritPriority);

    // The combo starts empty, so setDir always proceeds here for a non-empty dir.
    if (!dir.isEmpty())
        setDir(dir);
    else
        requestPwd();
}

SelectPathDialog::~SelectPathDialog()
{
    delete m_session;
    delete ui;
}

void SelectPathDialog::setBusy(bool busy)
{
    cuisvr::setBrowsing(ui, busy);
}

void SelectPathDialog::requestPwd()
{
    cuisvr::requestWorkingDir(ui, m_session, pwdTag);
}

void SelectPathDialog::requestLs()
{
    cuisvr::requestListingShown(ui, m_session, getDir(), lsTag);
}

void SelectPathDialog::setDir(const QString &dir)
{
    // When the directory is already shown nothing is requested. This ends the fallback after a
    // failed listing: if pwd returns the same directory, it is not listed again.
    if (ui->dirComboBox->currentText() == dir)
        return;
    // Blocking signals keeps clear, addItems and setCurrentIndex from each starting a listing; the
    // previous blocking state is restored, then exactly one listing is requested.
    const bool blocked = ui->dirComboBox->blockSignals(true);
    ui->dirComboBox->clear();
    ui->dirComboBox->addItems(cuisvr::pathEntries(dir));
    ui->dirComboBox->setCurrentIndex(ui->dirComboBox->count() - 1);
    ui->dirComboBox->blockSignals(blocked);
    requestLs();
}

void SelectPathDialog::setExt(const QList<QString> &exts, bool mustExist, bool askOverwrite)
{
    m_exts = exts;
    // A "*" anywhere replaces the whole list; otherwise dots are added: {"txt", ".csv"} becomes
    // {".txt", ".csv"}.
    if (m_exts.contains(QStringLiteral("*"))) {
        m_exts = { QStringLiteral("*") };
    } else {
        for (QString &ext : m_exts) {
            if (!ext.startsWith(QLatin1Char('.')))
                ext.prepend(QLatin1Char('.'));
        }
    }
    m_mustExist = mustExist;
    m_askOverwrite = askOverwrite;
    // Ok stays off until a name is typed or a matching entry becomes current.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    ui->fileNameLineEdit->show();
    connect(ui->fileNameLineEdit, &QLineEdit::textChanged, this, &SelectPathDialog::onFileNameChanged,
            Qt::UniqueConnection);
    connect(ui->curDirListWidget, &QListWidget::currentTextChanged, this,
            &SelectPathDialog::onCurDirListChanged, Qt::UniqueConnection);
}

bool SelectPathDialog::matchExt(const QString &name) const
{
    // Entries ending in '/' are directories and never match; any other entry matches "*", and
    // otherwise the suffix is compared case-insensitively, so ".TXT" matches "a.txt".
    if (name.endsWith(QLatin1Char('/')))
        return false;
    if (m_exts.contains(QStringLiteral("*")))
        return true;
    const QString lower = name.toLower();
    for (const QString &ext : m_exts) {
        if (lower.endsWith(ext.toLower()))
            return true;
    }
    return false;
}

QString SelectPathDialog::getDir() const
{
    return ui->dirComboBox->currentText();
}

// Returns the texts as shown in the list widget; onAccepted checks existence against these.
QList<QString> SelectPathDialog::getNames() const
{
    QList<QString> names;
    for (int i = 0; i < ui->curDirListWidget->count(); ++i)
        names.append(ui->curDirListWidget->item(i)->text());
    return names;
}

void SelectPathDialog::trimDir(QString &dir)
{
    cuisvr::trimTrailingSlashes(dir);
}

void SelectPathDialog::onDirComboIndexChanged(const QString &dir)
{
    // The combo's current text already holds the chosen entry, and requestLs reads it through
    // getDir.
    Q_UNUSED(dir)
    requestLs();
}

void SelectPathDialog::onCurDirListItemDoubleClicked(QListWidgetItem *item)
{
    const QString text = item->text();
    // A matching file is accepted from the name field that becoming current filled in; a directory
    // is opened; any other entry is ignored.
    if (matchExt(text))
        onAccepted();
    else if (text.endsWith(QLatin1Char('/')))
        setDir(cuisvr::joinPath(getDir(), text));
}

void SelectPathDialog::onCurDirListChanged(const QString &currentText)
{
    if (m_exts.isEmpty())
        return;
    // A non-matching current entry, such as a directory, turns Ok off even if the name field still
    // holds text, until the field is edited again.
    const bool matched = matchExt(currentText);
    if (matched)
        ui->fileNameLineEdit->setText(currentText);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(matched);
}

void SelectPathDialog::onFileNameChanged(const QString &fileName)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!fileName.isEmpty());
}

void SelectPathDialog::onAccepted()
{
    // Without extensions the dialog chooses directories and returns the one shown.
    if (m_exts.isEmpty()) {
        emit accepted(getDir());
        accept();
        return;
    }
    QString name = ui->fileNameLineEdit->text();
    // Only plain names inside the current directory are accepted; a name with '/' leaves the
    // dialog open without a message.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    // With {".dat"}, typed "run" becomes "run.dat"; with "*" every name without '/' matches, so
    // nothing is ever appended.
    if (!matchExt(name))
        name += m_exts.first();
    // Existence means the name appears among the entries now shown.
    const bool listed = getNames().contains(name);
    if (m_mustExist && !listed) {
        cuisvr::plainBox(QMessageBox::Information, this, tr("File not found: %1").arg(name));
        return;
    }
    if (m_askOverwrite && listed
        && cuisvr::plainBox(QMessageBox::Question, this,
                            tr("'%1' already exists. Do you want to overwrite it?").arg(name),
                            QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
        return;
    emit accepted(cuisvr::joinPath(getDir(), name));
    accept();
}

void SelectPathDialog::result(PCuiSvrCmd cmd, QByteArray result)
{
    QStringList payload;
    bool good = false;
    if (!cuisvr::takeBrowserReply(cmd.data(), result, pwdTag, lsTag, payload, good))
        return;
    setBusy(false);
    // setDir returns early when the working directory is the one already shown, so a failing
    // directory is not retried.
    if (cmd->m_name == pwdTag) {
        if (good && !payload.isEmpty())
            setDir(payload.first());
        return;
    }
    // A failed listing asks for the working directory, whose reply goes to setDir.
    if (!good) {
        requestPwd();
        return;
    }
    cuisvr::showEntries(ui->curDirListWidget, localeAwareSort(payload),
                        [this](const QString &line) { return matchExt(line); });
}

void SelectPathDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(QCoreApplication::translate("SelectPathDialog", "Dialog"));
}

// accept() does not send a close event, so on that path the session lasts until the destructor;
// here it is deleted and nulled so the destructor skips it.
void SelectPathDialog::closeEvent(QCloseEvent *event)
{
    hide();
    delete m_session;
    m_session = nullptr;
    QDialog::closeEvent(event);
}
