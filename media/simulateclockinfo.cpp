/*
 * Turns an analogue clock's settings into attributes of a pack node and back. save writes each
 * field as text: colours through colorToText, the font through fontToText, state as a decimal
 * number. load reads the same keys and replaces every field, so the two key lists must stay in
 * step. The font functions are free functions, which the subtitle settings use as well.
 */
#include "media/simulateclockinfo.h"

#include <QCoreApplication>
#include <QDataStream>

QString fontToText(const QFont& font)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << font;
    return QString::fromLatin1(bytes.toBase64());
}

QFont fontFromText(const QString& text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream in(bytes);
    QFont font;
    in >> font;
    // Bytes that run out early, as with an empty text, set the stream's status to ReadPastEnd; the
    // half-read font is then dropped for a default one.
    return in.status() == QDataStream::Ok ? font : QFont();
}

// Both texts are translated when the record is built, so a later change of language does not reach
// an existing record.
st_SimulateClockMediaStru::_SimulateClockInfo::_SimulateClockInfo()
    : font(QCoreApplication::translate("st_SimulateClockMediaStru", "微软雅黑"), 40),
      fixedText(QCoreApplication::translate("st_SimulateClockMediaStru", "北京"))
{
}

void st_SimulateClockMediaStru::_SimulateClockInfo::save(VDataPack node) const
{
    node.setAttribute(QStringLiteral("font"), fontToText(font));
    node.setAttribute(QStringLiteral("hourHandColor"), colorToText(hourHandColor));
    node.setAttribute(QStringLiteral("minuteHandColor"), colorToText(minuteHandColor));
    node.setAttribute(QStringLiteral("secondHandColor"), colorToText(secondHandColor));
    node.setAttribute(QStringLiteral("secondPointColor"), colorToText(secondPointColor));
    node.setAttribute(QStringLiteral("minutePointColor"), colorToText(minutePointColor));
    node.setAttribute(QStringLiteral("fixedText"), fixedText);
    node.setAttribute(QStringLiteral("backColor"), colorToText(backColor));
    node.setAttribute(QStringLiteral("fontColor"), colorToText(fontColor));
    node.setAttribute(QStringLiteral("state"), QString::number(state));
}

void st_SimulateClockMediaStru::_SimulateClockInfo::load(const VDataPack& node)
{
    auto text = [&node](const char* key) { return node.attribute(QString::fromLatin1(key)).toString(); };
    font = fontFromText(text("font"));
    hourHandColor = colorFromText(text("hourHandColor"));
    minuteHandColor = colorFromText(text("minuteHandColor"));
    secondHandColor = colorFromText(text("secondHandColor"));
    secondPointColor = colorFromText(text("secondPointColor"));
    minutePointColor = colorFromText(text("minutePointColor"));
    fixedText = text("fixedText");
    backColor = colorFromText(text("backColor"));
    fontColor = colorFromText(text("fontColor"));
    // A text that is no number gives 0 here, not the 11 a new record starts with.
    state = node.attribute(QStringLiteral("state")).toInt();
}
