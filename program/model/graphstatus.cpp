/*
 * Holds the display-source text for the GUI thread and announces each set through updated.
 */
#include "graphstatus.h"

#include "sharedobjects.h"

GraphStatus::GraphStatus(QObject *parent) : QObject(parent), m_status(graphStatusTexts::noData) { }

void GraphStatus::setStatus(const QString &status)
{
    m_status = status;
    emit updated(status);
}
