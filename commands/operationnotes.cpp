/*
 * Words the pieces from which commands build their operation log lines. Fixed phrases go through
 * one translation lookup, while names of media, programs and file items are taken from the objects
 * themselves. The item helpers answer a null pointer with an empty result, so callers need no
 * check of their own.
 */
#include "commands/operationnotes.h"

#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"

#include <QCoreApplication>
#include <QUrl>

namespace CmdImpl {

QString noteText(const char* text)
{
    // Qt returns the source text when no translation is found, so the placeholders remain for the
    // caller to fill.
    return QCoreApplication::translate("CmdImpl::Notes", text);
}

VCMD::VOperationNote note(int module, const QString& text, const QString& foldSubject)
{
    return {module, text, foldSubject};
}

QString namesText(const QStringList& names)
{
    if (names.size() <= kMaxNamedInNote)
        return names.join(QStringLiteral("、"));
    // The number is the size of the full list, not the remainder: 12 names give the first ten,
    // then 12.
    return noteText("%1 等%2个")
        .arg(names.mid(0, kMaxNamedInNote).join(QStringLiteral("、")))
        .arg(names.size());
}

QString mediaText(const VMediaItemBase* item)
{
    if (!item)
        return {};
    const QString kind = VMediaManager::instance()->mediaKindText(item->type());
    return kind.isEmpty() ? item->name() : kind + QLatin1Char(' ') + item->name();
}

VCMD::VOperationNote addedNote(const VMediaItemBase* item)
{
    if (!item)
        return {};
    const QString kind = VMediaManager::instance()->mediaKindText(item->type());
    return note(NoteMedia, kind.isEmpty() ? noteText("添加素材：%1").arg(item->name())
                                          : noteText("添加%1：%2").arg(kind, item->name()));
}

QString fileItemText(const VProgramFileItemBase* item)
{
    if (!item)
        return {};
    return item->media() ? mediaText(item->media()) : item->record().name;
}

QString programText(const VProgramItem* program)
{
    if (!program)
        return {};
    if (program->isOutputProgram())
        return noteText("输出节目");
    if (program->isPreeditProgram())
        return noteText("预编节目");
    return program->name();
}

QString addressText(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty())
        return address;
    // Qt's display form already drops the password; the flag removes the user name too.
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

}  // namespace CmdImpl
