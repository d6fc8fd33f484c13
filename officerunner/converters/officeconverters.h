#pragma once
// The runner's converters for the three document kinds that become files:
// a text document and a presentation become page images "1.png", "2.png",
// ... and "done.txt" in a cache folder, a workbook becomes one sheet cache
// file. Each is registered for its kind of the open message; its convert()
// runs on the runner's worker thread and replies exactly once.

#include "officerunner/runner/officeconverterbase.h"

#include "officerunner/converters/conversionreport.h"

class VWordConverter : public VOfficeConverterBase
{
public:
    VWordConverter(const VOfficeOpenRequest& request, QObject* parent);
    bool convert() override;
};

class VExcelConverter : public VOfficeConverterBase
{
public:
    VExcelConverter(const VOfficeOpenRequest& request, QObject* parent);
    bool convert() override;
};

class VPptImageConverter : public VOfficeConverterBase
{
public:
    VPptImageConverter(const VOfficeOpenRequest& request, QObject* parent);
    bool convert() override;

    // The requested slide image size, fitted to the slide's aspect when the
    // conversion starts.
    int imageWidth = 0;
    int imageHeight = 0;
};

// The log and replies of a converter, as the conversions report through them.
OfficeConversion::Report reportOf(VOfficeConverterBase* converter);

// Registers the three converters above under their open kinds (the runner's
// start-up, officerunner/runner/converterinstall.h).
void registerDocumentConverters();
