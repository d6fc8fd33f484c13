#include "core/registrations/startuptables.h"

#include <QCoreApplication>

QMap<int, QString>& languageNames()
{
    // Translated when built; before any translator exists this keeps the source texts.
    static QMap<int, QString> names{
        {0, QCoreApplication::translate("QObject", "zh_CN")},
        {1, QCoreApplication::translate("QObject", "en")},
    };
    return names;
}

const QMap<int, QString>& mediaTypeExtensions()
{
    static const QMap<int, QString> table{
        {1, "mp4,avi,mkv,flv,mov,wmv,asf,mpeg,mpg,tp,ts,mts,m2ts,vob,rmvb,rm,ram,divx,evo,ogm,m1v,m4v,mpe,3gp,webm"},
        {2, "mp3,mp2,mpa,aac,ogg,wav,wma,ape,ac3,flac,m1a,m2a,m4a,ra,dts,dtshd"},
        {4, "jpg,jpeg,bmp,png,gif,tif,tiff,ico"},
        {64, "ppt,pptx"},
        {8192, "doc,docx"},
        {0x8000, "xlsx,xls,xla,xlm,xlt,xll,wks"},
    };
    return table;
}

const QString& settingsRegistryPath()
{
    static const QString path = QString("HKEY_CURRENT_USER\\SOFTWARE\\%1").arg(kProductNameAndEdition);
    return path;
}

namespace {
// Built before the main function, like the other start-up tables.
[[maybe_unused]] const bool tablesBuilt = (languageNames(), mediaTypeExtensions(), settingsRegistryPath(), true);
}  // namespace
