#include "panels/office/officesettingspages.h"

#include "commands/officecommands.h"
#include "core/commandmanager.h"
#include "dialogs/office/excelclipper.h"
#include "dialogs/office/officepropertydialog.h"
#include "media/office/excelmediaitem.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <QCoreApplication>
#include <QPointer>

void runExcelSettings(VOfficeMedia* item, QWidget* parent)
{
    auto* workbook = dynamic_cast<VExcelMediaItem*>(item);
    if (!workbook)
        return;
    // The page works on a copy of the sheets; the item is not touched before Ok.
    auto* page = new VExcelClipper(workbook->sheets());
    page->loadClipSettings(workbook->clipSettings());
    page->loadAutoPlay(workbook);
    VFrameDialog frame(QCoreApplication::translate("VExcelMediaItem", "Excel设置"), page, parent,
                       VFrameDialog::Ok | VFrameDialog::Cancel, VFrameDialog::Ok, 10, false, QMargins(20, 26, 20, 26));
    // Ok closes the frame only when the page takes its settings.
    QPointer<VExcelClipper> clipper(page);
    frame.setButtonHandler([clipper](VFrameDialog::StandardButton code) {
        return code == VFrameDialog::Ok && clipper && !clipper->onOk();
    });
    // The item may go while the frame runs (a peer removes it): found again afterwards.
    QPointer<VExcelMediaItem> alive(workbook);
    if (frame.exec(parent) != VFrameDialog::Ok || !alive)
        return;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::ExcelSetting>(workbook, page->autoPlayChecked(),
                                                                    page->intervalMs(), page->clipSettings()));
}

void runOfficeSettings(VOfficeMedia* item, QWidget* parent)
{
    if (!item)
        return;
    auto* page = new VOfficePropertyDialog(item);
    VFrameDialog frame(QCoreApplication::translate("VOfficePropertyDialog", "设置"), page,
                       VFrameDialog::Ok | VFrameDialog::Cancel, parent);
    QPointer<VOfficeMedia> alive(item);
    if (frame.exec(parent) != VFrameDialog::Ok || !alive)
        return;
    if (item->type() == VPowerPointMediaItem::kMediaType)
        VCMD::runCommand(std::make_shared<CmdImpl::Media::PptSetting>(item, page->isAutoPlay(), page->intervalMs(),
                                                                      page->imageMode() == 1));
    else
        VCMD::runCommand(
            std::make_shared<CmdImpl::Media::WordSetting>(item, page->isAutoPlay(), page->intervalMs()));
}

void installOfficeSettingsServices()
{
    officeMediaServices().showExcelSettings = runExcelSettings;
    officeMediaServices().showOfficeSettings = runOfficeSettings;
}

void registerOfficePages()
{
    // The library's settings action on a document: the item's own settings
    // operation, which opens its page only while the item is ready; the page
    // brings its own frame.
    for (const int kind : {VPowerPointMediaItem::kMediaType, VWordImageMediaItem::kMediaType,
                           VExcelMediaItem::kMediaType})
        registerKindPage({kind, E_KindPage::Settings, "officeSettings", VPageFrame{},
                          [](QWidget* parent, VMediaItemBase* item, const VPageFrame&) {
                              auto* document = dynamic_cast<VOfficeMedia*>(item);
                              if (document)
                                  document->showSettings(parent);
                              return document != nullptr;
                          },
                          E_KindPageMenu::Settings});
}

