/*
 * Reads and changes the layout of the X outputs by running xrandr and working on its text. A
 * query's output is parsed into a list of outputs, from which either the topology is judged or the
 * arguments of a second run are built. A switch therefore runs the tool twice, and stops after the
 * query when no arguments come out.
 */
#include "platform/display.h"

#include <QProcess>
#include <QRegularExpression>
#include <QVector>

namespace OstPlatform {

namespace {

constexpr int kRandrTimeoutMs = 10000;

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool runRandr(const QStringList& arguments, QString* output)
{
    if (!haveDisplay())
        return false;
    QProcess process;
    process.setProgram("xrandr");
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    // Start and finish each get the full time limit. On a timeout the tool is killed and given one
    // more second to end, before the QProcess object is destroyed.
    if (!process.waitForStarted(kRandrTimeoutMs) || !process.waitForFinished(kRandrTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

}  // namespace

QVector<DisplayOutput> parseRandrOutputs(const QString& queryText)
{
    // Mode lines are indented and so never match. "HDMI-1 connected primary 1920x1080+0+0" fills
    // all seven groups; a connected output that is switched off has no geometry, which leaves
    // group 4 empty and the output inactive.
    static const QRegularExpression outputLine(
        R"(^(\S+) (connected|disconnected)( primary)?(?: (\d+)x(\d+)\+(-?\d+)\+(-?\d+))?)");
    QVector<DisplayOutput> outputs;
    for (const QString& line : queryText.split('\n')) {
        const auto m = outputLine.match(line);
        if (!m.hasMatch() || line.startsWith("Screen "))
            continue;
        DisplayOutput out;
        out.name = m.captured(1);
        out.connected = m.captured(2) == "connected";
        out.primary = !m.captured(3).isEmpty();
        out.active = !m.captured(4).isEmpty();
        if (out.active) {
            out.width = m.captured(4).toInt();
            out.height = m.captured(5).toInt();
            out.x = m.captured(6).toInt();
            out.y = m.captured(7).toInt();
        }
        outputs.push_back(out);
    }
    return outputs;
}

int topologyOf(const QVector<DisplayOutput>& outputs)
{
    QVector<DisplayOutput> active;
    for (const DisplayOutput& out : outputs) {
        if (out.active)
            active.push_back(out);
    }
    if (active.isEmpty())
        return TopologyUnknown;
    if (active.size() == 1)
        return TopologySingle;
    // Only the origins are compared: 1920x1080 and 1280x720 both at 0,0 count as a clone, in spite
    // of their sizes.
    for (const DisplayOutput& out : active) {
        if (out.x != active.front().x || out.y != active.front().y)
            return TopologyExtend;
    }
    return TopologyClone;
}

int displayTopology()
{
    QString text;
    if (!runRandr({"--query"}, &text))
        return TopologyUnknown;
    return topologyOf(parseRandrOutputs(text));
}

QStringList displaySwitchArguments(const QString& mode, const QVector<DisplayOutput>& outputs)
{
    QVector<DisplayOutput> connected;
    for (const DisplayOutput& out : outputs) {
        if (!out.connected)
            continue;
        // The primary output goes to the front, since the first one is the anchor for the others;
        // without a primary, xrandr's own order decides.
        if (out.primary)
            connected.prepend(out);
        else
            connected.push_back(out);
    }
    if (connected.isEmpty())
        return {};
    const QString first = connected.front().name;
    QStringList args{"--output", first, "--auto"};
    for (int i = 1; i < connected.size(); ++i) {
        const QString& name = connected[i].name;
        if (mode == "/clone")
            args << "--output" << name << "--auto" << "--same-as" << first;
        else if (mode == "/extend")
            args << "--output" << name << "--auto" << "--right-of" << connected[i - 1].name;
        else if (mode == "/internal")
            args << "--output" << name << "--off";
        else if (mode == "/external")
            args << "--output" << name << "--auto";
        else
            return {};
    }
    if (mode == "/external" && connected.size() > 1) {
        // Index 2 is the "--auto" of the first output. A sole output keeps it, so "/external"
        // never turns off the only connected display.
        args[2] = "--off";
    } else if (mode != "/clone" && mode != "/extend" && mode != "/internal" && mode != "/external") {
        return {};
    }
    return args;
}

bool switchDisplays(const QString& mode)
{
    QString text;
    if (!runRandr({"--query"}, &text))
        return false;
    const QStringList args = displaySwitchArguments(mode, parseRandrOutputs(text));
    if (args.isEmpty())
        return false;
    return runRandr(args, nullptr);
}

}  // namespace OstPlatform
