#!/usr/bin/env python3
"""An operator's show with documents, end to end: pages at their own shape,
the operation log of what the operator did, the main window's keys.

The real program on a private X server with two monitors and a window
manager, driven only through the mouse and keyboard as in operator_session.py:

- Ctrl+I opens the library's file dialog while the program editor has the
  keyboard focus (a click on the canvas gave it), and takes a portrait text
  document made here by the office suite (an A4 page, a red band across its
  top, a blue one across its bottom);
- the document dragged onto the output display's screen shows, read back
  from the X screen of the output display, as a page of A4's shape as high as
  the screen, not stretched across it;
- a landscape workbook page dropped onto that page replaces it and shows at
  its own landscape shape inside the portrait place;
- the placed page picked on the canvas, its property page shows it; deleted
  with Delete, the page shows nothing of it any more;
- Ctrl+Delete clears the canvas;
- the text document's 属性 page, from its tile's menu, shows (screenshot) its
  pages, kind and page size; a picture's, its format;
- a network address whose host does not resolve fails as it is added, with
  the reason in the operation log;
- the display adapters of 系统设置's 常规设置 (screenshot) name their screens;
- a web page served here, picked in the library's browser (资源 › 添加网站),
  shows its page on its tile, and again after the program ended on SIGTERM
  and its project was recovered (自动恢复);
- a count-down placed from the 小工具 group, its page (screenshot) shows the
  family of its narrow font box cut with an ellipsis;
- the operation log holds a line of each of these acts: the media added, the
  placements, the replacement, the deletion, the canvas cleared, the
  unreachable address.

usage: operator_show.py --program PATH --shots FOLDER
"""

import os
import re
import signal
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from operator_session import (ACTION_TIMEOUT, BUTTON_BLUE, OUTPUT, SCREEN_AREA, START_TIMEOUT,  # noqa: E402
                              OperatorSession, main, rect_of)
from xsession import StepFailed, colour_blobs, near, wait_for  # noqa: E402

# Office conversions on a loaded machine are given time.
OFFICE_TIMEOUT = 180
# The library's tile of an office document.
TILE = (242, 99, 90)
# The 小工具 group's 倒计时 tile.
COUNT_DOWN_TILE = (150, 100, 100)
# The picture made for its 属性 page: one colour, drawn on its tile.
PICTURE = (200, 40, 200)
# The web page served here: one colour, drawn on its tile.
WEB_PAGE = (32, 192, 192)
# A4 and its landscape page, width over height.
A4 = 210 / 297
A4_LANDSCAPE = 297 / 210


def page_html(bands):
    """One page: a coloured band at its top and another at its bottom, white between."""
    top, bottom = bands
    return ("<html><body style=\"margin:0\">"
            "<table width=\"100%%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"%s\" height=\"120\">"
            "&nbsp;</td></tr></table><p style=\"font-size:40pt\">Ostrevane</p>"
            "<table width=\"100%%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin-top:560pt\"><tr>"
            "<td bgcolor=\"%s\" height=\"80\">&nbsp;</td></tr></table></body></html>" % (top, bottom))


def office(folder, source, target_format, extra=()):
    profile = os.path.join(folder, "suite-profile")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", *extra,
                    "--convert-to", target_format, "--outdir", folder, source], check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_documents(folder):
    """A portrait A4 text document and a landscape workbook page, made by the office suite."""
    html = os.path.join(folder, "portrait page.html")
    with open(html, "w", encoding="utf-8") as f:
        f.write(page_html(("#d02020", "#2040d0")))
    office(folder, html, "docx:MS Word 2007 XML", ["--infilter=HTML (StarWriter)"])
    text = os.path.join(folder, "portrait page.docx")
    # The workbook: a few filled cells on an A4 page turned landscape.
    sheet = os.path.join(folder, "landscape sheet.fods")
    with open(sheet, "w", encoding="utf-8") as f:
        f.write("""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="297mm"
   fo:page-height="210mm" style:print-orientation="landscape"/></style:page-layout>
  <style:style style:name="ce1" style:family="table-cell"><style:table-cell-properties
   fo:background-color="#20a040"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pm1"/>
 </office:master-styles>
 <office:body><office:spreadsheet><table:table table:name="Sheet1">
  <table:table-row><table:table-cell table:style-name="ce1" office:value-type="string"><text:p>wide</text:p>
  </table:table-cell><table:table-cell office:value-type="float" office:value="2"><text:p>2</text:p>
  </table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body></office:document>
""")
    office(folder, sheet, "xlsx:Calc MS Excel 2007 XML")
    workbook = os.path.join(folder, "landscape sheet.xlsx")
    for made in (text, workbook):
        if not os.path.exists(made):
            raise StepFailed("the office suite made no %s" % made)
    return text, workbook


def white_page(image, rect):
    """The largest white area in rect, as (x, y, w, h): a page as the output shows it."""
    pages = colour_blobs(image, rect, lambda c: min(c) > 225, 2, 40)
    return pages[0][:4] if pages else None


class ShowSession(OperatorSession):
    def __init__(self, program, shots):
        super().__init__(program, shots)
        self.project_name = "DocShow"
        self.documents = ()
        self.picture = None
        self.tiles = {}
        self.screen = None

    # -- helpers ----------------------------------------------------------

    def editor_and_screen(self):
        _, main = self.main_window()
        editor, canvas = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                                  "the program editor")
        image = self.session.screenshot()
        screens = [b for b in colour_blobs(image, editor, near(SCREEN_AREA, 2), 4) if b[4] >= 16]
        return editor, (screens[0][:4] if screens else canvas)

    def library_tiles(self, colour):
        """The library's tiles (or their pictures) of the colour, left to right."""
        window = self.main_window_now()
        if not window:
            return []
        main = window[1]
        image = self.session.screenshot()
        found = self.locate_editor(image, main)
        if not found:
            return []
        top = found[0][1] + found[0][3]
        lower = (main[0], top, main[2], main[1] + main[3] - top)
        return sorted([b[:4] for b in colour_blobs(image, lower, near(colour, 12), 4, 40) if 60 <= b[2] <= 400])

    def office_tiles(self):
        """The office documents' tiles in the library, left to right."""
        return self.library_tiles(TILE)

    def media_menu(self, *keys):
        """Opens the caption's 资源 menu and takes the entry the keys lead to;
        gives the program's windows from before."""
        window, (x, y, w, h) = self.front()
        before = {w for w, _ in self.program_windows()}
        self.session.click(x + 336, y + 20)
        wait_for(lambda: [w for w, g in self.program_windows() if w not in before and g[3] >= 60],
                 ACTION_TIMEOUT, "the 资源 menu")
        # A menu takes the keys of the window it opened from, which has the focus.
        self.session.key(*keys, "Return")
        return before

    def output_page(self, aspect, what):
        """Waits until the output display shows a white page of the aspect; gives its box."""
        last = {}

        def shown():
            last["page"] = white_page(self.session.screenshot(), rect_of(OUTPUT))
            page = last["page"]
            return page and page[3] >= 60 and abs(page[2] / page[3] - aspect) / aspect < 0.04 and page

        try:
            return wait_for(shown, OFFICE_TIMEOUT, what)
        except StepFailed:
            page = last.get("page")
            raise StepFailed("the output display shows %s, not a page of aspect %.3f%s"
                             % ("a white area %s (aspect %.3f)" % (page, page[2] / page[3]) if page else "no page",
                                aspect, "; the program's last lines:\n" + self.program_log_tail()))

    def add_document(self, path, name):
        """Ctrl+I with the program editor's canvas clicked (its keyboard focus), the document typed in."""
        editor, screen = self.editor_and_screen()
        window, _ = self.front()
        # A spot of the canvas beside the output's screen: a click there picks nothing.
        self.session.click(screen[0] + screen[2] // 2, screen[1] + screen[3] + 12)
        self.session.key("ctrl+i", to=window)
        dialog = self.wait_window("选择文件", "the library's file dialog after Ctrl+I in the program editor")
        self.session.type(path, to=dialog)
        self.shot("file-dialog-" + name)
        self.session.key("Return")
        wait_for(lambda: not self.session.windows("选择文件"), ACTION_TIMEOUT, "the file dialog to close")

    # -- steps ------------------------------------------------------------

    def step_start(self):
        os.makedirs(self.project_folder)
        self.documents = make_documents(self.work)
        self.picture = os.path.join(self.work, "plain picture.png")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x%02x%02x%02x:s=640x360" % PICTURE,
                        "-frames:v", "1", self.picture], check=True, timeout=120)
        self.session.start()
        self.start_program()
        self.shot("start-page")

    def step_add_text_document(self):
        self.add_document(self.documents[0], "text")
        tiles = wait_for(lambda: self.office_tiles(), OFFICE_TIMEOUT, "the text document's tile in the library")
        self.tiles["text"] = tiles[0]
        self.shot("text-document-in-library")

    def step_drag_text_document(self):
        editor, self.screen = self.editor_and_screen()
        tile = self.tiles["text"]
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 2),
                          (self.screen[0] + self.screen[2] // 2, self.screen[1] + self.screen[3] // 2))
        page = self.output_page(A4, "the portrait page on the output display")
        x, y, w, h = rect_of(OUTPUT)
        if page[3] < h * 0.9:
            raise StepFailed("the page %s does not fill the output display's height %d" % (page, h))
        self.shot("text-page-on-output")

    def step_replace_with_workbook(self):
        self.add_document(self.documents[1], "workbook")
        tiles = wait_for(lambda: len(self.office_tiles()) >= 2 and self.office_tiles(), OFFICE_TIMEOUT,
                         "the workbook's tile beside the text document's")
        workbook = [t for t in tiles if t != self.tiles["text"]]
        tile = workbook[0] if workbook else tiles[-1]
        self.tiles["workbook"] = tile
        self.shot("workbook-in-library")
        screen = self.screen
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 2),
                          (screen[0] + screen[2] // 2, screen[1] + screen[3] // 2))
        self.output_page(A4_LANDSCAPE, "the landscape workbook page in the portrait page's place")
        self.shot("workbook-page-on-output")

    def step_delete_clears_the_page(self):
        screen = self.screen
        window, _ = self.front()
        self.session.click(screen[0] + screen[2] // 2, screen[1] + screen[3] // 2)
        self.shot("page-picked")
        self.session.key("Delete", to=window)
        wait_for(lambda: white_page(self.session.screenshot(), rect_of(OUTPUT)) is None, ACTION_TIMEOUT,
                 "the page to leave the output display")
        self.shot("page-deleted")

    def step_clear_canvas(self):
        editor, screen = self.editor_and_screen()
        tile = self.tiles["text"]
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 2),
                          (screen[0] + screen[2] // 2, screen[1] + screen[3] // 2))
        self.output_page(A4, "the portrait page on the output display again")
        window, _ = self.front()
        self.session.click(screen[0] + screen[2] // 2, screen[1] + screen[3] + 12)
        self.session.key("ctrl+Delete", to=window)
        wait_for(lambda: white_page(self.session.screenshot(), rect_of(OUTPUT)) is None, ACTION_TIMEOUT,
                 "the canvas to be cleared by Ctrl+Delete")
        self.shot("canvas-cleared")

    def properties_page(self, tile, name, below):
        """The 属性 page of a library tile, from its menu, where below entries
        follow 属性 at the menu's bottom; a screenshot of it."""
        self.front()
        before = {w for w, _ in self.program_windows()}
        self.session.click(tile[0] + tile[2] // 2, tile[1] + tile[3] // 2, button=3)
        wait_for(lambda: [w for w, g in self.program_windows() if w not in before and g[3] >= 60],
                 ACTION_TIMEOUT, "the menu of the %s's tile" % name)
        self.shot(name + "-menu")
        # Up from nothing chosen starts at the bottom. A menu takes the keys
        # of the window it opened from, which has the focus (front()); the
        # window manager gives a menu none of its own.
        self.session.key(*["Up"] * (below + 1), "Return")
        page = self.wait_window("^属性$", "the %s's 属性 page" % name)
        self.shot(name + "-properties")
        self.session.key("Escape", to=page)
        wait_for(lambda: not self.session.windows("^属性$"), ACTION_TIMEOUT, "the 属性 page to close")

    def step_properties_of_the_text_document(self):
        # 访问文件位置 under its 属性.
        self.properties_page(self.tiles["text"], "document", 1)

    def step_properties_of_a_picture(self):
        self.add_document(self.picture, "picture")
        tile = wait_for(lambda: self.library_tiles(PICTURE), ACTION_TIMEOUT, "the picture's tile in the library")[0]
        # 访问文件位置 and 优化 under its 属性.
        self.properties_page(tile, "picture", 2)

    def step_unreachable_stream(self):
        # Its fifth entry, 添加网络媒体.
        self.media_menu("Down", "Down", "Down", "Down", "Down")
        dialog = self.wait_window("网络地址", "the network media dialog (网络地址)")
        dx, dy, dw, dh = self.session.geometry(dialog)
        self.session.focus(dialog)
        self.session.click(dx + dw // 2, dy + int(dh * 0.43))
        self.session.type("rtsp://camera.invalid/stream1")
        self.shot("network-address")
        self.session.key("Return")
        wait_for(lambda: not self.session.windows("网络地址"), ACTION_TIMEOUT, "the dialog to close")
        wait_for(lambda: re.search(r"\t网络媒体无法打开：rtsp://camera\.invalid/stream1（找不到网络媒体的主机：camera\.invalid）",
                                   self.operation_log()), ACTION_TIMEOUT,
                 "the operation log's line of the unreachable address")
        self.shot("unreachable-stream-failed")

    def step_adapters_name_their_screens(self):
        window, _ = self.front()
        self.session.key("ctrl+k", to=window)
        dialog = self.wait_window("系统设置", "the settings dialog (系统设置)")
        dx, dy, dw, dh = self.session.geometry(dialog)
        # 常规设置 opens first: its adapter list at the top.
        self.session.click(dx + int(dw * 0.60), dy + int(dh * 0.142))
        self.shot("adapters")
        self.session.key("Escape")
        self.session.key("Escape", to=dialog)
        wait_for(lambda: not self.session.windows("系统设置"), ACTION_TIMEOUT, "the settings dialog to close")

    def step_count_down_font_box(self):
        tile = self.gadget_tile(COUNT_DOWN_TILE, 8, "the 倒计时 tile")
        _, screen = self.editor_and_screen()
        target = (screen[0] + screen[2] // 2, screen[1] + screen[3] // 2)
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 3), target)
        # Its page from a double click on it: the font box in its first row.
        self.session.click(target[0], target[1], repeat=2)
        dialog = self.wait_window("^倒计时$", "the count-down's page after a double click on it")
        self.session.focus(dialog)
        self.shot("count-down-font-box")
        self.session.key("Escape", to=dialog)
        wait_for(lambda: not self.session.windows("^倒计时$"), ACTION_TIMEOUT, "the count-down's page to close")

    def step_add_web_page(self):
        folder = os.path.join(self.work, "site")
        os.makedirs(folder)
        with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
            f.write("<html><body style=\"margin:0;background:#%02x%02x%02x\"></body></html>" % WEB_PAGE)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        # A process of the session: its close() ends it with the others.
        self.session.launch("web-server", [sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                                           "--directory", folder])
        # 添加网站, above the last entry 另存为播放预案.
        before = self.media_menu("Up", "Up")
        browser = wait_for(lambda: [(w, g) for w, g in self.program_windows() if w not in before and g[2] >= 400],
                           ACTION_TIMEOUT, "the browser to pick a page in")[0]
        self.session.focus(browser[0])
        bx, by, bw, bh = browser[1]
        self.shot("browser")
        # Its address field: the toolbar's long field under the caption.
        self.session.click(bx + bw // 2, by + 32 + 19)
        self.session.key("ctrl+a")
        self.session.type("http://127.0.0.1:%d/index.html" % port)
        self.session.key("Return")
        wait_for(lambda: colour_blobs(self.session.screenshot(), browser[1], near(WEB_PAGE, 12), 8, 40),
                 ACTION_TIMEOUT, "the page in the browser")
        self.shot("page-in-browser")
        # 确认, the blue button at the toolbar's right end (Return in the
        # address field loads the page again).
        ok = wait_for(lambda: [b for b in colour_blobs(self.session.screenshot(), (bx, by, bw, 80),
                                                       near(BUTTON_BLUE, 24), 2, 4)
                                  if 30 <= b[2] <= 120 and 12 <= b[3] <= 40],
                      ACTION_TIMEOUT, "the browser's 确认 button")[0]
        self.session.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
        wait_for(lambda: browser[0] not in {w for w, g in self.program_windows() if g[0] >= 0 and g[1] >= 0},
                 ACTION_TIMEOUT, "the browser to close on 确认")
        wait_for(lambda: self.library_tiles(WEB_PAGE), ACTION_TIMEOUT, "the web page's tile in the library")
        self.shot("web-page-tile")

    def step_recovered_web_page_tile(self):
        os.kill(self.process.pid, signal.SIGTERM)
        wait_for(lambda: self.process.poll() is not None, START_TIMEOUT, "the program to end on SIGTERM")
        self.reopen_recovered()
        wait_for(lambda: self.library_tiles(WEB_PAGE), ACTION_TIMEOUT,
                 "the recovered web page's tile showing its page")
        self.shot("recovered-web-page-tile")

    def step_log_holds_the_acts(self):
        wanted = {
            "the text document added": r"\t添加素材：portrait page\.docx",
            "the workbook added": r"\t添加素材：landscape sheet\.xlsx",
            "the page placed": r"\t放置：WORD portrait page\.docx",
            "the replacement": r"\t替换：WORD portrait page\.docx → EXCEL landscape sheet\.xlsx",
            "the deletion": r"\t删除节目文件：EXCEL landscape sheet\.xlsx",
            "the canvas cleared": r"\t清空输出画布",
            "the unreachable address": r"\t网络媒体无法打开：rtsp://camera\.invalid/stream1",
        }
        last = {}

        def holds():
            last["log"] = self.operation_log()
            return all(re.search(p, last["log"]) for p in wanted.values())

        try:
            wait_for(holds, ACTION_TIMEOUT, "the operation log's lines of the acts")
            with open(os.path.join(self.shots, "operation-log.txt"), "w", encoding="utf-8") as f:
                f.write(last["log"])
        except StepFailed:
            missing = [w for w, p in wanted.items() if not re.search(p, last.get("log", ""))]
            raise StepFailed("the operation log lacks %s:\n%s" % (", ".join(missing), last.get("log", "")[-3000:]))

    STEPS = [
        ("start the program", "step_start"),
        ("new project through its dialog", "step_new_project"),
        ("Ctrl+I in the program editor adds a portrait text document", "step_add_text_document"),
        ("the text document on the output display's screen keeps A4's shape", "step_drag_text_document"),
        ("a landscape workbook page replaces it at its own shape", "step_replace_with_workbook"),
        ("the page picked and deleted with Delete", "step_delete_clears_the_page"),
        ("Ctrl+Delete clears the canvas", "step_clear_canvas"),
        ("the text document's 属性 page", "step_properties_of_the_text_document"),
        ("a picture added with Ctrl+I, its 属性 page", "step_properties_of_a_picture"),
        ("an address that cannot be reached fails as it is added", "step_unreachable_stream"),
        ("the display adapters name their screens", "step_adapters_name_their_screens"),
        ("a web page added through the browser", "step_add_web_page"),
        ("after SIGTERM and 自动恢复 the web page's tile shows its page", "step_recovered_web_page_tile"),
        ("the count-down's page shows its font box", "step_count_down_font_box"),
        ("the operation log holds the acts", "step_log_holds_the_acts"),
        ("closing the program", "step_quit"),
    ]


if __name__ == "__main__":
    sys.exit(main(ShowSession))
