/*
 * Splits dotted version texts into numbered parts and compares them. The part count steers
 * everything after parsing: versions of different counts are never equal, and the one with more
 * parts is the greater, whatever its numbers.
 */
#include "core/version.h"

#include <QStringList>

VVersion::VVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    m_count = parts.size();
    // A part that isn't a decimal number becomes 0, because toInt returns 0 on failure.
    auto number = [&parts](int i) { return parts.at(i).toInt(nullptr, 10); };
    switch (m_count) {
    case 4:
        for (int i = 0; i < 4; ++i)
            m_parts[i] = number(i);
        break;
    case 3:
        m_parts[0] = number(0);
        m_parts[1] = number(1);
        m_parts[2] = 0;
        m_parts[3] = number(2);
        break;
    case 2:
        m_parts[0] = number(0);
        m_parts[1] = number(1);
        m_parts[2] = 0;
        m_parts[3] = 0;
        break;
    default:
        break;
    }
}

VVersion::VVersion(const char* text) : VVersion(QString::fromLocal8Bit(text)) {}

bool VVersion::operator==(const VVersion& other) const
{
    if (m_count != other.m_count)
        return false;
    for (int i = 0; i < m_count; ++i) {
        if (part(i) != other.part(i))
            return false;
    }
    return true;
}

bool VVersion::operator>(const VVersion& other) const
{
    if (m_count != other.m_count)
        return m_count > other.m_count;
    if (m_count <= 1)
        return false;
    for (int i = 0; i < m_count - 1; ++i) {
        if (part(i) != other.part(i))
            return part(i) > other.part(i);
    }
    return false;
}

QString VVersion::toString() const
{
    QStringList parts;
    for (int i = 0; i < m_count; ++i)
        parts << QString::number(part(i));
    return parts.join(QLatin1Char('.'));
}
