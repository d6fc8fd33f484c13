/*
 * Draws a mask polygon over a background, lets the user shape it with the mouse, and mirrors the
 * selected vertex in number fields. The area keeps its vertices in widget pixels and converts them
 * to and from a reference frame of fixed size, so the mask data does not depend on the widget's
 * size. Mouse and Delete key actions change the area first and then signal the surrounding form,
 * which reads the new state back and emits maskDataChangedSignal. Edits in the form go the other
 * way, through setVertex and resetPolygon, which emit nothing. In image mode a mask picture is
 * drawn in place of the polygon.
 */
#include "panels/effects/maskeffecteditwidget.h"

#include "ui/shortcutmanager.h"
#include "ui/uilib/toolbutton.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace MaskEffectEditWidget_ {

// ---------------------------------------------------------------- RenderArea

RenderArea::RenderArea(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_AcceptTouchEvents);

    // Two grey squares on the diagonal of a white 32 pixel tile repeat as a seamless checkerboard,
    // which paintEvent shows when no background picture is set.
    m_checkerTile = QPixmap(32, 32);
    m_checkerTile.fill(Qt::white);
    {
        QPainter p(&m_checkerTile);
        p.fillRect(0, 0, 16, 16, QColor(230, 230, 230));
        p.fillRect(16, 16, 16, 16, QColor(230, 230, 230));
    }

    // Acts while the area has the focus (a click on a vertex gives it), so the
    // key keeps its meaning everywhere else in the window.
    if (VShortCutHandler* handler = VShortCutManager::instance()->createHandler(this))
        handler->addShortcut(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete), [this] { removeCurrentPoint(); },
                             false, true);

    updateTransforms();
    buildRegularPolygon();
}

RenderArea::~RenderArea() = default;

// Must run after each change of the widget or reference size, since both matrices are derived from
// the two. With a reference width of 1920 and an area 480 wide, sx is 4: widget x 100 becomes 400,
// and 400 maps back to 100. The qMax avoids dividing by zero while the widget has no size.
void RenderArea::updateTransforms()
{
    const float sx = float(m_referenceWidth) / float(qMax(1, width()));
    const float sy = float(m_referenceHeight) / float(qMax(1, height()));
    m_toReference = QTransform::fromScale(sx, sy);
    m_fromReference = QTransform::fromScale(1.0f / sx, 1.0f / sy);
}

// Fills m_vertices from m_pointCount and the present widget size, and marks the shape as regular,
// meaning it has not been edited yet. It leaves the selection alone; resetPolygon clears that as
// well.
void RenderArea::buildRegularPolygon()
{
    m_vertices.clear();
    m_regular = true;
    const int n = m_pointCount;
    if (n < 1)
        return;
    const int w = width();
    const int h = height();
    const int cx = w / 2;
    const int cy = h / 2;
    const int r = qMax(w / 2, h / 2);
    const double step = 360.0 / n;
    for (int i = 0; i < n; ++i) {
        // The half step offset puts the first two vertices level at the bottom. For n = 4 in a 400
        // by 200 area, r is 200 and the first angle is -45 degrees, giving about (341, 241); y is
        // then clamped to 194, so the handle stays within reach.
        const double theta = (i - 0.5) * step * M_PI / 180.0;
        double x = cx - r * std::sin(theta);
        double y = cy + r * std::cos(theta);
        x = qBound(6.0, x, double(w - 6));
        y = qBound(6.0, y, double(h - 6));
        m_vertices.append(QPointF(x, y));
    }
}

QVector<QPointF> RenderArea::referencePoints() const
{
    QVector<QPointF> points;
    points.reserve(m_vertices.size());
    for (const QPointF& v : m_vertices)
        points.append(m_toReference.map(v));
    return points;
}

// Takes points in reference coordinates. A size with a zero or negative side is ignored and the
// earlier reference size stays, which keeps the scale factors usable.
void RenderArea::setReferencePoints(const QSize& size, const QVector<QPointF>& points)
{
    if (size.width() > 0 && size.height() > 0) {
        m_referenceWidth = size.width();
        m_referenceHeight = size.height();
    }
    updateTransforms();
    // A new count goes through resetPolygon so that m_pointCount follows and the old selection is
    // dropped. The regular shape it builds is replaced straight away.
    if (points.size() != m_pointCount)
        resetPolygon(points.size());
    m_vertices.clear();
    for (const QPointF& p : points)
        m_vertices.append(m_fromReference.map(p));
    // Loaded points count as edited; otherwise the first showEvent would overwrite them with a
    // regular polygon.
    m_regular = false;
    update();
}

void RenderArea::resetPolygon(int count)
{
    m_pointCount = count;
    m_currentIndex = -1;
    buildRegularPolygon();
    update();
}

// Expects widget coordinates and does not clamp them. No signal is emitted, so callers notify
// others themselves.
void RenderArea::setVertex(int index, const QPointF& p)
{
    if (index < 0 || index >= m_vertices.size())
        return;
    m_vertices[index] = p;
    m_regular = false;
    update();
}

void RenderArea::removeCurrentPoint()
{
    // At least three vertices must remain, so deletion is refused from a count of 3 downwards.
    if (m_currentIndex == -1 || m_pointCount < 4 || m_currentIndex < 0 || m_currentIndex >= m_vertices.size())
        return;
    m_vertices.remove(m_currentIndex);
    // The count is updated before pointRemoved is emitted, because the receiver copies it into the
    // spin box.
    m_pointCount = m_vertices.size();
    m_regular = false;
    update();
    emit pointRemoved();
}

void RenderArea::setImageMode(bool on)
{
    m_imageMode = on;
    update();
}

void RenderArea::setMaskImage(const QImage& image)
{
    m_maskImage = image;
    update();
}

void RenderArea::setFillColor(QColor color)
{
    m_fillColor = color;
    update();
}

void RenderArea::setReversed(bool bReversed)
{
    m_reversed = bReversed;
    update();
}

void RenderArea::setPointNumber(int iNum)
{
    if (iNum != m_pointCount)
        resetPolygon(iNum);
}

void RenderArea::setBackgroundImage(QPixmap& img)
{
    m_backgroundPixmap = img;
    update();
}

void RenderArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_clipPath = QPainterPath();
    m_clipPath.addRect(QRectF(rect()));
    m_clipPath.closeSubpath();
    // The old matrix has to be saved before updateTransforms replaces it. Each vertex goes to
    // reference coordinates by the old scale and back by the new one: when the width grows from
    // 400 to 800, x 100 becomes 200.
    const QTransform oldToReference = m_toReference;
    updateTransforms();
    for (QPointF& v : m_vertices)
        v = m_fromReference.map(oldToReference.map(v));
    update();
}

// The constructor builds its polygon before layout has sized the widget, so an untouched one is
// rebuilt at the first show. Later shows change nothing.
void RenderArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_regular)
        resetPolygon(m_pointCount);
}

void RenderArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(m_clipPath);
    if (m_backgroundPixmap.isNull())
        p.drawTiledPixmap(rect(), m_checkerTile, QPoint(0, 0));
    else
        p.drawPixmap(rect(), m_backgroundPixmap);

    if (m_imageMode) {
        if (!m_maskImage.isNull())
            p.drawImage(QRectF(rect()), m_maskImage);
        return;
    }

    p.setPen(Qt::transparent);
    p.setBrush(m_fillColor);
    QPainterPath polygon;
    if (!m_vertices.isEmpty()) {
        polygon.addPolygon(QPolygonF(m_vertices));
        polygon.closeSubpath();
    }
    // Normally the fill covers everything outside the polygon; reversed, it covers the polygon
    // itself.
    p.drawPath(m_reversed ? polygon : m_clipPath.subtracted(polygon));

    p.setPen(QColor(50, 100, 120, 200));
    p.setBrush(QColor(200, 200, 210, 120));
    const double half = m_handleSize / 2.0;
    for (const QPointF& v : m_vertices)
        p.drawEllipse(v, half, half);
    // Deleting the last vertex leaves the index equal to the vertex count, hence the upper bound
    // test.
    if (m_currentIndex >= 0 && m_currentIndex < m_vertices.size()) {
        p.setBrush(QColor(0, 255, 0, 255));
        p.drawEllipse(m_vertices.at(m_currentIndex), half, half);
    }
    p.setPen(QPen(QColor(0, 255, 0), 0));
    p.setBrush(Qt::NoBrush);
    p.drawConvexPolygon(QPolygonF(m_vertices));
}

void RenderArea::mousePressEvent(QMouseEvent* event)
{
    if (m_imageMode)
        return;
    m_dragging = false;
    m_currentIndex = -1;
    const QPointF at = event->localPos();
    for (int i = 0; i < m_vertices.size(); ++i) {
        const QPointF d = m_vertices.at(i) - at;
        // Handles are hit within their radius; where two overlap, the lower index wins because the
        // loop stops at the first match.
        if (float(std::hypot(d.x(), d.y())) < float(m_handleSize * 0.5)) {
            m_currentIndex = i;
            break;
        }
    }
    // Also sent with -1 when no vertex was hit.
    emit currentPointChanged(m_currentIndex);
    if (m_currentIndex != -1)
        update();
    m_pressPosition = event->pos();
}

void RenderArea::mouseMoveEvent(QMouseEvent* event)
{
    // A drag starts once the horizontal and vertical distances add up to more than 25 pixels: 15 +
    // 10 does not start it, 15 + 11 does. This keeps a slightly shaky click from moving a vertex.
    // The flag then holds until the next press.
    if (!m_dragging && (event->pos() - m_pressPosition).manhattanLength() > 25)
        m_dragging = true;
    if (!m_dragging || m_currentIndex < 0 || m_currentIndex >= m_vertices.size())
        return;
    // The held vertex stays inside the area, wherever the mouse goes.
    const QPointF at(qBound(0, event->pos().x(), width()), qBound(0, event->pos().y(), height()));
    // Store the position before signalling, as the form reads the vertex back from the area and
    // ignores the signal's argument.
    setVertex(m_currentIndex, at);
    emit currentPointPosChanged(at);
}

void RenderArea::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragging)
        emit clicked();
}

// ------------------------------------------------------ VMaskEffectEditWidget

namespace {

// Gives whole numbers, in line with the integer validators of the axis fields: 2.5 becomes "2" and
// 3.5 becomes "4".
QString referenceText(double value)
{
    // Ties go to the even neighbour.
    return QString::number(qint64(std::nearbyint(value)));
}

QLabel* fixedLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedWidth(20);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

QLineEdit* axisEdit(QWidget* parent, const char* name, int top)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(50);
    edit->setAlignment(Qt::AlignCenter);
    // The validator restricts typing, not setText, and is owned by the field.
    edit->setValidator(new QIntValidator(0, top, edit));
    return edit;
}

// Creates a framed row and hands its layout back through the reference parameter, for the caller
// to fill.
QFrame* rowFrame(QWidget* parent, const char* name, const char* layoutName, QHBoxLayout*& layout)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    layout = new QHBoxLayout(frame);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(6);
    layout->setContentsMargins(20, 0, 0, 0);
    return frame;
}

} // namespace

VMaskEffectEditWidget::VMaskEffectEditWidget(QWidget* parent) : VDialogContentBase(parent)
{
    // Has to come first, as it creates the widgets connected below. Values set while building
    // therefore reach none of these slots.
    buildForm();
    m_selectFileFrame->hide();

    // Signals are not blocked here, so a field whose text changes runs onAxisEdited, and the
    // picked vertex takes the rounded coordinate shown.
    connect(m_area, &RenderArea::currentPointChanged, this, [this](int i) {
        if (i != -1)
            showReferenceOf(i);
    });
    connect(m_area, &RenderArea::currentPointPosChanged, this, [this] {
        {
            // Without the blockers, onAxisEdited would replace the dragged position with its
            // rounded text.
            const QSignalBlocker bx(m_xAxis);
            const QSignalBlocker by(m_yAxis);
            showReferenceOf(m_area->currentIndex());
        }
        emit maskDataChangedSignal();
    });
    connect(m_area, &RenderArea::pointRemoved, this, [this] {
        {
            // An unblocked clear() would reach onAxisEdited as empty text, read as 0, and move
            // whichever vertex now has the current index. An unblocked setValue would emit
            // maskDataChangedSignal a second time.
            const QSignalBlocker bx(m_xAxis);
            const QSignalBlocker by(m_yAxis);
            const QSignalBlocker bn(m_pointNum);
            m_xAxis->clear();
            m_yAxis->clear();
            m_pointNum->setValue(m_area->pointCount());
        }
        emit maskDataChangedSignal();
    });
    connect(m_pointNum, qOverload<int>(&QSpinBox::valueChanged), this, &VMaskEffectEditWidget::onPointNumChanged);
    connect(m_xAxis, &QLineEdit::textChanged, this, [this](const QString& t) { onAxisEdited(0, t); });
    connect(m_yAxis, &QLineEdit::textChanged, this, [this](const QString& t) { onAxisEdited(1, t); });
    connect(m_selectFile, &QAbstractButton::clicked, this, &VMaskEffectEditWidget::onSelectMaskFile);
}

VMaskEffectEditWidget::~VMaskEffectEditWidget() = default;

void VMaskEffectEditWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VMaskEffectEditWidget"));
    resize(396, 81);
    setWindowTitle(QStringLiteral("VMaskEffectEditWidget"));
    setWhatsThis(QString());

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(1);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* fileRow = nullptr;
    m_selectFileFrame = rowFrame(this, "frame_selectMaskFile", "horizontalLayout", fileRow);
    m_maskFilePath = new QLineEdit(m_selectFileFrame);
    m_maskFilePath->setObjectName(QStringLiteral("lineEdit_maskFilePath"));
    m_maskFilePath->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_maskFilePath->setMinimumWidth(250);
    m_selectFile = new VUILIB::VToolButton(m_selectFileFrame);
    m_selectFile->setObjectName(QStringLiteral("button_selectMaskFile"));
    m_selectFile->setText(tr("选择文件"));
    m_selectFile->setTextImage(QImage(QStringLiteral(":/dialog/Resources/dialog/btn_dlianjie_dis_nor_hot_pre.png")),
                               {}, {});
    m_selectFile->setFixedSize(73, 23);
    fileRow->addWidget(m_maskFilePath);
    fileRow->addWidget(m_selectFile);
    fileRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_verticalLayout->addWidget(m_selectFileFrame);

    QHBoxLayout* vertexRow = nullptr;
    m_vertexFrame = rowFrame(this, "frame_maskVertexInfo", "horizontalLayout_2", vertexRow);
    auto* countLabel = new QLabel(tr("顶点数"), m_vertexFrame);
    countLabel->setObjectName(QStringLiteral("label"));
    m_pointNum = new QSpinBox(m_vertexFrame);
    m_pointNum->setObjectName(QStringLiteral("spinBox_pointNum"));
    // The lower limit matches the minimum that removeCurrentPoint keeps, and setPointCount clamps
    // to the same range.
    m_pointNum->setRange(3, 20);
    m_pointNum->setValue(6);
    m_pointNum->setDisplayIntegerBase(10);
    m_pointNum->setPrefix(QString());
    m_pointNum->setFocusPolicy(Qt::ClickFocus);
    m_pointNum->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* coordLabel = new QLabel(tr("顶点坐标"), m_vertexFrame);
    coordLabel->setObjectName(QStringLiteral("label_2"));
    coordLabel->setMinimumWidth(60);
    coordLabel->setAlignment(Qt::AlignCenter);
    m_xAxis = axisEdit(m_vertexFrame, "lineEdit_xAxis", 1920);
    m_yAxis = axisEdit(m_vertexFrame, "lineEdit_yAxis", 1080);
    vertexRow->addWidget(countLabel);
    vertexRow->addWidget(m_pointNum);
    vertexRow->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    vertexRow->addWidget(coordLabel);
    vertexRow->addWidget(fixedLabel(QStringLiteral("X"), m_vertexFrame, "label_3"));
    vertexRow->addWidget(m_xAxis);
    vertexRow->addWidget(fixedLabel(QStringLiteral("Y"), m_vertexFrame, "label_4"));
    vertexRow->addWidget(m_yAxis);
    vertexRow->addItem(new QSpacerItem(40, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    m_verticalLayout->addWidget(m_vertexFrame);

    m_areaLayout = new QHBoxLayout();
    m_areaLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_areaLayout->setSpacing(6);
    const int top = m_areaLayout->contentsMargins().top();
    m_areaLayout->setContentsMargins(20, top, 10, 5);
    m_area = new RenderArea(this);
    m_area->setFillColor(QColor(0, 0, 0, 255));
    m_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_areaLayout->addWidget(m_area);
    // The area layout was created without a parent; adding it here passes its ownership on.
    m_verticalLayout->addLayout(m_areaLayout);
}

void VMaskEffectEditWidget::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class paints, since a widget can have
        // one active painter at a time.
        QPainter p(this);
        p.fillRect(rect(), QColor(32, 38, 52, 255));
    }
    VDialogContentBase::paintEvent(event);
}

void VMaskEffectEditWidget::showReferenceOf(int index)
{
    if (index < 0 || index >= m_area->vertices().size())
        return;
    const QPointF ref = m_area->toReference(m_area->vertices().at(index));
    m_xAxis->setText(referenceText(ref.x()));
    m_yAxis->setText(referenceText(ref.y()));
}

// Replaces one reference coordinate of the selected vertex and keeps the other unrounded. With a
// reference width of 1920 and an area 480 wide, typing 960 for X puts the vertex at widget x 240.
// Empty or unreadable text counts as 0.
void VMaskEffectEditWidget::onAxisEdited(int axis, const QString& text)
{
    const int index = m_area->currentIndex();
    if (index == -1)
        return;
    const bool inside = index >= 0 && index < m_area->pointCount() && index < m_area->vertices().size();
    QPointF ref = inside ? m_area->toReference(m_area->vertices().at(index)) : QPointF(0, 0);
    bool ok = false;
    const float value = text.toFloat(&ok);
    (axis == 0 ? ref.rx() : ref.ry()) = ok ? value : 0.0f;
    if (inside)
        m_area->setVertex(index, m_area->fromReference(ref));
}

// A different count discards the edited shape for a regular polygon. An equal count, as when
// setPointCount has nothing to change in the area, keeps it.
void VMaskEffectEditWidget::onPointNumChanged(int n)
{
    if (n != m_area->pointCount())
        m_area->resetPolygon(n);
    emit maskDataChangedSignal();
}

void VMaskEffectEditWidget::setImageMode(bool on)
{
    m_selectFileFrame->setVisible(on);
    m_vertexFrame->setVisible(!on);
    m_area->setImageMode(on);
}

QString VMaskEffectEditWidget::maskFilePath() const
{
    return m_maskFilePath->text();
}

// The picture is loaded only while image mode is on, so call setImageMode(true) first. An
// unreadable file gives a null image, and paintEvent then shows just the background.
void VMaskEffectEditWidget::setMaskFilePath(const QString& path)
{
    m_maskFilePath->setText(path);
    if (m_area->imageMode())
        m_area->setMaskImage(QImage(path));
}

void VMaskEffectEditWidget::setPointCount(int n)
{
    m_pointNum->setValue(qBound(3, n, 20));
    // For n from 3 to 20, a changed spin box has already reset the area through onPointNumChanged.
    // This covers a box that already showed n, and so sent no signal, while the area held another
    // count.
    if (n != m_area->pointCount())
        m_area->resetPolygon(n);
}

void VMaskEffectEditWidget::onSelectMaskFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("MaskEffectEditWidget_::VMaskEffectEditWidget", "选择遮罩文件"),
        QStringLiteral("."), QStringLiteral("PNG(*.png)"));
    // A cancelled dialog returns an empty path; the present mask stays and no change is signalled.
    if (path.isEmpty())
        return;
    m_maskFilePath->setText(path);
    if (m_area->imageMode())
        m_area->setMaskImage(QImage(path));
    emit maskDataChangedSignal();
}

} // namespace MaskEffectEditWidget_
