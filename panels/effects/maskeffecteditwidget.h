#pragma once
// The editor of a custom cover mask: a polygon of 3 to 20 vertices placed by a
// vertex count, dragged with the mouse, typed as coordinates of the 1920 x 1080
// reference space or removed with the Delete key; or a PNG mask file. It only
// announces changes (maskDataChangedSignal); the cover panel applies them.

#include "ui/dialogcontentbase.h"

#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QTransform>
#include <QVector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;
namespace VUILIB {
class VToolButton;
}

namespace MaskEffectEditWidget_ {

// The drawing area: the polygon (or the mask picture) over a checker board.
class RenderArea : public QWidget
{
    Q_OBJECT
public:
    explicit RenderArea(QWidget* parent = nullptr);
    ~RenderArea() override;

    // Every vertex in reference coordinates, unrounded.
    QVector<QPointF> referencePoints() const;
    // Replaces the polygon by points of a reference space of that size; emits nothing.
    void setReferencePoints(const QSize& size, const QVector<QPointF>& points);

    const QVector<QPointF>& vertices() const { return m_vertices; }
    int pointCount() const { return m_pointCount; }
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { m_currentIndex = index; }
    bool isReversed() const { return m_reversed; }
    bool imageMode() const { return m_imageMode; }
    void setImageMode(bool on);
    const QImage& maskImage() const { return m_maskImage; }
    void setMaskImage(const QImage& image);
    QPointF toReference(const QPointF& p) const { return m_toReference.map(p); }
    QPointF fromReference(const QPointF& p) const { return m_fromReference.map(p); }
    // Sets one vertex from widget coordinates and repaints; emits nothing.
    void setVertex(int index, const QPointF& p);
    // Sets the vertex count, clears the selection and rebuilds the regular
    // polygon (no check of the count: 0 leaves the area empty).
    void resetPolygon(int count);
    // The Delete key's action on the selected vertex.
    void removeCurrentPoint();

signals:
    void clicked();
    void currentPointChanged(int iIndex);
    void currentPointPosChanged(QPointF pos);
    void pointRemoved();

public slots:
    void setFillColor(QColor color);
    void setReversed(bool bReversed);
    void setPointNumber(int iNum);
    void setBackgroundImage(QPixmap& img);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildRegularPolygon();
    void updateTransforms();

    QVector<QPointF> m_vertices;
    int m_pointCount = 6;
    int m_currentIndex = -1;
    int m_handleSize = 10;
    int m_referenceWidth = 1920;
    int m_referenceHeight = 1080;
    QTransform m_toReference;
    QTransform m_fromReference;
    QPainterPath m_clipPath;
    QColor m_fillColor = Qt::black;
    bool m_reversed = false;
    bool m_imageMode = false;
    QImage m_maskImage;
    QPixmap m_backgroundPixmap;
    QPixmap m_checkerTile;
    QPoint m_pressPosition;
    bool m_dragging = false;
    // The polygon is still the regular one built for the area (not placed by
    // the user or by setReferencePoints); the first show fits it to the size then.
    bool m_regular = true;
    bool m_shown = false;
};

class VMaskEffectEditWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VMaskEffectEditWidget(QWidget* parent = nullptr);
    ~VMaskEffectEditWidget() override;

    void setImageMode(bool on);
    QString maskFilePath() const;
    void setMaskFilePath(const QString& path);
    void setPointCount(int n);
    RenderArea* renderArea() const { return m_area; }

    QSpinBox* pointNumberBox() const { return m_pointNum; }
    QLineEdit* xEdit() const { return m_xAxis; }
    QLineEdit* yEdit() const { return m_yAxis; }
    QLineEdit* maskFileEdit() const { return m_maskFilePath; }
    VUILIB::VToolButton* selectFileButton() const { return m_selectFile; }
    QFrame* selectFileFrame() const { return m_selectFileFrame; }
    QFrame* vertexInfoFrame() const { return m_vertexFrame; }

signals:
    void maskDataChangedSignal();

public slots:
    void onPointNumChanged(int n);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void showReferenceOf(int index);
    void onAxisEdited(int axis, const QString& text);
    void onSelectMaskFile();

    QVBoxLayout* m_verticalLayout = nullptr;
    QFrame* m_selectFileFrame = nullptr;
    QLineEdit* m_maskFilePath = nullptr;
    VUILIB::VToolButton* m_selectFile = nullptr;
    QFrame* m_vertexFrame = nullptr;
    QSpinBox* m_pointNum = nullptr;
    QLineEdit* m_xAxis = nullptr;
    QLineEdit* m_yAxis = nullptr;
    QHBoxLayout* m_areaLayout = nullptr;
    RenderArea* m_area = nullptr;
};

} // namespace MaskEffectEditWidget_
