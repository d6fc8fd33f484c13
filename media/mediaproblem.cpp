/*
 * Asks the engine whether an input can be used and turns its answer into a sentence for the
 * operator. findMediaProblem() stores the engine's kind and detail in a VMediaProblem, whose
 * text() passes both to mediaProblemText() for the translated wording. The functions share no
 * state, so a result can be kept and put into words later.
 */
#include "media/mediaproblem.h"

#include "engine/exports/mediaproblem.h"

#include <QCoreApplication>

extern "C" PELLUMAR_API void PellumarFreeString(pellumar::BSTR text);

bool VMediaProblem::timedOut() const
{
    return kind == pellumar::kMediaTimedOut;
}

QString VMediaProblem::text() const
{
    return mediaProblemText(kind, detail);
}

VMediaProblem findMediaProblem(const QString& input, int timeoutMs)
{
    VMediaProblem problem;
    pellumar::BSTR detail = nullptr;
    problem.kind = GetMediaProblem(reinterpret_cast<const char16_t*>(input.utf16()), timeoutMs, &detail);
    // The engine may leave this null. Otherwise fromUtf16() copies the text before it goes back to
    // the engine's own release function.
    if (detail) {
        problem.detail = QString::fromUtf16(detail);
        PellumarFreeString(detail);
    }
    return problem;
}

QString mediaProblemText(int kind, const QString& detail)
{
    // The struct has no tr() of its own, so the translation context is named here.
    auto tr = [](const char* text) { return QCoreApplication::translate("VMediaProblem", text); };
    switch (kind) {
    case pellumar::kMediaUsable:
        return QString();
    case pellumar::kMediaMissing:
        return tr("文件不存在");
    case pellumar::kMediaNotAFile:
        return tr("这不是一个文件（是文件夹或设备）");
    case pellumar::kMediaNoAccess:
        return tr("没有读取权限");
    case pellumar::kMediaDamaged:
        return tr("文件已损坏或不是媒体文件，无法识别其格式");
    case pellumar::kMediaUnknownFormat:
        return tr("不支持的文件格式");
    case pellumar::kMediaNoStreams:
        return tr("文件中没有视频或音频");
    case pellumar::kMediaNoDecoder:
        return tr("不支持的编码格式，无法解码");
    case pellumar::kMediaTruncated:
        return tr("文件不完整，在结尾之前中断");
    case pellumar::kMediaReadError:
        return tr("读取文件时出错");
    case pellumar::kMediaTimedOut:
        return tr("打开超时，没有应答");
    case pellumar::kMediaRefused:
        return tr("连接被拒绝：该地址没有提供媒体流");
    case pellumar::kMediaUnreachable:
        return tr("无法连接：主机不存在或网络不通");
    case pellumar::kMediaRemoteNotFound:
        return tr("服务器上没有这个媒体");
    case pellumar::kMediaServerError:
        return tr("服务器返回了错误");
    case pellumar::kMediaBadAddress:
        return tr("不支持的地址或协议");
    default:
        // Kinds without a case land here; a detail of "X" gives "无法打开（X）".
        return detail.isEmpty() ? tr("无法打开") : tr("无法打开（%1）").arg(detail);
    }
}
