// Import of one sheet of a spreadsheet workbook. The headless office suite
// converts the workbook to HTML (one table per sheet that holds anything,
// merged cells as row and column spans, and a chart or picture in the cell
// at its anchor, spanning the cells it covers); the chosen sheet's table goes
// through the HTML paste, so the cells' texts and merges arrive (a picture's
// span is no merge: its cells stay single) while the
// workbook's sizes, fonts and colours do not. The conversion runs while the
// user interface stays live behind a busy overlay that takes all input.
#include "panels/table/tableview.h"

#include "dialogs/loadingdlg.h"
#include "panels/table/selectsheetdlg.h"
#include "panels/table/tablemodel.h"
#include "platform/officeconvert.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The overlay of a running import; while the view has one, no second import
// starts.
const char kBusyOverlayName[] = "tableImportBusy";
// Converting a large workbook may take long on a loaded machine.
constexpr int kConversionTimeoutMs = 180000;
// The longest HTML of one sheet that is read.
constexpr int kMaxSheetHtml = 2000000;
// The converted workbook (every sheet) is not read past this size.
constexpr qint64 kMaxConvertedBytes = 64 * 1024 * 1024;

// The tables of the converted workbook, one per sheet that holds anything,
// in sheet order.
QStringList sheetTables(const QString& html)
{
    static const QRegularExpression tablePattern(QStringLiteral("<table\\b.*?</table\\s*>"),
                                                 QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::DotMatchesEverythingOption);
    QStringList tables;
    auto matches = tablePattern.globalMatch(html);
    while (matches.hasNext())
        tables << matches.next().captured(0);
    return tables;
}

// One sheet's table as a document for the HTML paste, without what would
// otherwise become text of its cells: an empty cell's line break and the
// cells' comments.
QString cleanedTable(QString table)
{
    static const QRegularExpression comments(QStringLiteral("<comment\\b.*?</comment\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    // A line break standing alone in a cell, between its opening tags and
    // its closing tags, marks the cell empty.
    static const QRegularExpression loneBreak(
        QStringLiteral("(<td\\b[^>]*>(?:\\s*<[a-z][^>]*>)*)\\s*<br\\s*/?>\\s*((?:</[a-z]+\\s*>\\s*)*</td\\s*>)"),
        QRegularExpression::CaseInsensitiveOption);
    table.remove(comments);
    table.replace(loneBreak, QStringLiteral("\\1\\2"));
    return QStringLiteral("<html><body>") + table + QStringLiteral("</body></html>");
}

// Rows x columns of the first table of the HTML; -1 without one.
qint64 tableCells(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    auto* table = frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames.first());
    return table ? qint64(table->rows()) * table->columns() : -1;
}

void warnTooLarge()
{
    VTipDlg::warning(QApplication::activeWindow(), VTableView::tr("提示"), VTableView::tr("内容过大，无法导入！！"));
}

}  // namespace

void VTableView::importExcel(const QString& path)
{
    if (findChild<VLoadingDlg*>(QLatin1String(kBusyOverlayName)))
        return;
    QPointer<VTableView> self(this);

    // The conversion comes first and changes nothing; the view may be gone
    // when it ends (its editor closed meanwhile).
    QTemporaryDir output;
    OstPlatform::OfficeConversionResult converted;
    if (!output.isValid()) {
        converted.error = QStringLiteral("no temporary folder for the conversion");
    } else if (!QFileInfo(path).isFile()) {
        converted.error = QStringLiteral("no such workbook: %1").arg(path);
    } else {
        // Without a compositing manager the overlay shows a picture of the
        // editor taken as it starts: the editor is painted anew first, so
        // that what a just-closed file dialog covered is not in the picture.
        window()->repaint();
        auto* busy = new VLoadingDlg(this);
        busy->setObjectName(QLatin1String(kBusyOverlayName));
        busy->setText(tr("正在读取Excel文档..."));
        busy->setWindowModality(Qt::ApplicationModal);
        busy->start();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        OstPlatform::OfficeConverter converter;
        converted = converter.run({path, QStringLiteral("html:HTML (StarCalc)"), output.path(), kConversionTimeoutMs});
        QApplication::restoreOverrideCursor();
        if (!self)
            return;
        delete busy;
    }

    // The import is one undo step; the table is emptied first, whatever follows.
    UndoStepGuard step(this);
    clearSpans();
    m_spans.clear();
    m_model->cells().clear();
    viewport()->update();

    QString html;
    if (converted.ok) {
        QFile file(converted.outputFile);
        if (file.size() > kMaxConvertedBytes) {
            warnTooLarge();
            return;
        }
        if (file.open(QIODevice::ReadOnly))
            html = QString::fromUtf8(file.readAll());
        else
            converted.ok = false;
    }
    if (!converted.ok) {
        qWarning() << "VTableView: the workbook could not be converted:" << converted.error;
        VTipDlg::information(this, tr("提示"), tr("无法打开Excel"));
        return;
    }
    const QStringList tables = sheetTables(html);
    html.clear();
    // A workbook whose sheets are all empty has nothing to import.
    if (tables.isEmpty())
        return;

    int sheet = 1;
    if (tables.size() > 1) {
        VSelectSheetDlg choice(tables.size(), this);
        choice.exec();
        if (!self)
            return;
        sheet = qBound(1, choice.sheetNumber(), int(tables.size()));
    }
    const QString& table = tables.at(sheet - 1);
    if (table.size() >= kMaxSheetHtml) {
        warnTooLarge();
        return;
    }
    const QString sheetHtml = cleanedTable(table);
    if (tableCells(sheetHtml) > VTableModel::MaxCells) {
        warnTooLarge();
        return;
    }
    // Merges come from the workbook's merged cells only: a chart or picture
    // on the sheet is not one.
    const QSize pasted = pasteHtml(sheetHtml, m_model->index(0, 0), false);
    if (pasted.isValid() && !pasted.isEmpty()) {
        setRowCount(pasted.height());
        setColumnCount(pasted.width());
    }
}
