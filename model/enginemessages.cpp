/*
 * Turns a line of the engine's log into a short message for the operator, or an empty string when
 * no rule knows the line. operatorEngineMessage() strips the time stamp and tries the rules in
 * table order; the first pattern that matches builds the text, often from its captures. The table
 * is built once, on first use, but the texts are translated at each match, so they follow the
 * translation installed at that moment.
 */
#include "model/enginemessages.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <functional>
#include <vector>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VEngineMessages", text);
}

// The reasons the engine gives after "file open failed!!! (name): ".
QString openReason(const QString& reason)
{
    // The reasons are compared exactly, upper and lower case included; one worded differently
    // falls through to the empty result.
    if (reason == QLatin1String("no such file"))
        return tr("文件不存在");
    if (reason == QLatin1String("not a regular file"))
        return tr("不是普通文件");
    if (reason == QLatin1String("input kind not supported"))
        return tr("不支持的输入类型");
    if (reason == QLatin1String("no such capture device") || reason == QLatin1String("no DeckLink capture device"))
        return tr("采集设备不存在");
    if (reason == QLatin1String("no address for the source"))
        return tr("网络屏幕没有地址");
    // Just the start is compared, so details after these words do not matter.
    if (reason.startsWith(QLatin1String("input text too long")))
        return tr("地址过长");
    // Empty tells the caller to show its message without a reason.
    return QString();
}

struct Rule
{
    QRegularExpression pattern;
    std::function<QString(const QRegularExpressionMatch&)> text;
};

const std::vector<Rule>& rules()
{
    static const std::vector<Rule> table = [] {
        std::vector<Rule> r;
        auto add = [&r](const char* pattern, std::function<QString(const QRegularExpressionMatch&)> text) {
            r.push_back({QRegularExpression(QLatin1String(pattern)), std::move(text)});
        };
        // The reason is optional. "file open failed!!! (a.mp4): no such file" captures a.mp4 and
        // the reason, and gives 媒体无法打开：a.mp4（文件不存在）.
        add(R"(^file open failed!!! \((.*)\)(?:: (.*))?$)", [](const QRegularExpressionMatch& m) {
            const QString reason = openReason(m.captured(2));
            // Name and reason go into one arg() call, so a %2 inside a media name is not taken for
            // a place marker.
            return reason.isEmpty() ? tr("媒体无法打开：%1").arg(m.captured(1))
                                    : tr("媒体无法打开：%1（%2）").arg(m.captured(1), reason);
        });
        add(R"(^(.+): the address does not answer$)",
            [](const QRegularExpressionMatch& m) { return tr("网络媒体地址没有应答：%1").arg(m.captured(1)); });
        add(R"(^(.+): no source of this name answers on the network$)",
            [](const QRegularExpressionMatch& m) { return tr("网络屏幕没有应答：%1").arg(m.captured(1)); });
        add(R"(^Capture input \S+ \((.*)\) cannot be opened$)",
            [](const QRegularExpressionMatch& m) { return tr("采集设备无法打开：%1").arg(m.captured(1)); });
        // The pattern has no end anchor, so whatever follows these words is accepted and dropped.
        add(R"(^(audio|video) decoder open failed!!!)", [](const QRegularExpressionMatch& m) {
            return m.captured(1) == QLatin1String("audio") ? tr("音频解码器无法打开") : tr("视频解码器无法打开");
        });
        add(R"(^Video format (\S+) cannot be shown)",
            [](const QRegularExpressionMatch& m) { return tr("视频格式%1无法显示，其画面被丢弃").arg(m.captured(1)); });
        add(R"(^Play list \S+: entry \d+ \(id \d+\) could not be opened and is skipped$)",
            [](const QRegularExpressionMatch&) { return tr("播放列表中的一项无法打开，已跳过"); });
        // The captured reason is passed on in the engine's own words, untranslated.
        add(R"(^COutput: the output failed \((.*)\) and ends$)",
            [](const QRegularExpressionMatch& m) { return tr("输出流失败，已停止（%1）").arg(m.captured(1)); });
        add(R"(^Output (.*): writing failed)",
            [](const QRegularExpressionMatch& m) { return tr("输出流写入失败：%1").arg(m.captured(1)); });
        add(R"(^The live preview stream could not be set up$)",
            [](const QRegularExpressionMatch&) { return tr("平板预览流无法建立"); });
        add(R"(^SDL audio init failed)", [](const QRegularExpressionMatch&) { return tr("声音输出无法启动"); });
        add(R"(^Time sync server (\S+) cannot be resolved$)",
            [](const QRegularExpressionMatch& m) { return tr("时间同步服务器无法解析：%1").arg(m.captured(1)); });
        add(R"(^Time sync master cannot bind port (\d+)$)",
            [](const QRegularExpressionMatch& m) { return tr("时间同步主机无法使用端口%1").arg(m.captured(1)); });
        add(R"(^ExtendMonitor: )", [](const QRegularExpressionMatch&) { return tr("显示模式无法切换（xrandr程序出错）"); });
        add(R"(^SaveVideoSnapshot: no ffmpeg program$)",
            [](const QRegularExpressionMatch&) { return tr("无法截取视频画面：找不到ffmpeg程序"); });
        add(R"(^The render thread could not be started$)",
            [](const QRegularExpressionMatch&) { return tr("渲染线程无法启动"); });
        return r;
    }();
    return table;
}

}  // namespace

QString operatorEngineMessage(const QString& line)
{
    // Matches a stamp such as "[10:20:30:456] ". It has to be removed first, since the patterns
    // are anchored to the start of the text.
    static const QRegularExpression time(QStringLiteral(R"(^\[\d\d:\d\d:\d\d:\d{3}\]\s*)"));
    QString text = line;
    text.remove(time);
    text = text.trimmed();
    for (const Rule& rule : rules()) {
        const QRegularExpressionMatch m = rule.pattern.match(text);
        if (m.hasMatch())
            return rule.text(m);
    }
    return QString();
}
