#pragma once
// The "播放进度" (play progress) tab of the right-hand quick-settings panel:
// one row per file item placed in a program of the output canvas (section
// "输  出") or the pre-edit canvas, rows that follow their file item's play
// status and position, a fold button per section, a count-up/count-down
// switch (setting "ProgressCountdown") and the collective-seek box: a bar
// drag seeks the row's file item alone or, with the box checked, the whole
// program of the row's canvas. A library medium dropped on a row asks the
// program editor to put it in place of the row's file item.
//
// The page builds no rows from the model by itself: rows come and go with the
// program model's bus messages (file item added 1256, leaving 1258, moved
// 1281, project closing 1158).

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QMimeData;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class VMediaItemBase;
class VPlayProgressItem;
class VProgramFileItemBase;

namespace VUILIB {
class VToolButton;
}

class VPlayProgressPage : public QWidget
{
    Q_OBJECT
public:
    explicit VPlayProgressPage(QWidget* parent = nullptr);
    ~VPlayProgressPage() override;

    QList<VPlayProgressItem*> outputRows() const { return m_outputRows; }
    QList<VPlayProgressItem*> preeditRows() const { return m_preeditRows; }
    // The row under a global position, output rows first; null when none.
    VPlayProgressItem* rowAt(const QPoint& globalPos) const;

private slots:
    void onTimerModeBtnClicked(QAbstractButton* button);
    void onWillDeletedProgressItem();
    void onOneItemSeeked(qint64 position);

protected:
    void customEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildForm();
    QFrame* buildHeader(const QString& name, const QString& text, QLabel*& label, VUILIB::VToolButton*& fold);
    bool alive(VProgramFileItemBase* item) const;
    // The row list and layout of a file item's program; false for a program
    // of neither the output nor the pre-edit canvas.
    // The rows and layout of the item's section; both null for a program of neither section.
    struct Section
    {
        QList<VPlayProgressItem*>* rows = nullptr;
        QVBoxLayout* layout = nullptr;
    };
    Section sectionOf(VProgramFileItemBase* item);
    void addRow(VProgramFileItemBase* item);
    void removeRow(VProgramFileItemBase* item);
    void selectRow(VProgramFileItemBase* item);
    void moveRow(VProgramFileItemBase* item);
    void clearRows();
    void updateOutputSpacer();
    void updateEmptyComment();
    static VMediaItemBase* draggedMedia(const QMimeData* data, bool* formatFound = nullptr);

    QList<VPlayProgressItem*> m_outputRows;
    QList<VPlayProgressItem*> m_preeditRows;
    QButtonGroup* m_timerMode = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QVBoxLayout* m_outputLayout = nullptr;
    QVBoxLayout* m_preeditLayout = nullptr;
    QLabel* m_outputComment = nullptr;
    QLabel* m_preeditComment = nullptr;
    QFrame* m_outputHeader = nullptr;
    QFrame* m_preeditHeader = nullptr;
    VUILIB::VToolButton* m_outputFold = nullptr;
    VUILIB::VToolButton* m_preeditFold = nullptr;
    VUILIB::VToolButton* m_seekAll = nullptr;
    VUILIB::VToolButton* m_countUp = nullptr;
    VUILIB::VToolButton* m_countDown = nullptr;
    // Stands under the output rows while there is exactly one; owned by the page.
    QSpacerItem* m_outputSpacer = nullptr;
    bool m_spacerPlaced = false;
};
