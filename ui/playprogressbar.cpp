/*
 * Shows a play position on a slider and two labels, fed by a timer that asks the owner's callback.
 * Ticks have an effect only once setDuration() has given a positive length and a callback is set.
 * The event filter takes over the slider's left-button handling: a press stops the timer, a move
 * only shifts the handle, and the release emits seeked and starts the timer again. Position and
 * slider value convert through the fixed range of 0 to 10000.
 */
#include "ui/playprogressbar.h"

#include "ui/formathelpers.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace {

QLabel* timeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral("00:00:00"), parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setMinimumWidth(70);
    return label;
}

}  // namespace

VPlayProgressBar::VPlayProgressBar(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("uiPlayProgressBar"));
    resize(461, 29);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    label_curTime = timeLabel(this, "label_curTime");
    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider"));
    label_leftTime = timeLabel(this, "label_leftTime");
    layout->addWidget(label_curTime);
    layout->addWidget(slider);
    layout->addWidget(label_leftTime);

    slider->setTracking(false);
    slider->setRange(0, 10000);
    connect(slider, &QSlider::sliderMoved, this, &VPlayProgressBar::onSliderMoved);
    slider->installEventFilter(this);
    slider->setEnabled(false);
    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &VPlayProgressBar::onProgressTimerSlot);
    m_refreshTimer->start(100);
}

VPlayProgressBar::~VPlayProgressBar()
{
    m_refreshTimer->stop();
}

void VPlayProgressBar::showTimes()
{
    label_curTime->setText(formatDuration(m_position));
    label_leftTime->setText(formatDuration(m_duration - m_position));
}

// Zero clears the bar and disables the slider; a negative length keeps the stored one and only
// redraws the labels.
void VPlayProgressBar::setDuration(qint64 ms)
{
    if (ms > 0) {
        m_duration = ms;
        // At 30000 ms of 120000 ms the slider goes to 30000 * 10000 / 120000 = 2500, a quarter of
        // its range.
        slider->setValue(int(m_position * 10000 / ms));
        slider->setEnabled(true);
    } else if (ms == 0) {
        m_duration = 0;
        m_position = 0;
        slider->setValue(0);
        slider->setEnabled(false);
    }
    showTimes();
}

void VPlayProgressBar::reset()
{
    m_position = 0;
    slider->setValue(0);
}

void VPlayProgressBar::setPositionCallback(PositionCallback callback, void* context)
{
    m_positionCallback = callback;
    m_context = context;
}

void VPlayProgressBar::setTimeVisible(bool visible)
{
    label_curTime->setVisible(visible);
    label_leftTime->setVisible(visible);
}

void VPlayProgressBar::stopTimer()
{
    m_refreshTimer->stop();
}

void VPlayProgressBar::onProgressTimerSlot()
{
    if (m_duration <= 0 || !m_positionCallback)
        return;
    m_position = m_positionCallback(m_context);
    showTimes();
    const qint64 v = m_position * 10000 / m_duration;
    // A position outside the length leaves the handle where it was, although the labels have
    // already been updated.
    if (v >= 0 && v <= 10000)
        slider->setValue(int(v));
}

void VPlayProgressBar::onSliderPressed()
{
    m_refreshTimer->stop();
}

void VPlayProgressBar::onSliderRelease()
{
    m_refreshTimer->start(m_refreshInterval);
}

void VPlayProgressBar::onSliderMoved(int)
{
}

// Maps a pixel to a slider value in proportion to the width: x = 115 on a slider 460 wide gives
// 0.25 * 10000 = 2500.
int VPlayProgressBar::sliderValueAt(int x) const
{
    const double range = slider->maximum() - slider->minimum();
    return int(slider->minimum() + double(x) / double(slider->width()) * range);
}

bool VPlayProgressBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != slider || m_duration <= 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Without this stop the next poll would pull the handle back to the play position
            // during a drag.
            m_refreshTimer->stop();
            m_pressed = true;
        }
        return true;
    case QEvent::MouseMove:
        if (!m_pressed)
            return QWidget::eventFilter(watched, event);
        slider->setValue(sliderValueAt(static_cast<QMouseEvent*>(event)->pos().x()));
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = false;
            const int v = sliderValueAt(mouse->pos().x());
            // The seek goes out before polling restarts, so directly connected slots have run by
            // the next tick.
            emit seeked(qint64(v) * m_duration / 10000);
            slider->setValue(v);
            m_refreshTimer->start(m_refreshInterval);
        }
        return true;
    }
    case QEvent::Wheel:
        // Returning true keeps the slider from moving without a seek, and the ignored event goes
        // on to the parent widget.
        event->ignore();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
