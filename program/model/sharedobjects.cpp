/*
 * Holds the application-wide object pointers as static members, each null until it is assigned.
 * Also provides small GUI helpers: showing a status message, bringing a window to the front,
 * locating a settings file, and asking a yes/no question.
 */
#include "sharedobjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QWidget>

QStatusBar *SharedObjects::statusBar = nullptr;
GraphStatus *SharedObjects::graphStatus = nullptr;
ExecutionStatus *SharedObjects::executionStatus = nullptr;
Analyzer *SharedObjects::analyzer = nullptr;
DeviceClient *SharedObjects::deviceClient = nullptr;
Params *SharedObjects::params = nullptr;

void SharedObjects::setStatusBarText(QString text)
{
    // While no status bar is set, messages are dropped; otherwise each one stays for 10000 ms.
    if (statusBar)
        statusBar->showMessage(text, 10000);
}

void showWindow(QWidget *widget, bool adjust)
{
    // The size is adjusted only when the window was hidden, so a visible window the user has
    // resized keeps its size.
    const bool wasHidden = widget->isHidden();
    widget->show();
    widget->activateWindow();
    widget->raise();
    if (adjust && wasHidden)
        widget->adjustSize();
}

QString settingsFilePath(const QString &fileName)
{
    // Falls back to the executable's folder when no config location is known. mkpath ensures the
    // returned file can be created.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

bool askQuestion(const QString &text, const QString &yesText, const QString &noText, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("question"));
    box.setIcon(QMessageBox::Question);
    box.setText(text);
    QPushButton *yes = box.addButton(yesText, QMessageBox::YesRole);
    box.addButton(noText, QMessageBox::NoRole);
    box.exec();
    // Closing the box without choosing, for example with Escape, leaves no yes click, so the
    // result is false.
    return box.clickedButton() == yes;
}
