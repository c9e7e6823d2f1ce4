// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexeditbaseview.h"

#include "platform/styles.h"

#include <QPainter>
#include <QResizeEvent>

// Hosts one hex control as a child that fills the widget: the constructor creates it and records
// the outcome, and each later resize passes the new size on, so the view itself paints nothing.
CHexEditBaseView::CHexEditBaseView(QWidget* parent)
    : QWidget(parent)
{
    // The child covers the whole view: nothing is erased beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bCreated = OnCreate() == 0;
}

CHexEditBaseView::~CHexEditBaseView() = default;

int CHexEditBaseView::OnCreate()
{
    const bool created = m_ctrlHexEdit.CreateHexEdit(QString(), WS_CHILD | WS_VISIBLE | ES_MULTILINE,
                                                     QRect(0, 0, width(), height()), this, HEXEDIT_ID);
    return created ? 0 : -1;
}

void CHexEditBaseView::OnSize(int cx, int cy)
{
    // A resize after a failed creation leaves the control alone; the flag is set once, in the
    // constructor.
    if (m_bCreated)
        m_ctrlHexEdit.setGeometry(0, 0, cx, cy);
}

void CHexEditBaseView::OnDraw(QPainter* /*pDC*/)
{
}

void CHexEditBaseView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CHexEditBaseView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    OnDraw(&painter);
}
