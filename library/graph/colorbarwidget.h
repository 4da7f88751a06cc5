#ifndef COLORBARWIDGET_H
#define COLORBARWIDGET_H

#include "doublebufferedwidget.h"
#include "vossigglobal.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRect>

class QLineEdit;
class QMouseEvent;

// Vertical colour scale beside a 2-D map: the gradient, tick marks and value
// labels from the maximum at the top to the minimum at the bottom. While the
// owner's Z range is manual, clicking an end label edits that bound in place.
class VOSSIG_EXPORT ColorBarWidget : public DoubleBufferedWidget
{
    Q_OBJECT
public:
    explicit ColorBarWidget(QWidget *parent = nullptr);
    ~ColorBarWidget() override;

    void setTicks(int n);
    void setLogScale(bool logScale);
    void setAutoScale(bool autoScale);
    bool isAutoScale() const;
    void setMin(double min);
    void setMax(double max);
    // Sets the colour of the stop at pos, or appends a stop. The owner
    // refreshes once it has set every stop.
    void updatePos(double pos, QColor color);

    QPixmap getPixmap();
    bool isEditing();
    void deleteEditLine();

signals:
    void onMinChanged(double min);
    void onMaxChanged(double max);
    void sizeChanging(int width);
    void beginEditingText();
    void EditLineDeleted();

private slots:
    void onMaxEntered();
    void onMinEntered();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paint(QPainter &painter, QRect *rect) override;

    QList<double> m_positions;
    QList<QColor> m_colors;
    int m_ticks;
    bool m_logScale;
    bool m_autoScale;
    double m_min;
    double m_max;
    QRect m_minRect;
    QRect m_maxRect;
    QLineEdit *m_editLine;

private:
    void openEditor(const QRect &hitArea, double value, bool isMax);
    double takeEditorValue() const;
};

#endif // COLORBARWIDGET_H
