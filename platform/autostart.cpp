/*
 * Writes and reads the desktop file that starts a program with the session. setAutoStartEntry and
 * autoStartProgram both get their path from autoStartFilePath, and an empty path makes them give
 * up. The program path passes through desktopExecArgument on writing and parseDesktopExecArgument
 * on reading; the two must stay exact opposites, or an entry written here could not be read back.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace OstPlatform {

QString autoStartFilePath(const QString& name)
{
    // The name becomes part of a path: a slash or a leading dot does not match, so "../x" gives an
    // empty result.
    static const QRegularExpression plain("^[A-Za-z0-9][A-Za-z0-9._-]*$");
    if (!plain.match(name).hasMatch())
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" + name
           + ".desktop";
}

// Escapes twice: a$b becomes "a\$b" by the quoting rules and "a\\$b" as a string value. A single
// backslash ends up as four.
QString desktopExecArgument(const QString& argument)
{
    // Quoting rules of the Exec key: inside double quotes, '"', '`', '$' and
    // '\' are escaped with a backslash; '%' starts a field code and is doubled.
    QString quoted = "\"";
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The key's value is a string value: '\' and control characters are escaped again.
    QString value;
    for (const QChar c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

// Undoes the two layers in reverse order, the string value first and then the quoting.
QString parseDesktopExecArgument(const QString& execValue)
{
    QString quoted;
    for (int i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue[i];
        if (c != '\\') {
            quoted += c;
            continue;
        }
        if (++i >= execValue.size())
            return {};
        const QChar e = execValue[i];
        if (e == '\\')
            quoted += '\\';
        else if (e == 'n')
            quoted += '\n';
        else if (e == 't')
            quoted += '\t';
        else if (e == 'r')
            quoted += '\r';
        else if (e == 's')
            quoted += ' ';
        else
            return {};
    }
    // A lone quote both starts and ends with one, hence the length test.
    if (quoted.size() < 2 || !quoted.startsWith('"') || !quoted.endsWith('"'))
        return {};
    QString argument;
    for (int i = 1; i < quoted.size() - 1; ++i) {
        QChar c = quoted[i];
        if (c == '\\') {
            // The bound leaves out the closing quote, so a backslash right before it is refused
            // instead of escaping it.
            if (++i >= quoted.size() - 1)
                return {};
            c = quoted[i];
        } else if (c == '%') {
            // A single "%" would be a field code such as %f, not part of a path.
            if (++i >= quoted.size() - 1 || quoted[i] != '%')
                return {};
        } else if (c == '"') {
            // A bare quote inside ends the argument early, as in "a" "b".
            return {};
        }
        argument += c;
    }
    return argument;
}

bool setAutoStartEntry(const QString& name, const QString& program)
{
    const QString file = autoStartFilePath(name);
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // The old entry stays until commit replaces it; commit also reports a failed write.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n";
    if (program.isEmpty())
        text += "Exec=\nHidden=true\nX-GNOME-Autostart-enabled=false\n";
    else
        text += "Exec=" + desktopExecArgument(program).toUtf8() + "\nX-GNOME-Autostart-enabled=true\n";
    out.write(text);
    return out.commit();
}

QString autoStartProgram(const QString& name)
{
    const QString file = autoStartFilePath(name);
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return {};
    bool hidden = false;
    QString exec;
    // The last Exec line wins, whatever group it stands in.
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith("Exec="))
            exec = line.mid(5);
        else if (line.trimmed() == "Hidden=true")
            hidden = true;
    }
    // An Exec value without quotes also gives an empty result.
    return hidden ? QString() : parseDesktopExecArgument(exec);
}

}  // namespace OstPlatform
