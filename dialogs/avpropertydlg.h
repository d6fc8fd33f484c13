#pragma once
// The read-only property page of a media file: name, folder, duration, codec,
// resolution and size, as the program knows them when the page opens; a
// document gives its pages for the duration, its kind and format for the
// codec and its pages' resolution. Run in the dialog frame (no buttons) by
// the media library's entries.

#include "ui/dialogcontentbase.h"

class QLabel;

class VAVPropertyDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    VAVPropertyDlg();

    QLabel* nameLabel() const { return m_name; }
    QLabel* folderLabel() const { return m_folder; }
    QLabel* durationLabel() const { return m_duration; }
    QLabel* codecLabel() const { return m_codec; }
    QLabel* resolutionLabel() const { return m_resolution; }
    QLabel* sizeLabel() const { return m_size; }

public slots:
    // The record is the media item (VMediaItemBase*); null leaves the page empty.
    void setData(void* record) override;

private:
    QLabel* m_name = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_codec = nullptr;
    QLabel* m_resolution = nullptr;
    QLabel* m_size = nullptr;
};
