#pragma once
// The read-only page of a play list that a program uses: one row per entry
// with its kind's icon, the media's name and the entry's play time; entries
// whose media failed or whose file is missing show the state picture in red.
// Filled once; it does not follow later changes of the list.

#include "ui/dialogcontentbase.h"

class QTreeWidget;
class VPlayListMediaItem;

class VPlayListPropertyWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VPlayListPropertyWidget(QWidget* parent = nullptr);

    // The entries of the play list (a VPlayListMediaItem); null leaves the tree empty.
    void setData(void* playlist) override;
    void setPlayList(VPlayListMediaItem* playlist);

    QTreeWidget* mediaTree() const { return m_mediaTree; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* m_mediaTree = nullptr;
};
