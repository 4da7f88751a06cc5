/*
 * Edits a 5 x 5 integer kernel and its divisor. The constructor fills the form's 25 line edits,
 * found by object name, from the last accepted filter. OK reads them back and keeps the result as
 * the new last filter. It then emits accepted and closes.
 */
#include "graph2dfilterdialog.h"
#include "ui_graph2dfilterdialog.h"

#include <QLineEdit>

namespace {
// Kept for the life of the process only; every run starts with the identity.
Graph2DFilter &lastAccepted()
{
    static Graph2DFilter filter;
    return filter;
}

// Not a whole number, or out of the 32-bit range: 0.
std::int32_t toValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

Graph2DFilterDialog::Graph2DFilterDialog(QWidget *parent) : QDialog(parent), ui(new Ui::Graph2DFilterDialog)
{
    ui->setupUi(this);
    const Graph2DFilter &filter = lastAccepted();
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 5; ++c)
            matrixEdit(r, c)->setText(QString::number(filter.matrix[(r - 1) * 5 + c - 1]));
    }
    ui->divisorLineEdit->setText(QString::number(filter.divisor));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &Graph2DFilterDialog::onAccepted);
}

Graph2DFilterDialog::~Graph2DFilterDialog()
{
    delete ui;
}

QLineEdit *Graph2DFilterDialog::matrixEdit(int row, int column) const
{
    // Relies on the form naming each edit matrix<row><column>LineEdit; row 2, column 3 is
    // "matrix23LineEdit".
    return findChild<QLineEdit *>(QStringLiteral("matrix%1%2LineEdit").arg(row).arg(column));
}

void Graph2DFilterDialog::onAccepted()
{
    Graph2DFilter filter;
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 5; ++c)
            filter.matrix[(r - 1) * 5 + c - 1] = toValue(matrixEdit(r, c)->text());
    }
    filter.divisor = toValue(ui->divisorLineEdit->text());
    // Stored before the signal goes out, so a dialog opened while accepted is handled already
    // starts from this filter.
    lastAccepted() = filter;
    emit accepted(filter);
    accept();
}
