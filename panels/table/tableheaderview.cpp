// Placeholder until the header view lands.
#include "panels/table/tableheaderview.h"

VHeaderView::VHeaderView(Qt::Orientation orientation, VTableModel* model, QWidget* parent)
    : QHeaderView(orientation, parent), m_model(model) {}
VHeaderView::~VHeaderView() = default;
void VHeaderView::mousePressEvent(QMouseEvent* event) { QHeaderView::mousePressEvent(event); }
void VHeaderView::mouseReleaseEvent(QMouseEvent* event) { QHeaderView::mouseReleaseEvent(event); }
void VHeaderView::mouseMoveEvent(QMouseEvent* event) { QHeaderView::mouseMoveEvent(event); }
void VHeaderView::leaveEvent(QEvent* event) { QHeaderView::leaveEvent(event); }
void VHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const { QHeaderView::paintSection(painter, rect, logicalIndex); }
