#pragma once
// How far a preview has played, with seeking: a slider between the elapsed
// and the remaining time. The owner gives the length and a callback for the
// play position, which the bar polls every 100 ms; a click or drag on the
// slider ends in seeked with the chosen position in milliseconds. The slider
// counts in ten-thousandths of the length.

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QWidget>

class VPlayProgressBar : public QWidget
{
    Q_OBJECT

public:
    using PositionCallback = qint64 (*)(void* context);

    explicit VPlayProgressBar(QWidget* parent = nullptr);
    ~VPlayProgressBar() override;

    void setDuration(qint64 ms);
    void reset();
    void setPositionCallback(PositionCallback callback, void* context);
    void setTimeVisible(bool visible);
    void stopTimer();

    QLabel* label_curTime;
    QSlider* slider;
    QLabel* label_leftTime;

signals:
    void seeked(qint64 llPosition);

public slots:
    void onProgressTimerSlot();
    void onSliderPressed();
    void onSliderRelease();
    void onSliderMoved(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int sliderValueAt(int x) const;
    void showTimes();

    PositionCallback m_positionCallback = nullptr;
    void* m_context = nullptr;
    QTimer* m_refreshTimer;
    qint64 m_duration = 0;
    qint64 m_position = 0;
    int m_refreshInterval = 100;
    bool m_pressed = false;
};
