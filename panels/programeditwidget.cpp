#include "panels/programeditwidget.h"

#include "core/msgengine.h"
#include "ui/renderedit/rendereditwidget.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

VProgramEditServices& VProgramEditWidget::services()
{
    static VProgramEditServices s;
    return s;
}

VProgramEditWidget::VProgramEditWidget(QWidget* parent) : QWidget(parent)
{
    setupUi();
    subscribeMessages();
}

VProgramEditWidget::~VProgramEditWidget()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VProgramEditWidget::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    m_ui.renderEditWidget = new VRenderEditWidget(this);
    m_ui.renderEditWidget->setObjectName(QStringLiteral("renderEditWidget"));
    layout->addWidget(m_ui.renderEditWidget);
    m_overlayLabel = new QLabel(m_ui.renderEditWidget);
    m_overlayLabel->hide();
    setAcceptDrops(true);
}

void VProgramEditWidget::wireControls() {}
void VProgramEditWidget::addSurfaceTools() {}
void VProgramEditWidget::registerShortcuts() {}
void VProgramEditWidget::updateWorkMode(bool) {}
void VProgramEditWidget::setCovered(bool, bool) {}
void VProgramEditWidget::setCanvas(VCanvasItem* canvas)
{
    m_canvas = canvas;
    m_ui.renderEditWidget->setCanvas(canvas);
}
void VProgramEditWidget::setCanvasMode(int mode)
{
    m_canvasMode = mode;
    m_operationMask = mode == 0 ? 0xE6FF : mode == 1 ? 0xE7FF : 0;
}
void VProgramEditWidget::onPlay() {}
void VProgramEditWidget::onPause() {}
void VProgramEditWidget::onStop() {}
void VProgramEditWidget::onBlackScreen() {}
void VProgramEditWidget::onVolumeChanged(int) {}
void VProgramEditWidget::onDisableGlobalVoluneStateChanged(bool) {}
void VProgramEditWidget::onEditMonitor() {}
void VProgramEditWidget::onBtnOutputClicked() {}
void VProgramEditWidget::onCurRenderRectChanged(VRenderRectBase* rect) { m_currentRect = rect; }
void VProgramEditWidget::onRenderRectDoubleClicked(VRenderRectBase*) {}
void VProgramEditWidget::onDragMoveCanvas() {}
void VProgramEditWidget::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }
void VProgramEditWidget::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
void VProgramEditWidget::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void VProgramEditWidget::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }
void VProgramEditWidget::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
