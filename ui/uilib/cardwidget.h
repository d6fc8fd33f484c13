#pragma once
// One card of the video processor as a column of four port buttons. Each port
// draws itself from an image of colour blocks, one block per port state, each
// block holding four frames for the inactive, hover, pressed and normal looks.

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <array>

enum CardPortState { CardPortState0 = 0, CardPortState1 = 1, CardPortState2 = 2, CardPortState3 = 3, CardPortNone = 4 };

class VCardInOutPortControl : public QPushButton
{
    Q_OBJECT

public:
    explicit VCardInOutPortControl(QWidget* parent = nullptr);

    void setImage(const QString& path, int blocks);
    void setSelect(bool selected);
    bool isSelect() const { return m_selected; }
    void resetState();
    // Makes the port live with the look normal and the frames of that state.
    void setPortState(CardPortState state);
    CardPortState portState() const { return m_state; }
    int look() const { return m_look; }
    QImage currentFrame() const;

signals:
    void onClicked(int port);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void splitStates();
    void updateFrames(bool selected);

    QImage m_source;
    std::array<QImage, 4> m_blocks;
    CardPortState m_state = CardPortState1;
    int m_blockCount = 4;
    std::array<QImage, 4> m_frames;
    QRect m_frameRect;
    int m_look = 3;  // 0 normal, 1 hover, 2 pressed, 3 inactive
    bool m_selected = false;
};

namespace VUILIB {

class VCardWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VCardWidget(QWidget* parent = nullptr);
    ~VCardWidget() override;

    void setState(int port, CardPortState state);
    CardPortState getState(int port) const;
    void setSelect(int port, bool selected);
    bool isSelect(int port) const;
    void resetState();
    void setImage(const QString& path, int blocks);
    void setImage(int port, const QString& path, int blocks);
    VCardInOutPortControl* port(int index) const;

signals:
    void onControlClicked(int port);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initControls();
    void initConnection();

    std::array<VCardInOutPortControl*, 4> m_ports{};
};

}  // namespace VUILIB
