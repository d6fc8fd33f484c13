#pragma once
// Presentations for the office tests, written at test time as flat
// OpenDocument XML (LibreOffice opens ".fodp" as it is): 16:9 pages of 10 x
// 5.625 inches without margins, the master page "Default" on the drawing-page
// style masterStyle.

#include <QByteArray>

namespace OfficeTestDocs {

// styles: the automatic styles after the page layout; pages: the draw:page
// elements.
inline QByteArray flatPresentation(const QByteArray& styles, const QByteArray& masterStyle, const QByteArray& pages)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0"
 xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0in" fo:margin-bottom="0in"
   fo:margin-left="0in" fo:margin-right="0in" fo:page-width="10in" fo:page-height="5.625in" style:print-orientation="landscape"/></style:page-layout>
)") + styles + R"( </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1" draw:style-name=")" +
           masterStyle + R"("/></office:master-styles>
 <office:body><office:presentation>
)" + pages + R"( </office:presentation></office:body></office:document>
)";
}

// A drawing-page style of one solid colour ("#rrggbb"); transition: more
// attributes of the page's properties (its slide transition).
inline QByteArray pageStyle(const QByteArray& name, const QByteArray& colour, const QByteArray& transition = {})
{
    return "  <style:style style:name=\"" + name + "\" style:family=\"drawing-page\"><style:drawing-page-properties "
           "draw:fill=\"solid\" draw:fill-color=\"" + colour + "\"" + (transition.isEmpty() ? QByteArray() : " " + transition) +
           "/></style:style>\n";
}

// A graphic style: filled with colour, or unfilled when colour is empty; no outline.
inline QByteArray graphicStyle(const QByteArray& name, const QByteArray& colour)
{
    const QByteArray fill = colour.isEmpty() ? QByteArray("draw:fill=\"none\"")
                                             : "draw:fill=\"solid\" draw:fill-color=\"" + colour + "\"";
    return "  <style:style style:name=\"" + name + "\" style:family=\"graphic\"><style:graphic-properties " + fill +
           " draw:stroke=\"none\"/></style:style>\n";
}

}  // namespace OfficeTestDocs
