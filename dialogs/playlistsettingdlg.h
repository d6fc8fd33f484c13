#pragma once
// The page on which the operator builds a play list: the videos and pictures
// of the library on the left, the ordered play list with each entry's play
// time ("HH:mm:ss") on the right, the list's name and its two options above.
// The page only edits; whoever opens it reads the result and runs the command.

#include "media/playlistmediaitem.h"
#include "ui/dialogcontentbase.h"

#include <QMap>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class VMediaGroup;
class VPlayListEditTreeWidget;
class VPlayListTimeEdit;

namespace VUILIB {
class VToolButton;
}

class VPlayListSettingDlg : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VPlayListSettingDlg(QWidget* parent = nullptr);
    ~VPlayListSettingDlg() override;

    // Fills the media tree; with a play list, also its name, options and entries.
    void setPlayList(VPlayListMediaItem* playlist);
    // The name, options and entries as they stand.
    void getData(st_PlayListParam* record) const;

    void getDialogSize(int& width, int& height) override;
    void setData(void* record) override;
    void getParam(void* record) override;

    // For tests and the operator's keyboard: the trees and the buttons.
    QTreeWidget* mediaTree() const { return m_mediaTree; }
    QTreeWidget* playTree() const;
    QLineEdit* nameEdit() const { return m_name; }

public slots:
    void onMoveToRight();
    void onMoveToLeft();
    void onMoveUp();
    void onMoveDown();
    void onNameEdit(const QString& text);
    void onTimeItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onMediaTreeItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onPlayTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    // The current row's editor gave a new play time (ms).
    void onItemPlayTimeChanged(qint64 ms);
    void onChkUseSamePlayTimeStateChanged(int state);
    void onTimeEditPress(VPlayListTimeEdit* editor);
    void onChkMatchingSystemTime(bool on);
    bool isMatchingSystemTime() const { return m_systemTime; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addGroupRows(QTreeWidgetItem* parent, VMediaGroup* group);
    void addMediaRow(QTreeWidgetItem* parent, VMediaItemBase* media);
    void addPlayRow(VMediaItemBase* media, qint64 playTime);
    VPlayListTimeEdit* makeEditor(QTreeWidgetItem* row, qint64 playTime, bool readOnly);

    QLineEdit* m_name = nullptr;
    QLabel* m_tip = nullptr;
    QCheckBox* m_chkMatchingSystemTime = nullptr;
    QCheckBox* m_chkUseSamePlayTime = nullptr;
    QTreeWidget* m_mediaTree = nullptr;
    VPlayListEditTreeWidget* m_playTree = nullptr;
    VUILIB::VToolButton* m_btnMoveToRight = nullptr;
    VUILIB::VToolButton* m_btnMoveToLeft = nullptr;
    VUILIB::VToolButton* m_btnMoveUp = nullptr;
    VUILIB::VToolButton* m_btnMoveDown = nullptr;
    QMap<VPlayListTimeEdit*, QTreeWidgetItem*> m_editors;
    bool m_sameTime = false;
    bool m_systemTime = false;
};
