# The runner's hand on the office suite: a client of the suite's own object
# API (UNO, the suite's Python binding) that the runner starts beside the
# office process it starts. It connects to that process over a named pipe,
# then takes one request per line on standard input and answers each with one
# line of JSON on standard output:
#
#   {"do": "open", "path": p, "filter": f, "hidden": b}  -> {"ok": true}
#       the document, read-only, macros never run, links never updated; f
#       the import filter ("" lets the suite choose)
#   {"do": "pages"}              -> {"pages": n, "width": w, "height": h}
#       pages (text) or slides, and the first one's size in 1/100 mm
#   {"do": "pdf", "file": f, "range": "1-3"}  -> {"ok": true}
#   {"do": "quit"}               -> {"ok": true}, then the suite ends
#
# A failure answers {"error": kind, "message": text}. The first line, once the
# suite answers, is {"connected": true}. The bridge ends with its input.

import json
import sys
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
except Exception as error:  # the suite's Python binding is missing
    sys.stdout.write(json.dumps({"error": "binding", "message": str(error)}) + "\n")
    sys.stdout.flush()
    sys.exit(1)


def answer(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    # The office process starts beside us; the runner bounds the wait.
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            time.sleep(0.1)


class Office:
    def __init__(self, context):
        self.context = context
        self.manager = context.ServiceManager
        self.desktop = self.manager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        self.document = None

    def open(self, request):
        properties = [prop("ReadOnly", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0),
                      prop("Hidden", bool(request.get("hidden", True)))]
        if request.get("filter"):
            properties.append(prop("FilterName", request["filter"]))
        url = uno.systemPathToFileUrl(request["path"])
        self.document = self.desktop.loadComponentFromURL(url, "_blank", 0, tuple(properties))
        if self.document is None:
            return {"error": "open", "message": "the suite could not open the document"}
        return {"ok": True}

    def is_presentation(self):
        return hasattr(self.document, "getDrawPages") and hasattr(self.document, "getPresentation")

    def pages(self, request):
        if self.is_presentation():
            slides = self.document.getDrawPages()
            if slides.getCount() == 0:
                return {"pages": 0, "width": 0, "height": 0}
            first = slides.getByIndex(0)
            return {"pages": slides.getCount(), "width": first.Width, "height": first.Height}
        controller = self.document.getCurrentController()
        count = 0
        try:
            # Going to the last page lays the whole text out: the count is
            # then that of the pages the export makes.
            cursor = controller.getViewCursor()
            cursor.jumpToLastPage()
            count = cursor.getPage()
            cursor.jumpToFirstPage()
        except Exception:
            pass
        try:
            count = max(count, controller.PageCount)
        except Exception:
            pass
        return {"pages": count, "width": 0, "height": 0}

    def pdf(self, request):
        data = uno.Any("[]com.sun.star.beans.PropertyValue", (prop("PageRange", request.get("range", "")),))
        name = "impress_pdf_Export" if self.is_presentation() else "writer_pdf_Export"
        properties = (prop("FilterName", name), prop("FilterData", data))
        uno.invoke(self.document, "storeToURL", (uno.systemPathToFileUrl(request["file"]), properties))
        return {"ok": True}

    def quit(self, request):
        try:
            if self.document is not None:
                self.document.close(True)
        except Exception:
            pass
        try:
            self.desktop.terminate()
        except Exception:
            pass
        return {"ok": True}


def main():
    office = Office(connect(sys.argv[1]))
    answer({"connected": True})
    handlers = {"open": office.open, "pages": office.pages, "pdf": office.pdf, "quit": office.quit}
    for line in sys.stdin:
        try:
            request = json.loads(line)
            name = request.get("do") if isinstance(request, dict) else None
            handler = handlers.get(name)
            if handler is None:
                answer({"error": "request", "message": "unknown request"})
                continue
            if name not in ("open", "quit") and office.document is None:
                answer({"error": "request", "message": "no document"})
                continue
            answer(handler(request))
            if name == "quit":
                return
        except Exception as error:
            answer({"error": "exception", "message": str(error)})


main()
