#!/usr/bin/env python3
"""Office documents whose pictures and data lie at an address: the office
tests make them at test time to see that nothing is fetched from there.

usage: linkeddocuments.py FOLDER ADDRESS
  writes, into FOLDER, documents that name ADDRESS (http://host:port):
  linked.docx  a text document with a line of text and a picture that is an
               external relationship (TargetMode="External", <a:blip r:link>)
  linked.xlsx  a workbook with a cell of text, a picture of the same kind in
               its drawing and a cell whose formula fetches the address
               (WEBSERVICE)
  linked.pptx  a presentation whose one slide has such a picture on a grey
               background
  linked.odp   a presentation whose one slide links a picture (draw:image
               xlink:href) on a grey background

Only the Python standard library is used.
"""

import os
import sys
import zipfile

R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def rels(items):
    out = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">')
    for rid, kind, target, external in items:
        out += '<Relationship Id="%s" Type="%s/%s" Target="%s"%s/>' % (
            rid, R, kind, target, ' TargetMode="External"' if external else "")
    return out + "</Relationships>"


def types(overrides):
    out = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
           '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
           '<Default Extension="xml" ContentType="application/xml"/>')
    for part, content in overrides:
        out += '<Override PartName="%s" ContentType="%s"/>' % (part, content)
    return out + "</Types>"


OFFICE = "application/vnd.openxmlformats-officedocument."


def docx(path, picture):
    body = ('<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="%s" '
            'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
            'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>'
            '<w:p><w:r><w:rPr><w:sz w:val="48"/></w:rPr><w:t>Before the picture</w:t></w:r></w:p>'
            '<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1905000" cy="1905000"/><wp:docPr id="1" name="Linked"/>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>'
            '<pic:nvPicPr><pic:cNvPr id="1" name="linked.png"/><pic:cNvPicPr/></pic:nvPicPr>'
            '<pic:blipFill><a:blip r:link="rId5"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
            '<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1905000" cy="1905000"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>'
            '</wp:inline></w:drawing></w:r></w:p>'
            '<w:p><w:r><w:t>After the picture</w:t></w:r></w:p></w:body></w:document>') % R
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types([("/word/document.xml", OFFICE + "wordprocessingml.document.main+xml")]))
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "word/document.xml", False)]))
        z.writestr("word/document.xml", body)
        z.writestr("word/_rels/document.xml.rels", rels([("rId5", "image", picture, True)]))


def xlsx(path, picture, data):
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s"' % R
    drawing = ('<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
               'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><xdr:twoCellAnchor>'
               '<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff>'
               '</xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row>'
               '<xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Linked"/>'
               '<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:link="rId1"/><a:stretch><a:fillRect/>'
               '</a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1828800" cy="1828800"/>'
               '</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>'
               '</xdr:twoCellAnchor></xdr:wsDr>') % R
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types([
            ("/xl/workbook.xml", OFFICE + "spreadsheetml.sheet.main+xml"),
            ("/xl/worksheets/sheet1.xml", OFFICE + "spreadsheetml.worksheet+xml"),
            ("/xl/drawings/drawing1.xml", OFFICE + "drawing+xml")]))
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml", False)]))
        z.writestr("xl/workbook.xml", '<workbook %s><sheets><sheet name="Linked" sheetId="1" r:id="rId1"/>'
                                      '</sheets></workbook>' % ns)
        z.writestr("xl/_rels/workbook.xml.rels", rels([("rId1", "worksheet", "worksheets/sheet1.xml", False)]))
        z.writestr("xl/worksheets/sheet1.xml",
                   '<worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Before the picture</t></is>'
                   '</c></row><row r="2"><c r="A2" t="str"><f>WEBSERVICE("%s")</f><v>kept</v></c></row>'
                   '</sheetData><drawing r:id="rId1"/></worksheet>' % (ns, data))
        z.writestr("xl/worksheets/_rels/sheet1.xml.rels", rels([("rId1", "drawing", "../drawings/drawing1.xml", False)]))
        z.writestr("xl/drawings/drawing1.xml", drawing)
        z.writestr("xl/drawings/_rels/drawing1.xml.rels", rels([("rId1", "image", picture, True)]))


def pptx(path, picture):
    ns = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s" '
          'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"' % R)
    tree = ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr/>%s</p:spTree></p:cSld>')
    picture_shape = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="Linked"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
                     '<p:blipFill><a:blip r:link="rId5"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
                     '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="1828800"/></a:xfrm>'
                     '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    background = ('<p:bg><p:bgPr><a:solidFill><a:srgbClr val="808080"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types([
            ("/ppt/presentation.xml", OFFICE + "presentationml.presentation.main+xml"),
            ("/ppt/slides/slide1.xml", OFFICE + "presentationml.slide+xml"),
            ("/ppt/slideLayouts/slideLayout1.xml", OFFICE + "presentationml.slideLayout+xml"),
            ("/ppt/slideMasters/slideMaster1.xml", OFFICE + "presentationml.slideMaster+xml")]))
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml", False)]))
        z.writestr("ppt/presentation.xml",
                   '<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                   '</p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
                   '<p:sldSz cx="9144000" cy="5143500"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % ns)
        z.writestr("ppt/_rels/presentation.xml.rels", rels([("rId1", "slideMaster", "slideMasters/slideMaster1.xml", False),
                                                           ("rId2", "slide", "slides/slide1.xml", False)]))
        z.writestr("ppt/slideMasters/slideMaster1.xml",
                   '<p:sldMaster %s>%s<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
                   'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
                   'hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
                   '</p:sldLayoutIdLst></p:sldMaster>' % (ns, tree % ""))
        z.writestr("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                   rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml", False)]))
        z.writestr("ppt/slideLayouts/slideLayout1.xml", '<p:sldLayout %s>%s</p:sldLayout>' % (ns, tree % ""))
        z.writestr("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                   rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml", False)]))
        z.writestr("ppt/slides/slide1.xml", '<p:sld %s>%s</p:sld>'
                   % (ns, (tree % picture_shape).replace("<p:cSld>", "<p:cSld>" + background)))
        z.writestr("ppt/slides/_rels/slide1.xml.rels",
                   rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml", False),
                         ("rId5", "image", picture, True)]))


def odp(path, picture):
    content = ('<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
               'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
               'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
               'xmlns:xlink="http://www.w3.org/1999/xlink" '
               'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2">'
               '<office:automatic-styles><style:style style:name="dp1" style:family="drawing-page">'
               '<style:drawing-page-properties draw:fill="solid" draw:fill-color="#808080"/></style:style>'
               '</office:automatic-styles><office:body><office:presentation>'
               '<draw:page draw:name="one" draw:style-name="dp1"><draw:frame svg:x="1in" svg:y="1in" '
               'svg:width="2in" svg:height="2in"><draw:image xlink:href="%s" xlink:type="simple" xlink:show="embed" '
               'xlink:actuate="onLoad"/></draw:frame></draw:page></office:presentation></office:body>'
               '</office:document-content>') % picture
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.presentation", zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml",
                   '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                   'manifest:version="1.2"><manifest:file-entry manifest:full-path="/" '
                   'manifest:media-type="application/vnd.oasis.opendocument.presentation"/>'
                   '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                   '</manifest:manifest>')
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


def main():
    folder, address = sys.argv[1], sys.argv[2].rstrip("/")
    docx(os.path.join(folder, "linked.docx"), address + "/text-picture.png")
    xlsx(os.path.join(folder, "linked.xlsx"), address + "/sheet-picture.png", address + "/sheet-data")
    pptx(os.path.join(folder, "linked.pptx"), address + "/slide-picture.png")
    odp(os.path.join(folder, "linked.odp"), address + "/odp-picture.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
