#pragma once
// The rows of the preplan page: one per file stored in the preplan. A row
// (VMediaInfoItem) holds a copy of the stored attribute record and shows it
// in a VMediaInfoWidget: the medium's state picture, name and play time, the
// end-of-play button with its menu and the continue-play switch. A change
// made in a row is applied to its record (and to the records of its clones),
// then every row's record is written back to the preplan with one
// ModifyPrePlanAttr command; the preplan's change notice makes the page
// build its rows again.

#include "core/programrecords.h"
#include "media/preplanmediaitem.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;

namespace VUILIB {
class VToolButton;
}

class VMediaInfoWidget : public QWidget
{
    Q_OBJECT

public:
    VMediaInfoWidget(const st_ProgramFileStru& record, QWidget* parent = nullptr);
    ~VMediaInfoWidget() override;

    // 0 stop, 1 hold the last frame, 2 next preplan, 3 the preplan of the
    // record's target; -1 a broken medium.
    void setEndMode(int mode);
    // The name cut to 18 bytes of its local 8-bit form; the full name as tool tip.
    void setName(const QString& text, const QString& colour);
    void setPlayTime(const QString& text, const QString& colour);
    // Pictures beyond 48 x 28 are scaled down to fit, keeping their aspect.
    void setThumbnail(const QPixmap& pixmap);

    QPixmap thumbnail() const { return m_thumbnail; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* playTimeLabel() const { return m_playTime; }
    QLabel* thumbnailLabel() const { return m_thumbnailLabel; }
    VUILIB::VToolButton* endModeButton() const { return m_endMode; }
    VUILIB::VToolButton* continueButton() const { return m_continue; }

signals:
    void btnEndModeGroupClicked();
    void btnContinueClicked(bool checked);

public slots:
    void onBtnEndModeGroupClicked();
    void onBtnContinueClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintEndModeButton(QPainter& painter, int state);

    st_ProgramFileStru m_record;
    QPixmap m_thumbnail;
    QSize m_size;
    QLabel* m_thumbnailLabel = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_playTime = nullptr;
    VUILIB::VToolButton* m_endMode = nullptr;
    VUILIB::VToolButton* m_continue = nullptr;
};

class VMediaInfoItem : public QWidget
{
    Q_OBJECT

public:
    // Menu ids of the end-mode menu.
    enum : int {
        kHoldLastFrame = 1551,
        kStop = 1552,
        kNextPrePlan = 1553,
        kGivenPrePlan = 1554,
        kPrePlanTargetFirst = 20480,
        kPrePlanTargetLast = 20480 + 1280,
    };
    // Media kinds that have no last frame to hold.
    static constexpr int kNoLastFrameKinds = 0x1FCB8FC;

    VMediaInfoItem(const st_ProgramFileStru& record, QWidget* parent = nullptr);
    ~VMediaInfoItem() override;

    void setPreplan(VPrePlanMediaItem* preplan) { m_preplan = preplan; }
    void setSiblings(QList<VMediaInfoItem*>* siblings) { m_siblings = siblings; }

    const st_ProgramFileStru& record() const { return m_record; }
    st_ProgramFileStru& record() { return m_record; }
    // Null when the record's medium was not found.
    VMediaInfoWidget* widget() const { return m_widget; }
    bool isMenuEnabled() const { return m_menuEnabled; }

    // What the end-mode menu asks of the row; triggering applies the choice
    // and writes every row back.
    bool isEndModeEntryVisible(int id) const;
    bool isEndModeEntryChecked(int id) const;
    void onEndModeTriggered(int id);

public slots:
    void showEndModeMenu();
    void fileContinueSetting(bool on);
    void thumbnailChangedSlot();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    bool isBroken() const;
    // This row and every sibling sharing its clone id (this row alone for "null").
    QList<st_ProgramFileStru*> clones();
    // The other rows lose their switch action: end mode 0, loop, no target.
    void resetOtherSwitchActions();
    void writeBack();

    st_ProgramFileStru m_record;
    VMediaInfoWidget* m_widget = nullptr;
    QList<VMediaInfoItem*>* m_siblings = nullptr;
    QPointer<VPrePlanMediaItem> m_preplan;
    QPointer<VMediaItemBase> m_media;
    bool m_menuEnabled = false;
};
