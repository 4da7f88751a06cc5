#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include "morwenlogoview.h"

#include <QApplication>
#include <QFile>

// The images live in this layer's static library: without a reference the
// linker would leave them out of the program.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    initAboutResources();
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    ui->label_3->setText(QStringLiteral("Made by <a href=\"%1\">Morwen</a>.")
                             .arg(MorwenLogoView::makerUrl().toString(QUrl::FullyEncoded).toHtmlEscaped()));

    QFile version(QStringLiteral(":/version/version.txt"));
    if (version.open(QIODevice::ReadOnly))
        ui->label_version->setText(QStringLiteral("<h2>%1</h2>").arg(QString::fromUtf8(version.readAll())));
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::on_pushButton_aboutQt_clicked()
{
    QApplication::aboutQt();
}
