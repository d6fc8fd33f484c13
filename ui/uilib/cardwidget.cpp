/*
 * Cuts a strip image into blocks and frames, paints one frame per port and turns a left click into
 * a port number. An image passes through splitStates, which makes the blocks, and updateFrames,
 * which cuts the shown block into four looks. Mouse and focus events then change m_look, from
 * which currentFrame picks the picture. The column forwards calls to its ports by index and passes
 * their clicks on through its own signal.
 */
#include "ui/uilib/cardwidget.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

const char* const defaultPortImage = ":/VComboBoxButton/Resources/VComboBoxButton/btn_r6_inoutput.png";
// Frame of a block shown for each look: normal, hover, pressed, inactive.
constexpr int frameOfLook[4] = {3, 1, 2, 0};

}  // namespace

VCardInOutPortControl::VCardInOutPortControl(QWidget* parent) : QPushButton(parent)
{
    if (m_source.load(QString::fromLatin1(defaultPortImage))) {
        splitStates();
        updateFrames(false);
    }
}

void VCardInOutPortControl::setImage(const QString& path, int blocks)
{
    // There is room for four blocks, and splitStates divides by this count, so it must stay within
    // 1 to 4.
    m_blockCount = std::clamp(blocks, 1, 4);
    if (m_source.load(path))
        splitStates();
    else
        m_source = QImage();
    updateFrames(false);
}

void VCardInOutPortControl::setSelect(bool selected)
{
    m_selected = selected;
    updateFrames(selected);
    update();
}

void VCardInOutPortControl::resetState()
{
    m_selected = false;
    updateFrames(false);
}

void VCardInOutPortControl::setPortState(CardPortState state)
{
    m_state = state;
    // Leaves look 3, with which a port starts and in which the handlers change no look and report
    // no click. Nothing here sets look 3 again.
    m_look = 0;
    updateFrames(false);
}

QImage VCardInOutPortControl::currentFrame() const
{
    // The image stores the looks in another order: look 0, normal, is frame 3, and look 3,
    // inactive, is frame 0.
    return m_frames[frameOfLook[m_look]];
}

void VCardInOutPortControl::splitStates()
{
    const int blockWidth = m_source.width() / m_blockCount;
    for (int i = 0; i < m_blockCount; ++i)
        m_blocks[i] = m_source.copy(i * blockWidth, 0, blockWidth, m_source.height());
}

// A selected port shows block 2 whatever its state. Otherwise the state is the block index, so
// with four blocks CardPortNone, which is 4, shows block 3.
void VCardInOutPortControl::updateFrames(bool selected)
{
    // A state beyond the blocks the image provides falls back to the last block.
    const int block = selected ? 2 : std::clamp(int(m_state), 0, m_blockCount - 1);
    const QImage& source = m_blocks[block];
    const int w = m_blocks[0].width();
    const int h = m_blocks[0].height();
    // Multiplying before dividing spreads the rounding: a block 50 wide has its frames start at 0,
    // 12, 25 and 37, each 12 wide.
    for (int i = 0; i < 4; ++i)
        m_frames[i] = source.copy(i * w / 4, 0, w / 4, h);
    m_frameRect = QRect(QPoint(), m_frames[0].size());
    update();
}

void VCardInOutPortControl::paintEvent(QPaintEvent*)
{
    // The base class is not called, so the button's text is not drawn; it serves as the port
    // number.
    QPainter painter(this);
    const QImage& frame = currentFrame();
    painter.drawImage(QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame);
}

void VCardInOutPortControl::enterEvent(QEvent* event)
{
    if (m_look != 3) {
        m_look = 1;
        update();
    }
    setCursor(Qt::ArrowCursor);
    QPushButton::enterEvent(event);
}

void VCardInOutPortControl::leaveEvent(QEvent* event)
{
    if (m_look != 3) {
        m_look = 0;
        update();
    }
    QPushButton::leaveEvent(event);
}

void VCardInOutPortControl::focusOutEvent(QFocusEvent* event)
{
    if (m_look != 3) {
        m_look = 0;
        update();
    }
    QPushButton::focusOutEvent(event);
}

void VCardInOutPortControl::mousePressEvent(QMouseEvent* event)
{
    if (m_look != 3 && event->button() == Qt::LeftButton) {
        m_look = 2;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void VCardInOutPortControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_look != 3 && event->button() == Qt::LeftButton) {
        m_look = 1;
        // The number sent is the text read as decimal; a text that is no number would give 0. It
        // goes out before the base class emits its own clicked signal.
        if (rect().contains(event->pos()))
            emit onClicked(text().toInt(nullptr, 10));
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}

void VCardInOutPortControl::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
}

namespace VUILIB {

VCardWidget::VCardWidget(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCardWidget"));
    resize(94, 416);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* const names[4] = {"pushButton", "pushButton_2", "pushButton_3", "pushButton_4"};
    const char* const texts[4] = {"0", "1", "2", "3"};
    for (int i = 0; i < 4; ++i) {
        auto* port = new VCardInOutPortControl(this);
        // initControls finds the ports by these names, so the two lists must stay equal. It has to
        // run before initConnection, which reads the pointers it stores.
        port->setObjectName(QLatin1String(names[i]));
        port->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        port->setText(tr(texts[i]));
        grid->addWidget(port, i, 0);
    }
    initControls();
    initConnection();
}

VCardWidget::~VCardWidget() = default;

void VCardWidget::initControls()
{
    const char* const names[4] = {"pushButton", "pushButton_2", "pushButton_3", "pushButton_4"};
    for (int i = 0; i < 4; ++i)
        m_ports[i] = findChild<VCardInOutPortControl*>(QLatin1String(names[i]));
}

void VCardWidget::initConnection()
{
    for (VCardInOutPortControl* port : m_ports)
        connect(port, &VCardInOutPortControl::onClicked, this, &VCardWidget::onControlClicked);
}

VCardInOutPortControl* VCardWidget::port(int index) const
{
    // An index outside 0 to 3 gives null, which makes the setters do nothing, getState return
    // CardPortNone and isSelect return false.
    return index >= 0 && index < 4 ? m_ports[index] : nullptr;
}

void VCardWidget::setState(int index, CardPortState state)
{
    if (VCardInOutPortControl* p = port(index))
        p->setPortState(state);
}

CardPortState VCardWidget::getState(int index) const
{
    VCardInOutPortControl* p = port(index);
    return p ? p->portState() : CardPortNone;
}

void VCardWidget::setSelect(int index, bool selected)
{
    if (VCardInOutPortControl* p = port(index))
        p->setSelect(selected);
}

bool VCardWidget::isSelect(int index) const
{
    VCardInOutPortControl* p = port(index);
    return p && p->isSelect();
}

void VCardWidget::resetState()
{
    for (VCardInOutPortControl* p : m_ports)
        p->resetState();
}

void VCardWidget::setImage(const QString& path, int blocks)
{
    for (VCardInOutPortControl* p : m_ports)
        p->setImage(path, blocks);
}

void VCardWidget::setImage(int index, const QString& path, int blocks)
{
    if (VCardInOutPortControl* p = port(index))
        p->setImage(path, blocks);
}

void VCardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(80, 81, 84));
}

}  // namespace VUILIB
