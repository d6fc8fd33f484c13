/*
 * Turns the verdict on a document and the errors of an office session into Chinese sentences for
 * the operator. Two sources feed it: documentReason() words what OfficeDocument::problemOf() makes
 * of the file's facts, and suiteReason() sorts a session's English error text by the phrases in
 * it. An empty string means that there is no reason to give, and withReason() then leaves the base
 * text as it is. No state is kept between calls.
 */
#include "officerunner/converters/failurereasons.h"

#include "officerunner/converters/conversionreport.h"

namespace OfficeConversion {

namespace {

QString contentName(OfficeDocument::Content content)
{
    switch (content) {
    case OfficeDocument::Content::Text:
        return kindName(0);
    case OfficeDocument::Content::Spreadsheet:
        return kindName(1);
    case OfficeDocument::Content::Presentation:
        return kindName(2);
    case OfficeDocument::Content::Unknown:
        break;
    }
    return {};
}

}  // namespace

QString kindName(int kind)
{
    // Any value other than 0 and 1, a negative one too, ends at the presentation name.
    if (kind == 0)
        return text("Word文档");
    if (kind == 1)
        return text("Excel工作簿");
    return text("PowerPoint演示文稿");
}

QString documentReason(const OfficeDocument::Facts& facts, int kind, const QString& path)
{
    using OfficeDocument::Damage;
    using OfficeDocument::Problem;
    switch (OfficeDocument::problemOf(facts, kind, path)) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return text("文件不存在或无法读取");
    case Problem::Empty:
        return text("文件是空的");
    case Problem::NotADocument:
        return text("文件的内容不是%1，也不是其他Office文档").arg(kindName(kind));
    case Problem::OtherKind:
        if (facts.container == OfficeDocument::Container::Html)
            return text("这是一个网页文件，不是%1").arg(kindName(kind));
        // Both names go in with one arg() call, so a percent sign in the first could not be taken
        // for the second's place.
        return text("这是一个%1，不是%2").arg(contentName(facts.content), kindName(kind));
    case Problem::Damaged:
        switch (facts.damage) {
        case Damage::Truncated:
            return text("文件已损坏（文件不完整，可能没有复制完整）");
        case Damage::BadEntry:
            return text("文件已损坏（其中的内容无法解压或校验不符）");
        case Damage::NoMainPart:
            return text("文件已损坏（缺少文档的正文部分）");
        case Damage::None:
            // Damaged without a known cause falls to the general sentence below the inner switch.
            break;
        }
        return text("文件已损坏");
    case Problem::TooDeep:
        return text("文档结构嵌套超过%1层，嵌套过深，不予打开").arg(OfficeDocument::kMaxNesting);
    }
    return {};
}

QString suiteReason(const QString& error, bool timedOut)
{
    // The phrases must match the texts that OfficeSession writes: "the office suite ended (code
    // 1)" is found by "suite ended" and gives the unexpected-exit sentence. Rewording an error
    // there silently moves it to the last, general sentence.
    const auto says = [&error](const char* words) { return error.contains(QLatin1String(words), Qt::CaseInsensitive); };
    // The first match wins, so a time-out flag from the caller outranks whatever the error text
    // says.
    if (timedOut || says("no answer within") || says("did not finish within"))
        return text("办公软件处理超时，文档可能过于复杂");
    if (says("session was ended") || says("session has ended"))
        return text("转换已中止");
    if (says("not installed") || says("could not start") || says("binding") || says("did not connect"))
        return text("办公软件无法启动");
    if (says("suite ended") || says("bridge ended") || says("bridge is gone") || says("ended with code"))
        return text("办公软件在处理文件时意外退出，文件可能已损坏或过于复杂");
    return text("办公软件无法读取该文件，文件可能已损坏");
}

QString withReason(const QString& base, const QString& reason)
{
    if (reason.isEmpty())
        return base;
    return base + QStringLiteral("：") + reason;
}

}  // namespace OfficeConversion
