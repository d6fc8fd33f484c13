#pragma once
// A workbook (media kind 0x8000): the runner writes each sheet with its
// column and row edges into a sheet cache file; the item cuts every sheet into
// pages of the clip settings and shows one page at a time. Converted sheets
// are kept in the media file cache, so an unchanged workbook is not converted
// again.

#include "media/office/excelpages.h"
#include "media/office/officemedia.h"

#include <QSharedPointer>

class VOfficeClient;

class VExcelMediaItem final : public VOfficeMedia
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x8000;

    VExcelMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs);
    ~VExcelMediaItem() override;

    bool openDocument() override;
    void readExtra(QDataStream& stream) override;
    void writeExtra(QDataStream& stream) override;
    int pageCount() const override;
    void showSettings(QWidget* parent) override;
    QImage currentImage(bool force) const override;

    void setClipSettings(const st_ExcelClipStru& clip);
    st_ExcelClipStru clipSettings() const;
    QVector<st_ExcelSheetStru> sheets() const;
    void rebuildPages();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
