// The Series tab of Hist1DDialog: per-channel visibility, label, colour and
// pen style, and the pen settings shared by all series, with the
// process-wide defaults that new windows start from.
#include "hist1ddialog.h"

#include "ui_hist1ddialog.h"

#include <QButtonGroup>

#include <algorithm>

namespace {

// Must match the eight rows that seriesRows returns and the eight graph series.
constexpr int seriesCount = 8;
// Each style box holds five items, item k standing for Qt::PenStyle k + 1, from SolidLine to
// DashDotDotLine.
constexpr int styleCount = 5;

} // namespace

QList<bool> Hist1DDialog::defaultSeriesVisible(seriesCount, true);
QList<QString> Hist1DDialog::defaultSeriesLabel
    = { QStringLiteral("Ch. 0"), QStringLiteral("Ch. 1"), QStringLiteral("Ch. 2"), QStringLiteral("Ch. 3"),
        QStringLiteral("Ch. 4"), QStringLiteral("Ch. 5"), QStringLiteral("Ch. 6"), QStringLiteral("Ch. 7") };
// These eight colours are also the first eight palette entries, so initSeriesWidgets finds each of
// them in the colour boxes.
QList<QColor> Hist1DDialog::defaultSeriesColor
    = { QColor(Qt::red),     QColor(Qt::green),  QColor(Qt::blue),      QColor(Qt::cyan),
        QColor(Qt::magenta), QColor(Qt::yellow), QColor(Qt::lightGray), QColor(Qt::gray) };
// Stored as the pen style number, 1 for SolidLine, to match the one-item offset of the style
// boxes.
QList<int> Hist1DDialog::defaultSeriesStyle(seriesCount, static_cast<int>(Qt::SolidLine));
double Hist1DDialog::defaultLineWidth = 1.0;
int Hist1DDialog::defaultLineOpacity = 100;
bool Hist1DDialog::defaultAntiAliasing = true;

namespace {

// One channel's row of controls on the Series tab.
struct SeriesRow
{
    // Holds the show and hide buttons, so toggling either one reaches updateSeriesVisible through
    // idToggled.
    QButtonGroup *group;
    QRadioButton *show;
    QRadioButton *hide;
    QLineEdit *label;
    QComboBox *color;
    QComboBox *style;
};

// Built again from the generated form on each call; entry c is channel c.
QList<SeriesRow> seriesRows(Ui::Hist1DDialog *ui)
{
    return {
        { ui->buttonGroup_ch0, ui->radioButton_showCh0, ui->radioButton_hideCh0, ui->lineEdit_title_0,
          ui->comboBox_color_0, ui->comboBox_style_0 },
        { ui->buttonGroup_ch1, ui->radioButton_showCh1, ui->radioButton_hideCh1, ui->lineEdit_title_1,
          ui->comboBox_color_1, ui->comboBox_style_1 },
        { ui->buttonGroup_ch2, ui->radioButton_showCh2, ui->radioButton_hideCh2, ui->lineEdit_title_2,
          ui->comboBox_color_2, ui->comboBox_style_2 },
        { ui->buttonGroup_ch3, ui->radioButton_showCh3, ui->radioButton_hideCh3, ui->lineEdit_title_3,
          ui->comboBox_color_3, ui->comboBox_style_3 },
        { ui->buttonGroup_ch4, ui->radioButton_showCh4, ui->radioButton_hideCh4, ui->lineEdit_title_4,
          ui->comboBox_color_4, ui->comboBox_style_4 },
        { ui->buttonGroup_ch5, ui->radioButton_showCh5, ui->radioButton_hideCh5, ui->lineEdit_title_5,
          ui->comboBox_color_5, ui->comboBox_style_5 },
        { ui->buttonGroup_ch6, ui->radioButton_showCh6, ui->radioButton_hideCh6, ui->lineEdit_title_6,
          ui->comboBox_color_6, ui->comboBox_style_6 },
        { ui->buttonGroup_ch7, ui->radioButton_showCh7, ui->radioButton_hideCh7, ui->lineEdit_title_7,
          ui->comboBox_color_7, ui->comboBox_style_7 },
    };
}

} // namespace

void Hist1DDialog::fillPalette()
{
    // The order must match the items of the colour boxes, since a box's index selects the colour
    // from this list.
    m_palette = { QColor(Qt::red),          QColor(Qt::green),        QColor(Qt::blue),
                  QColor(Qt::cyan),         QColor(Qt::magenta),      QColor(Qt::yellow),
                  QColor(Qt::lightGray),    QColor(Qt::gray),         QColor(0xff, 0x99, 0x99),
                  QColor(0xff, 0x99, 0x00), QColor(0x99, 0x00, 0x66), QColor(0x66, 0x33, 0x00),
                  QColor(Qt::darkRed),      QColor(Qt::darkGreen),    QColor(Qt::darkBlue),
                  QColor(Qt::darkCyan),     QColor(Qt::darkMagenta),  QColor(Qt::darkYellow),
                  QColor(Qt::darkGray) };
}

void Hist1DDialog::initSeriesWidgets()
{
    const QList<SeriesRow> rows = seriesRows(ui);
    for (int c = 0; c < rows.size(); ++c) {
        const SeriesRow &row = rows[c];
        // Loading must not write back into the defaults half-way, so the
        // controls are silent until every one of them holds its value.
        for (QObject *control : { static_cast<QObject *>(row.group), static_cast<QObject *>(row.label),
                                  static_cast<QObject *>(row.color), static_cast<QObject *>(row.style) })
            disconnect(control, nullptr, this, nullptr);

        // value() falls back when a default list is shorter than the channel index: the channel is
        // shown, with an empty label.
        const bool visible = defaultSeriesVisible.value(c, true);
        row.show->setChecked(visible);
        row.hide->setChecked(!visible);
        row.label->setText(defaultSeriesLabel.value(c));
        const qsizetype colorIndex = m_palette.indexOf(defaultSeriesColor.value(c));
        // A colour that is not in the palette leaves the box at its current item.
        if (colorIndex >= 0)
            row.color->setCurrentIndex(static_cast<int>(colorIndex));
        // Style 1 (SolidLine) gives item 0; a stored 0 (NoPen) gives -1 and is clamped to item 0,
        // and any style above 5 is clamped to item 4.
        row.style->setCurrentIndex(std::clamp(defaultSeriesStyle.value(c, 1) - 1, 0, styleCount - 1));

        connect(row.group, &QButtonGroup::idToggled, this, &Hist1DDialog::updateSeriesVisible);
        connect(row.label, &QLineEdit::textChanged, this, &Hist1DDialog::updateSeriesLabel);
        connect(row.color, &QComboBox::currentIndexChanged, this, &Hist1DDialog::updateSeriesColor);
        connect(row.style, &QComboBox::currentIndexChanged, this, &Hist1DDialog::updateSeriesStyle);
    }

    // The pen controls shared by all series are loaded the same way and stay silent while they are
    // set.
    disconnect(ui->doubleSpinBox_lineWidth, nullptr, this, nullptr);
    disconnect(ui->spinBox_lineOpacity, nullptr, this, nullptr);
    disconnect(ui->checkBox_antialiasing, nullptr, this, nullptr);
    ui->doubleSpinBox_lineWidth->setValue(defaultLineWidth);
    ui->spinBox_lineOpacity->setValue(defaultLineOpacity);
    ui->checkBox_antialiasing->setChecked(defaultAntiAliasing);
    connect(ui->doubleSpinBox_lineWidth, &QDoubleSpinBox::valueChanged, this,
            &Hist1DDialog::updateSeriesOption);
    connect(ui->spinBox_lineOpacity, &QSpinBox::valueChanged, this, &Hist1DDialog::updateSeriesOption);
    connect(ui->checkBox_antialiasing, &QCheckBox::toggled, this, &Hist1DDialog::updateSeriesOption);
}

// Each slot takes the whole tab's state of its kind, whichever control
// changed, so the defaults always hold one window's complete choice.

void Hist1DDialog::updateSeriesVisible()
{
    const QList<SeriesRow> rows = seriesRows(ui);
    // resize keeps the indexing below valid whatever size the shared list was left at.
    defaultSeriesVisible.resize(seriesCount);
    for (int c = 0; c < rows.size(); ++c) {
        const bool visible = rows[c].show->isChecked();
        defaultSeriesVisible[c] = visible;
        ui->widget_graph->setEnable(c, visible);
    }
    ui->widget_graph->update();
}

void Hist1DDialog::updateSeriesLabel()
{
    const QList<SeriesRow> rows = seriesRows(ui);
    defaultSeriesLabel.resize(seriesCount);
    for (int c = 0; c < rows.size(); ++c) {
        const QString text = rows[c].label->text();
        defaultSeriesLabel[c] = text;
        ui->widget_graph->setSeriesLabel(c, text);
    }
    ui->widget_graph->update();
}

void Hist1DDialog::updateSeriesColor()
{
    if (m_palette.isEmpty())
        return;
    const QList<SeriesRow> rows = seriesRows(ui);
    defaultSeriesColor.resize(seriesCount);
    for (int c = 0; c < rows.size(); ++c) {
        const int k = rows[c].color->currentIndex();
        // A box with no selection, or an index beyond the palette, leaves that channel's default
        // and graph colour as they were.
        if (k < 0 || k >= m_palette.size())
            continue;
        defaultSeriesColor[c] = m_palette[k];
        ui->widget_graph->setColor(c, m_palette[k]);
    }
    ui->widget_graph->update();
}

void Hist1DDialog::updateSeriesStyle()
{
    const QList<SeriesRow> rows = seriesRows(ui);
    defaultSeriesStyle.resize(seriesCount);
    for (int c = 0; c < rows.size(); ++c) {
        // Item k is pen style k + 1, so item 1 is DashLine; an empty box (index -1) gives 0, which
        // is Qt::NoPen.
        const int style = rows[c].style->currentIndex() + 1;
        defaultSeriesStyle[c] = style;
        ui->widget_graph->setLineStyle(c, static_cast<Qt::PenStyle>(style));
    }
    ui->widget_graph->update();
}

void Hist1DDialog::updateSeriesOption()
{
    // All three shared settings are read and written together, so the defaults never mix values
    // from different windows.
    defaultLineWidth = ui->doubleSpinBox_lineWidth->value();
    ui->widget_graph->setLineWidth(defaultLineWidth);
    defaultLineOpacity = ui->spinBox_lineOpacity->value();
    ui->widget_graph->setLineOpacity(defaultLineOpacity);
    defaultAntiAliasing = ui->checkBox_antialiasing->isChecked();
    ui->widget_graph->enableAntiAliasing(defaultAntiAliasing);
    ui->widget_graph->update();
}
