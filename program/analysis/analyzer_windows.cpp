#include "analyzer.h"

#include "hist2ddialog.h"
#include "histogram2d.h"

#include <QMessageBox>
#include <QMutexLocker>

namespace {

struct Hist2DLabels
{
    const char *title;
    const char *xName;
    const char *xUnit;
    int xPrefix;
    const char *yName;
    const char *yUnit;
    int yPrefix;
};

// By Hist2DType.
const Hist2DLabels hist2DLabels[] = {
    { "Voltage against Charge", "Charge", "C", UnitCoe::Pico, "Voltage", "V", UnitCoe::Milli },
    { "Time against Voltage", "Voltage", "V", UnitCoe::Milli, "Time", "s", UnitCoe::Nano },
    { "Charge against Time", "Time", "s", UnitCoe::Nano, "Charge", "C", UnitCoe::Pico },
};

} // namespace

void Analyzer::countGraphDialog(QWidget *window)
{
    // Counted off on destruction rather than on finished(): a window that
    // goes with its parent never finishes, and would hold its place forever.
    connect(window, &QObject::destroyed, this, &Analyzer::onGraphDialogFinished);
    window->setAttribute(Qt::WA_DeleteOnClose);
}

void Analyzer::showGraphLimitWarning(QWidget *parent)
{
    QMessageBox::warning(parent, QStringLiteral("warning"), graphWindowMessages::tooManyGraphs);
}

void Analyzer::onGraphDialogFinished()
{
    if (graphDialogCount > 0)
        --graphDialogCount;
}

Hist2DDialog *Analyzer::createHist2DDialog(int kind, int ch, QWidget *parent)
{
    if (graphDialogCount >= maxGraphWindows)
        return nullptr;
    if (kind < Hist2DType::QV || kind > Hist2DType::TQ || ch < 0 || ch >= channelCount)
        return nullptr;
    auto *dialog = new Hist2DDialog(ch, parent);
    countGraphDialog(dialog);
    ++graphDialogCount;

    const Hist2DLabels &l = hist2DLabels[kind];
    dialog->setTitle(QString::fromLatin1(l.title));
    dialog->setXName(QString::fromLatin1(l.xName));
    dialog->setXUnit(QString::fromLatin1(l.xUnit));
    dialog->setXUnitPrefix(l.xPrefix);
    dialog->setYName(QString::fromLatin1(l.yName));
    dialog->setYUnit(QString::fromLatin1(l.yUnit));
    dialog->setYUnitPrefix(l.yPrefix);

    if (kind == Hist2DType::QV)
        connect(dialog, &Hist2DDialog::updatingRequired, this, &Analyzer::updateQVDialog);
    else if (kind == Hist2DType::VT)
        connect(dialog, &Hist2DDialog::updatingRequired, this, &Analyzer::updateVTDialog);
    else
        connect(dialog, &Hist2DDialog::updatingRequired, this, &Analyzer::updateTQDialog);

    fillHist2DDialog(dialog, kind, ch);
    dialog->resetRanges();
    showWindow(dialog, false);
    return dialog;
}

void Analyzer::fillHist2DDialog(Hist2DDialog *dialog, int kind, int ch)
{
    if (!dialog || ch < 0 || ch >= channelCount)
        return;
    {
        QMutexLocker lock(&histogramMutex);
        // Before the first prepare, or after a failed one, there is nothing
        // to show yet.
        if (histograms2D.size() != 3)
            return;
        dialog->setHistogram(*std::as_const(histograms2D)[kind][ch]);
    }
    dialog->updateWidgetData();
}

void Analyzer::updateQVDialog(Hist2DDialog *dialog, int ch)
{
    fillHist2DDialog(dialog, Hist2DType::QV, ch);
}

void Analyzer::updateVTDialog(Hist2DDialog *dialog, int ch)
{
    fillHist2DDialog(dialog, Hist2DType::VT, ch);
}

void Analyzer::updateTQDialog(Hist2DDialog *dialog, int ch)
{
    fillHist2DDialog(dialog, Hist2DType::TQ, ch);
}
