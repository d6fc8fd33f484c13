/*
 * Lists the displays with their rectangles, work areas, names and EDID bytes, either from a
 * replacement source or from the X server through RandR. A RandR query opens its own connection,
 * takes the monitors, and adds to each what its first output and the desktop's work area tell;
 * what can't be read is left empty or falls back, without dropping the monitor. Separately, an
 * EDID can be read from a folder tree of connectors, where names are matched by a normalized key
 * because the spellings differ.
 */
#include "platform/displaysource.h"
#include "platform/xconnection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace OstPlatform {

namespace {

DisplayListSource& replacementSource()
{
    static DisplayListSource source;
    return source;
}

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The X display connection for one query; errors of the calls made through it
// are ignored (a vanished output must not end the process).
class XConnection
{
public:
    XConnection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_display = openXConnection();
        if (m_display)
            m_previous = XSetErrorHandler(&ignoreXError);
    }
    ~XConnection()
    {
        if (!m_display)
            return;
        // X errors arrive asynchronously. The sync brings in those of earlier requests while the
        // ignoring handler is still set; without it they could reach the previous handler, whose
        // default ends the process. The handler is shared by the whole process, so it is put back
        // before the connection closes.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        XCloseDisplay(m_display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return m_display; }

private:
    Display* m_display = nullptr;
    XErrorHandler m_previous = nullptr;
};

QString atomName(Display* display, Atom atom)
{
    if (atom == None)
        return {};
    char* name = XGetAtomName(display, atom);
    if (!name)
        return {};
    const QString text = QString::fromLatin1(name);
    XFree(name);
    return text;
}

QByteArray outputEdid(Display* display, RROutput output)
{
    // True asks only for an atom that already exists: None means that no client has named it, so
    // no output can carry the property.
    const Atom edidAtom = XInternAtom(display, "EDID", True);
    if (edidAtom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units.
    const int status = XRRGetOutputProperty(display, output, edidAtom, 0, kMaxEdidBytes / 4, False, False,
                                            AnyPropertyType, &type, &format, &items, &after, &data);
    QByteArray bytes;
    // With format 8 an item is one byte, so items is the length in bytes.
    if (status == Success && data && format == 8 && type == XA_INTEGER)
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(std::min<unsigned long>(items, kMaxEdidBytes)));
    if (data)
        XFree(data);
    return bytes;
}

// The desktop's work area (_NET_WORKAREA of the current desktop), or nothing.
std::optional<QRect> desktopWorkArea(Display* display, Window root)
{
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workArea == None)
        return std::nullopt;
    // Stays 0, the first desktop, when the current one can't be read.
    long desktop = 0;
    const Atom current = XInternAtom(display, "_NET_CURRENT_DESKTOP", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (current != None
        && XGetWindowProperty(display, root, current, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                              &data) == Success
        && data && format == 32 && items == 1)
        desktop = reinterpret_cast<const long*>(data)[0];
    if (data)
        XFree(data);
    // Cleared after the free, so that a second call that fails without setting it does not lead to
    // the same memory being freed twice.
    data = nullptr;
    if (desktop < 0 || desktop > 1024)
        return std::nullopt;
    std::optional<QRect> area;
    // The property holds four values for each desktop: x, y, width and height. Desktop 2 therefore
    // starts at item 8, and an answer with fewer than four items is refused.
    if (XGetWindowProperty(display, root, workArea, desktop * 4, 4, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success
        && data && format == 32 && items == 4) {
        // Format-32 properties arrive as longs.
        const long* v = reinterpret_cast<const long*>(data);
        if (v[2] > 0 && v[3] > 0)
            area = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }
    if (data)
        XFree(data);
    return area;
}

QByteArray readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxEdidBytes);
}

}  // namespace

void setDisplayListSource(DisplayListSource source)
{
    replacementSource() = std::move(source);
}

std::optional<QVector<SourceDisplay>> listSourceDisplays()
{
    if (replacementSource())
        return replacementSource()();
    return randrDisplays();
}

std::optional<QVector<SourceDisplay>> randrDisplays()
{
    XConnection connection;
    Display* display = connection.display();
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitors came with RandR 1.5, so a server offering 1.4 yields nothing.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)
        || major < 1 || (major == 1 && minor < 5))
        return std::nullopt;

    const Window root = DefaultRootWindow(display);
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (!monitors)
        return std::nullopt;
    // May be null; the monitors are then still listed, without EDID and named by their own atom.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    const std::optional<QRect> workArea = desktopWorkArea(display, root);

    QVector<SourceDisplay> displays;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        SourceDisplay d;
        d.monitorRect = QRect(monitor.x, monitor.y, monitor.width, monitor.height);
        d.workRect = d.monitorRect;
        if (workArea) {
            // The work area spans the whole desktop, so each monitor gets its share: with an area
            // of 3840x1040 at 0,0, a 1920x1080 monitor at 1920,0 gets 1920x1040 at 1920,0. A
            // monitor outside the area keeps its full rectangle.
            const QRect inside = d.monitorRect.intersected(*workArea);
            if (!inside.isEmpty())
                d.workRect = inside;
        }
        d.primary = monitor.primary != 0;
        // A monitor may span several outputs; the first one stands for it.
        if (resources && monitor.noutput > 0 && monitor.outputs) {
            if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, monitor.outputs[0])) {
                d.outputName = QString::fromLocal8Bit(info->name, info->nameLen);
                XRRFreeOutputInfo(info);
            }
            d.edid = outputEdid(display, monitor.outputs[0]);
        }
        if (d.outputName.isEmpty())
            d.outputName = atomName(display, monitor.name);
        displays.push_back(d);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XRRFreeMonitors(monitors);
    // Without a primary output the server marks no monitor primary; the first
    // one then serves as the main display, as the toolkit takes it too.
    if (!displays.isEmpty()
        && std::none_of(displays.begin(), displays.end(), [](const SourceDisplay& d) { return d.primary; }))
        displays.front().primary = true;
    return displays;
}

QString connectorKey(const QString& name)
{
    // A type made of letter groups, then an index made of digit groups:
    // "HDMI-A-1", "HDMI1", "eDP-1", "DVI-I-1", "DP-1-2", "Virtual-1".
    static const QRegularExpression pattern(R"(^(?:card\d+-)?([A-Za-z]+(?:-[A-Za-z]+)*)-?(\d+(?:-\d+)*)$)");
    // "card0-HDMI-A-1" gives the type "HDMI-A" and the index "1", and becomes "HDMI:1", the same
    // key as "HDMI-1" or "HDMI1". "DP-1-2" keeps both index groups as "DP:1-2".
    const auto match = pattern.match(name.trimmed());
    if (!match.hasMatch())
        return {};
    QString type = match.captured(1).toUpper().remove('-');
    if (type == "CARD")  // a card's own folder, not a connector
        return {};
    if (type == "HDMIA" || type == "HDMIB")
        type = "HDMI";
    else if (type == "DVII" || type == "DVID" || type == "DVIA")
        type = "DVI";
    else if (type == "DISPLAYPORT")
        type = "DP";
    return type + ':' + match.captured(2);
}

QByteArray readConnectorEdid(const QString& outputName, const QString& drmRoot)
{
    const QString key = connectorKey(outputName);
    if (key.isEmpty())
        return {};
    const QDir root(drmRoot);
    const QStringList entries =
        root.entryList(QStringList{"card*-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (connectorKey(entry) != key)
            continue;
        // The comparison is with the whole word, so "disconnected" does not pass; trimming removes
        // the line end. When several cards have a connector with the same key, the first connected
        // one in name order is taken, even if its EDID turns out empty.
        if (readBounded(root.filePath(entry + "/status")).trimmed() != "connected")
            continue;
        return readBounded(root.filePath(entry + "/edid"));
    }
    return {};
}

}  // namespace OstPlatform
