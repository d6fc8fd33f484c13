#pragma once
// Workbook sheets and how they are cut into pages: the clip settings (page
// size, margins, centring, page order) with their stored and command forms,
// the converted sheets as the runner's sheet cache file holds them, and the
// page cutting shared by the workbook item and its clipping dialog.

#include "core/datapack.h"

#include <QDataStream>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

struct st_ExcelClipStru
{
    QMargins margins{68, 102, 68, 102};
    int pageType = 0;  // 0 landscape, 1 portrait, 2 custom
    QSize pageSize{1124, 794};
    bool hCenter = true;
    bool vCenter = true;
    bool downThenAcross = false;

    bool operator==(const st_ExcelClipStru& other) const = default;
};

// The stored form (the workbook's extra bytes): left, right, top, bottom,
// page type, page size, down-then-across, hCenter, vCenter.
void writeClipSettings(QDataStream& stream, const st_ExcelClipStru& clip);
// False (record unchanged) when the stream runs short.
bool readClipSettings(QDataStream& stream, st_ExcelClipStru& clip);
// The command-argument form: one node with "_key0" … "_key8".
VDataPack packClipSettings(const st_ExcelClipStru& clip);
void unpackClipSettings(const VDataPack& node, st_ExcelClipStru& clip);

struct st_ExcelSheetStru
{
    QString name;
    QImage image;
    QList<double> columnEdges;
    QList<double> rowEdges;
};

// Reads the runner's sheet cache file from the stream; an empty list when the
// stream holds no sheet or breaks off.
QVector<st_ExcelSheetStru> readSheetCache(QDataStream& stream);

// Cut positions of one direction: no band wider than size (size > 0).
QList<double> sheetBands(const QList<double>& edges, double size);

// Why pages cannot be cut with the clip settings (a page size outside 1 to
// 16384 pixels, or margins that leave no content), in the words of the error
// page shown then; empty when they can.
QString clipSettingsProblem(const st_ExcelClipStru& clip);
// The error page's two words: the page size, and margins without content.
QString pageSizeProblemText(QSize size);
QString marginsProblemText();

// One page: renders the page picture each time it is called.
using VExcelPageProducer = std::function<QImage()>;
// The pages of one sheet for the clip settings, in page order. The producers
// share the sheet's picture.
QVector<VExcelPageProducer> cutSheetPages(const std::shared_ptr<const st_ExcelSheetStru>& sheet,
                                          const st_ExcelClipStru& clip);
