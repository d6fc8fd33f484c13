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
#   {"do": "show", "width": w, "height": h}
#       -> {"slides": n, "slideWidth": sw, "slideHeight": sh, "position": 1}
#       plays the presentation's slide show in the document's window, which
#       takes the whole screen of w x h pixels (no menus, bars or panes);
#       the slides' size in 1/100 mm
#   {"do": "next"} / {"do": "previous"} / {"do": "goto", "slide": n}
#       -> {"ok": true, "position": p}; the show's controller: next and
#       previous effect (the show loops both ways), go to slide n (from 1);
#       answered once the suite's main thread has had its turn to paint the
#       step ("stalled": true when it did not come to it within 5 s)
#   {"do": "position"}           -> {"position": n}  the slide shown, from 1
#   {"do": "quit"}               -> {"ok": true}, then the suite ends
#
# A failure answers {"error": kind, "message": text}. A request's "id", when it
# has one, comes back in its answer: the runner tells a late answer to a
# request it stopped waiting for from the one it waits for. The first line,
# once the suite answers, is {"connected": true}. The bridge ends with its input.

import json
import sys
import threading
import time

try:
    import uno
    import unohelper
    from com.sun.star.awt import XCallback
    from com.sun.star.beans import PropertyValue
    from com.sun.star.presentation import XSlideShowListener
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


class Turn(unohelper.Base, XCallback):
    # Called by the suite's main thread once it reaches the call posted to it.
    def __init__(self):
        self.done = threading.Event()

    def notify(self, data):
        self.done.set()


class ShowWatch(unohelper.Base, XSlideShowListener):
    # What the show tells its listeners (on the binding's own thread): whether
    # it is at rest, and whether it took a step asked of it. A step taken
    # while a transition or an effect still runs only ends it, so the commands
    # wait for rest. A transition runs from its start until the slide's
    # animations have ended (a slide without steps) or its first animation
    # begins; the effect of a step on the slide from the step until every
    # animation it began has ended, or the slide's animations have.
    def __init__(self):
        self.lock = threading.Lock()
        self.moving = False
        self.effect = False  # the effect of a step runs
        self.since = 0.0     # when the transition or the effect began
        self.begun = 0
        self.ended = 0
        self.told = 0        # events so far
        self.took = 0        # the last event that began something (the step taken)
        self.finished = 0    # the last end of the slide's animations

    def rest(self):
        with self.lock:
            self.moving = False
            self.effect = False

    def step(self, effect):
        # Marks a step about to be asked for: the events after the mark are
        # its own. A step on the slide runs its effect from now on.
        with self.lock:
            if effect:
                self.moving = True
                self.effect = True
                self.since = time.monotonic()
                self.begun = 0
                self.ended = 0
            return self.told

    def answer(self, mark):
        # True once the step of mark was taken, False once the show only
        # ended what ran, None while it has not said.
        with self.lock:
            if self.took > mark:
                return True
            if self.finished > mark:
                return False
            return None

    def slideTransitionStarted(self):
        with self.lock:
            self.told += 1
            self.took = self.told
            self.moving = True
            self.effect = False
            self.since = time.monotonic()

    def slideTransitionEnded(self):
        with self.lock:
            self.told += 1
            if not self.effect:
                self.moving = False

    def paused(self):
        pass

    def resumed(self):
        pass

    def slideAnimationsEnded(self):
        with self.lock:
            self.told += 1
            self.finished = self.told
        self.rest()

    def slideEnded(self, reverse):
        pass

    def hyperLinkClicked(self, link):
        pass

    def beginEvent(self, node):
        with self.lock:
            self.told += 1
            self.took = self.told
            if self.effect:
                self.begun += 1
            else:
                self.moving = False

    def endEvent(self, node):
        with self.lock:
            self.told += 1
            if self.effect:
                self.ended += 1
                if self.begun > 0 and self.ended >= self.begun:
                    self.moving = False
                    self.effect = False

    def repeat(self, node):
        pass

    def disposing(self, source):
        self.rest()


class Office:
    def __init__(self, context):
        self.context = context
        self.manager = context.ServiceManager
        self.desktop = self.manager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        self.mainloop = self.manager.createInstanceWithContext("com.sun.star.awt.AsyncCallback", context)
        self.document = None
        self.controller = None
        self.clicks = []
        self.slide = 0
        self.steps = 0
        self.watch = None

    def turn(self, seconds):
        # Posts a call to the suite's main thread and waits until it ran
        # there: what the main thread had queued before (layout, painting,
        # the show's timers) has had its turn. The post also wakes a main
        # thread that sleeps without a deadline: on the X11 back end a wake-up
        # can be lost while another thread runs the suite's event loop (the
        # suite does so itself while it loads a document for a caller of
        # another thread), and the show's timers then never fire again: its
        # controller moves on, its window keeps the old slide. The suite's
        # event loop is never run from this thread for that reason.
        # False when the main thread did not come to it within seconds.
        done = Turn()
        self.mainloop.addCallback(done, None)
        return done.done.wait(seconds)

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

    # --- the slide show ---------------------------------------------------

    def count_clicks(self, slide):
        # The steps a click takes on a slide before the next slide: the
        # groups of its main sequence that wait for a click.
        try:
            root = slide.AnimationNode
            nodes = root.createEnumeration()
            while nodes.hasMoreElements():
                node = nodes.nextElement()
                kind = [p.Value for p in (node.UserData or ()) if p.Name == "node-type"]
                if kind and kind[0] == 4:  # the main sequence
                    groups = node.createEnumeration()
                    count = 0
                    while groups.hasMoreElements():
                        group = groups.nextElement()
                        if not isinstance(group.Begin, float):
                            count += 1
                    return count
        except Exception:
            pass
        return 0

    def show(self, request):
        if not self.is_presentation():
            return {"error": "show", "message": "not a presentation"}
        slides = self.document.getDrawPages()
        count = slides.getCount()
        if count == 0:
            return {"error": "empty", "message": "no slide"}
        first = slides.getByIndex(0)
        self.clicks = [self.count_clicks(slides.getByIndex(i)) for i in range(count)]
        # The show plays in the document's window, which takes the whole
        # screen (w x h pixels, the X server's own) without menus or bars.
        # (A full-screen show of its own window stands still on a screen
        # where nobody gives that window the focus.)
        frame = self.document.getCurrentController().getFrame()
        frame.LayoutManager.setVisible(False)
        width, height = int(request["width"]), int(request["height"])
        frame.getContainerWindow().setPosSize(0, 0, width, height, 15)
        # The show takes the view's size when it starts: the main thread lays
        # the window out first.
        deadline = time.monotonic() + float(request.get("timeout", 30))
        while time.monotonic() < deadline:
            self.turn(1.0)
            area = frame.getComponentWindow().getPosSize()
            if area.Width == width and area.Height == height:
                break
        self.turn(5.0)
        presentation = self.document.getPresentation()
        # It loops, and moves only when told: no timings, no pen, no pointer.
        presentation.IsFullScreen = False
        presentation.IsEndless = True
        presentation.Pause = 0
        presentation.IsMouseVisible = False
        presentation.IsAlwaysOnTop = False
        presentation.IsAutomatic = False
        presentation.StartWithNavigator = False
        presentation.UsePen = False
        presentation.AllowAnimations = True
        presentation.IsTransitionOnClick = True
        presentation.IsShowAll = True
        presentation.start()
        self.controller = None
        deadline = time.monotonic() + float(request.get("timeout", 30))
        while time.monotonic() < deadline:
            self.controller = presentation.getController()
            if self.controller is not None and self.controller.isRunning():
                break
            time.sleep(0.05)
        if self.controller is None:
            return {"error": "show", "message": "the slide show did not start"}
        self.turn(5.0)
        # Nobody gives the show's window the focus on a screen of its own:
        # the show is made the active one, or it would not move.
        self.controller.activate()
        self.watch = ShowWatch()
        self.controller.addSlideShowListener(self.watch)
        self.slide = 0
        self.steps = 0
        return {"slides": count, "slideWidth": first.Width, "slideHeight": first.Height, "position": self.position_now()}

    def waiting(self, seconds, done):
        # What done() gives once it gives something other than None, or None
        # after seconds. The show moves on the suite's main thread, in its own
        # timers: that thread is woken every 100 ms meanwhile, as in turn(),
        # in case its wake-up was lost (a transition would never end).
        deadline = time.monotonic() + seconds
        wake = 0.0
        while True:
            result = done()
            if result is not None:
                return result
            now = time.monotonic()
            if now >= deadline:
                return None
            if now >= wake:
                self.mainloop.addCallback(Turn(), None)
                wake = now + 0.1
            time.sleep(0.01)

    def still(self):
        # Until the transition that runs has ended (at most 10 s) or the
        # effect of the last step (at most 3 s: an effect may repeat until
        # the next step).
        watch = self.watch
        if watch is None:
            return

        def settled():
            if not watch.moving:
                return True
            if time.monotonic() - watch.since >= (3.0 if watch.effect else 10.0):
                return False
            return None

        if not self.waiting(10.0, settled):
            watch.rest()

    def take(self, effect):
        # One next step: whether the show took it (a transition or an effect
        # began) within 5 s. One that only ended what still ran, or of which
        # the show said nothing, was not taken.
        if self.watch is None:
            self.controller.gotoNextEffect()
            return True
        mark = self.watch.step(effect)
        self.controller.gotoNextEffect()
        return self.waiting(5.0, lambda: self.watch.answer(mark)) is True

    def arrived(self, index, seconds):
        # Whether the show is on slide index within the time given.
        deadline = time.monotonic() + seconds
        while self.controller.getCurrentSlideIndex() != index:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.01)
        return True

    def reach(self, index):
        # The show changes slides in its own time: the slide it is on once
        # it took the step towards index, or after a short wait. A slide
        # other than the one expected is followed with none of its steps.
        self.arrived(index, 1.0)
        actual = self.controller.getCurrentSlideIndex()
        if actual >= 0 and actual != index:
            self.slide = actual
            self.steps = 0

    def position_now(self):
        index = self.controller.getCurrentSlideIndex()
        return index + 1 if index >= 0 else 0

    def moved(self):
        # The answer to a slide command, once the main thread had its turn
        # to paint the step (the show's own timers run there).
        answer = {"ok": True, "position": self.position_now()}
        if not self.turn(5.0):
            answer["stalled"] = True
        return answer

    def follow(self):
        # The slide the show is on now; a slide reached otherwise than by
        # our commands (timings, a hyperlink) starts with none of its steps.
        index = self.controller.getCurrentSlideIndex()
        if index >= 0 and index != self.slide:
            self.slide = index
            self.steps = 0
        return self.slide

    def next(self, request):
        self.still()
        before = self.follow()
        effect = self.steps < self.clicks[self.slide]
        if effect:
            self.steps += 1
        else:
            self.slide = (self.slide + 1) % len(self.clicks)
            self.steps = 0
        # A step that only ended a transition or an effect the suite had not
        # finished (its main thread lags on a busy machine), or that came
        # before the slide took steps, leaves the show where it was: it is
        # taken again once the show is at rest.
        if not self.take(effect):
            self.still()
            if effect or self.controller.getCurrentSlideIndex() == before:
                self.take(effect)
        self.reach(self.slide)
        return self.moved()

    def previous(self, request):
        self.still()
        self.follow()
        if self.steps > 0:
            self.steps -= 1
            self.controller.gotoPreviousEffect()
        elif self.slide == 0:
            # The show loops both ways: before the first slide comes the
            # last, with all its steps taken, as after the last the first.
            self.slide = len(self.clicks) - 1
            self.steps = self.clicks[self.slide]
            self.controller.gotoSlideIndex(self.slide)
            self.reach(self.slide)
            for _ in range(self.steps):
                self.still()
                self.take(True)
        else:
            # The previous slide comes back with all its steps taken.
            self.slide -= 1
            self.steps = self.clicks[self.slide]
            self.controller.gotoPreviousEffect()
            self.reach(self.slide)
        return self.moved()

    def goto(self, request):
        slide = int(request["slide"]) - 1
        if slide < 0 or slide >= len(self.clicks):
            return {"error": "range", "message": "no slide %d of %d" % (slide + 1, len(self.clicks))}
        self.still()
        self.slide = slide
        self.steps = 0
        self.controller.gotoSlideIndex(slide)
        self.reach(slide)
        return self.moved()

    def position(self, request):
        # Asked again and again while the show is copied: each time the main
        # thread is woken as well, in case its wake-up was lost meanwhile.
        self.mainloop.addCallback(Turn(), None)
        return {"position": self.position_now()}

    def quit(self, request):
        try:
            if self.controller is not None:
                self.document.getPresentation().end()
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
    handlers = {"open": office.open, "pages": office.pages, "pdf": office.pdf, "show": office.show,
                "next": office.next, "previous": office.previous, "goto": office.goto,
                "position": office.position, "quit": office.quit}
    for line in sys.stdin:
        request = None
        try:
            request = json.loads(line)
            if not isinstance(request, dict):
                request = None
            name = request.get("do") if request is not None else None

            def reply(message):
                if request is not None and "id" in request:
                    message["id"] = request["id"]
                answer(message)

            handler = handlers.get(name)
            if handler is None:
                reply({"error": "request", "message": "unknown request"})
                continue
            if name not in ("open", "quit") and office.document is None:
                reply({"error": "request", "message": "no document"})
                continue
            if name in ("next", "previous", "goto", "position") and office.controller is None:
                reply({"error": "request", "message": "no slide show"})
                continue
            reply(handler(request))
            if name == "quit":
                return
        except Exception as error:
            failure = {"error": "exception", "message": str(error)}
            if request is not None and "id" in request:
                failure["id"] = request["id"]
            answer(failure)


main()
