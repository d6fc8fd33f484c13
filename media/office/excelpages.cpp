#include "media/office/excelpages.h"

// Placeholder bodies: the page cutting is being written.

void writeClipSettings(QDataStream&, const st_ExcelClipStru&) {}
bool readClipSettings(QDataStream&, st_ExcelClipStru&) { return false; }
VDataPack packClipSettings(const st_ExcelClipStru&) { return VDataPack(); }
void unpackClipSettings(const VDataPack&, st_ExcelClipStru&) {}
QVector<st_ExcelSheetStru> readSheetCache(QDataStream&) { return {}; }
QList<double> sheetBands(const QList<double>&, double) { return {}; }
QVector<VExcelPageProducer> cutSheetPages(const std::shared_ptr<const st_ExcelSheetStru>&, const st_ExcelClipStru&)
{
    return {};
}
