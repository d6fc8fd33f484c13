#pragma once
// One row of the play-progress list: a bar that fills as a file plays, with
// the kind icon, thumbnail, name and time drawn over it, a play/stop button,
// for playlists a fold button, a drag handle for seeking, markers between
// repetitions, a selection frame and a tooltip with the time under the cursor.
// The owner fills the record, pushes changes through the setters and reacts to
// the three signals. All times are milliseconds.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace VUILIB {

class VToolButton;

struct _ProgressInfo
{
    int type = 0;  // 0 a single file, 1 a playlist file, 2 an entry of a playlist
    int index = 0;
    QString name;
    QString resourceId;
    QColor textColor = Qt::white;
    std::uint64_t startTime = 0;
    std::uint64_t endTime = 0;
    std::uint64_t offsetTime = 0;
    std::uint64_t playTime = 0;
    bool loop = false;
    int loopCount = 0;
    QPixmap* thumbnail = nullptr;  // not owned
    int thumbnailWidth = 60;
    int thumbnailHeight = 30;
    QPixmap icon;
    QString iconPath;
    bool playable = true;
    bool selected = false;
    bool locked = false;
    int leftMargin = 0;
    int rightMargin = 0;
};

class VProgressWidget : public QWidget
{
    Q_OBJECT

public:
    VProgressWidget(const _ProgressInfo& info, bool preViewMode, QWidget* parent = nullptr,
                    bool timerViewMode = true);
    ~VProgressWidget() override;

    void setProgressInfo(const _ProgressInfo& info);
    _ProgressInfo& getProgressInfo();
    void setName(const QString& name);
    QString getName() const;
    QString getResourceId() const;
    int getIndex() const;
    void setTextColor(const QColor& colour);
    void setStartTime(std::uint64_t ms);
    void setEndTime(std::uint64_t ms);
    void setPlayTime(std::uint64_t ms);
    void setOffsetTime(std::uint64_t ms);
    std::uint64_t getOffsetTime() const;
    void setLoop(bool loop);
    bool getLoop() const;
    void setSelected(bool selected);
    void setPlay(bool playing);
    bool getPlayStatus() const;
    void setPlayBtnEnable(bool enabled);
    void setUnfold(bool unfolded);
    void setPreViewMode(bool preview);
    bool isPreViewMode() const;
    void setTimerViewMode(bool elapsed);
    void setLock(bool locked);

    // "hh:mm:ss", the hours with three digits above 100; milliseconds dropped.
    static QString formatTime(int ms);
    // The bar rectangle and the handle rectangle of the last paint, for tests
    // and owners that place things beside the bar.
    QRect barRect() const { return m_barRect; }
    QRect handleRect() const { return m_handleRect; }
    std::uint64_t barLength() const { return m_barLength; }

signals:
    void playCtrlBtnClicked(bool play);
    void unfoldBtnClicked(bool unfolded);
    void setCurPlayTime(int ms);

private slots:
    void on_btn_Contrl_Clicked(bool checked);
    void on_btn_Contrl_Unfold(bool checked);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void adjustTime();
    void updateProgress();
    QString getOmitString(const QString& text, const QFont& font, int width) const;
    void paintBackGround(QPainter* painter);
    void paintCurProgress(QPainter* painter);
    void paintNumber(QPainter* painter);
    void paintName(QPainter* painter);
    void paintTime(QPainter* painter);
    void paintPixmap(QPainter* painter);
    void paintDragIcon(QPainter* painter);
    void paintCountIndicator(QPainter* painter);
    void paintSelectedRect(QPainter* painter);
    void paintLine(QPainter* painter);
    void paintBtn(QPainter* painter);

    int m_rowHeight = 0;
    int m_barEnd = 0;
    _ProgressInfo m_info;
    VToolButton* m_playButton = nullptr;
    VToolButton* m_foldButton = nullptr;
    bool m_playStatus = false;
    bool m_unfolded = true;
    QRect m_barRect;
    int m_warningThreshold = 20000;
    bool m_preViewMode;
    bool m_timerViewMode;
    std::uint64_t m_barLength = 0;
    QColor m_background{"#1d1d1d"};
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
    QPixmap m_marker;
    QRect m_handleRect;
};

}  // namespace VUILIB
