#pragma once
// A workbook made at test time with Debian's Python and openpyxl, and the
// item that converted it through the real runner, shared by the cases of one
// test program: a real conversion takes seconds, a later item of the same
// workbook reads the media file cache.
//
// The workbook: "Alpha", 24 columns wide (two landscape pages across) with a
// red top-left cell "TOP"; "Beta", one small blue cell "B".

#include "core/appfolders.h"
#include "core/safeobject.h"
#include "media/coremedia.h"
#include "media/office/excelmediaitem.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ExcelTest {

inline const char* kWorkbookScript = R"(
import sys, openpyxl
from openpyxl.styles import PatternFill, Font
wb = openpyxl.Workbook()
a = wb.active
a.title = 'Alpha'
a['A1'] = 'TOP'
a['A1'].fill = PatternFill('solid', fgColor='DD1E1E')
a['A1'].font = Font(bold=True)
for c in range(1, 25):
    a.cell(3, c, 'c%d' % c)
for r in range(4, 12):
    a.cell(r, 1, r)
b = wb.create_sheet('Beta')
b['B2'] = 'B'
b['B2'].fill = PatternFill('solid', fgColor='1E3CC8')
wb.save(sys.argv[1])
)";

// Makes the workbook at path; false (with the reason added) when Python fails.
inline bool makeWorkbook(const QString& path, const QString& extraCell = QString())
{
    QString script = QString::fromUtf8(kWorkbookScript);
    if (!extraCell.isEmpty())
        script.replace(QStringLiteral("wb.save"), QStringLiteral("a['%1'] = 'changed'\nwb.save").arg(extraCell));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    const bool ok = python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit
        && python.exitCode() == 0 && QFileInfo::exists(path);
    if (!ok)
        ADD_FAILURE() << "openpyxl: " << python.readAllStandardError().toStdString();
    return ok;
}

// The runner's log files: one per runner started.
inline int runnerLogCount()
{
    return QDir(appDataPath() + QStringLiteral("/Log/Office")).entryList(QDir::Files).size();
}

inline bool waitForState(VExcelMediaItem* item, int state, int ms = 90000)
{
    return QTest::qWaitFor([&] { return item->initState() == state; }, ms);
}

// The workbook of the process and its first conversion.
struct SharedWorkbook
{
    QTemporaryDir folder;
    QString path;
    bool converted = false;
    QString failure;

    static SharedWorkbook& instance()
    {
        static SharedWorkbook shared;
        return shared;
    }

private:
    SharedWorkbook()
    {
        path = folder.filePath(QStringLiteral("report.xlsx"));
        if (!makeWorkbook(path))
            return;
        std::unique_ptr<VExcelMediaItem> item(new VExcelMediaItem(VSafeObjectRegistry::createGuid(), path, false, 10000));
        item->openDocument();
        converted = waitForState(item.get(), InitReady);
        failure = item->info().excp;
    }
};

}  // namespace ExcelTest
