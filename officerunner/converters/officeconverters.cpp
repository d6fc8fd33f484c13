/*
 * Connects the runner's converter classes to the conversion functions. Each convert() passes its
 * path and argument, with a Report made by reportOf(), to one function and returns that function's
 * result; the presentation converter adds the requested image size. Through the Report the
 * conversions log, reply and add finish actions without knowing the converter class.
 * registerDocumentConverters() has to run before these classes can be found by their open kind.
 */
#include "officerunner/converters/officeconverters.h"

#include "officerunner/converters/documentconversion.h"
#include "officerunner/converters/workbookconversion.h"
#include "officerunner/runner/runnerlog.h"

#include <QCoreApplication>

OfficeConversion::Report reportOf(VOfficeConverterBase* converter)
{
    OfficeConversion::Report report;
    report.log = [](const QString& text) { writeRunnerLog(text); };
    // The callbacks hold the bare converter pointer, so neither the report nor a copy of it may be
    // used once the converter is destroyed.
    report.success = [converter](const QString& reason) { return replySuccess(converter, reason); };
    report.failure = [converter](const QString& reason) { return replyFailure(converter, reason); };
    // The action is taken by value and moved on, so what it captured is not copied a second time
    // here.
    report.addFinishAction = [converter](std::function<void()> action) { converter->addFinishAction(std::move(action)); };
    return report;
}

VWordConverter::VWordConverter(const VOfficeOpenRequest& request, QObject* parent)
    : VOfficeConverterBase(request.path, request.target, parent)
{
    writeRunnerLog(QCoreApplication::translate("Dovrelan", "准备打开Word文件:%1, 缓存目录为:%2").arg(path, argument));
}

bool VWordConverter::convert()
{
    return OfficeConversion::convertTextDocument(path, argument, reportOf(this));
}

VExcelConverter::VExcelConverter(const VOfficeOpenRequest& request, QObject* parent)
    : VOfficeConverterBase(request.path, request.target, parent)
{
    writeRunnerLog(QCoreApplication::translate("Dovrelan", "准备打开Excel文件：%1， 缓存目录为：%2").arg(path, argument));
}

bool VExcelConverter::convert()
{
    return OfficeConversion::convertWorkbook(path, argument, reportOf(this));
}

VPptImageConverter::VPptImageConverter(const VOfficeOpenRequest& request, QObject* parent)
    : VOfficeConverterBase(request.path, request.target, parent), imageWidth(request.width),
      imageHeight(request.height)
{
    writeRunnerLog(
        QCoreApplication::translate("Dovrelan", "正在使用图片缓存转换ppt文件:%1, 缓存目录为:%2").arg(path, argument));
}

bool VPptImageConverter::convert()
{
    // The size goes on as requested; fitting it to the slide's aspect is left to the conversion.
    return OfficeConversion::convertPresentation(path, argument, QSize(imageWidth, imageHeight), reportOf(this));
}

void registerDocumentConverters()
{
    registerOfficeConverter<VWordConverter>(OfficeKindWord);
    registerOfficeConverter<VExcelConverter>(OfficeKindExcel);
    registerOfficeConverter<VPptImageConverter>(OfficeKindPptImages);
}
