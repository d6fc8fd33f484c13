/*
 * Carries a port record to and from the attributes of one node, with a single field list for both
 * directions. saveR6Port and loadR6Port each build a Fields object, set to write or to read, and
 * hand it to visit, which names the fields and calls the overload that fits the field's type. The
 * record's kind is not written into the node, so the receiver must first make a record of the
 * right kind with makeR6Port and then load into it.
 */
#include "display/r6portpack.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace {

// Reads and writes one field under its name.
class Fields
{
public:
    Fields(VDataPack node, bool writing) : m_node(std::move(node)), m_writing(writing) {}

    void field(const char* name, int32_t& value)
    {
        const QString key = QString::fromLatin1(name);
        if (m_writing) {
            m_node.setAttribute(key, int(value));
            return;
        }
        bool ok = false;
        // Read into a local first: toInt gives 0 on failure, and that 0 must not replace the value
        // the record already holds.
        const int read = m_node.attribute(key).toInt(&ok);
        if (ok)
            value = read;
    }
    void field(const char* name, bool& value)
    {
        const QString key = QString::fromLatin1(name);
        if (m_writing) {
            m_node.setAttribute(key, value);
            return;
        }
        // toBool cannot report failure, so without this test a missing attribute would read as
        // false and clear the flag.
        if (m_node.hasAttribute(key))
            value = m_node.attribute(key).toBool();
    }
    void field(const char* name, QString& value)
    {
        const QString key = QString::fromLatin1(name);
        if (m_writing) {
            m_node.setAttribute(key, value);
            return;
        }
        // Presence decides, not content: an attribute with empty text empties the field, an absent
        // one keeps it.
        if (m_node.hasAttribute(key))
            value = m_node.attribute(key).toString();
    }
    // Fixed-size bytes as hex text; text of another length is not read.
    void field(const char* name, unsigned char* bytes, int size)
    {
        const QString key = QString::fromLatin1(name);
        if (m_writing) {
            m_node.setAttribute(key, QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), size).toHex()));
            return;
        }
        // The length test counts decoded bytes, two hex digits each, so "01ab" fits a size of 2.
        // There is no partial copy: on a mismatch the old bytes stay whole.
        const QByteArray read = QByteArray::fromHex(m_node.attribute(key).toString().toLatin1());
        if (read.size() == size)
            std::memcpy(bytes, read.constData(), size_t(size));
    }

private:
    VDataPack m_node;
    bool m_writing;
};

// A field added here is saved and loaded at once. The names are the exchange format: a peer that
// uses another name for a field keeps its old value.
void visit(st_R6Port& port, Fields& f)
{
    f.field("iCard", port.iCard);
    f.field("iPort", port.iPort);
    f.field("iActive", port.iActive);
    f.field("iWidth", port.iWidth);
    f.field("iHeight", port.iHeight);
    f.field("sName", port.sName);
    f.field("sDisplayName", port.sDisplayName);
    // The object's real type picks the branch, so a record that is neither input nor output
    // exchanges just the common fields above.
    if (auto* in = dynamic_cast<st_R6InputPortInfo*>(&port)) {
        f.field("m_input_mode", in->m_input_mode);
        f.field("m_width", in->m_width);
        f.field("m_height", in->m_height);
        f.field("m_nHotBackupEn", in->m_nHotBackupEn);
        f.field("m_nHotBackupCardID", in->m_nHotBackupCardID);
        f.field("m_nHotBackupPortID", in->m_nHotBackupPortID);
        f.field("m_nRBrightness", in->m_nRBrightness);
        f.field("m_nGBrightness", in->m_nGBrightness);
        f.field("m_nBBrightness", in->m_nBBrightness);
        f.field("m_nRContrast", in->m_nRContrast);
        f.field("m_nGContrast", in->m_nGContrast);
        f.field("m_nBContrast", in->m_nBContrast);
        f.field("m_connect_mode", in->m_connect_mode);
        f.field("portType", in->portType);
        f.field("m_screen", in->m_screen);
        f.field("m_enableEdid", in->m_enableEdid);
        f.field("m_customizeWidth", in->m_customizeWidth);
        f.field("m_customizeHeight", in->m_customizeHeight);
    } else if (auto* out = dynamic_cast<st_R6OutputPortInfo*>(&port)) {
        f.field("m_nPortEnable", out->m_nPortEnable);
        f.field("m_libraryData", out->m_libraryData, int(sizeof out->m_libraryData));
        f.field("m_iValidWidth", out->m_iValidWidth);
        f.field("m_iValidHeight", out->m_iValidHeight);
        f.field("m_iDisplayLeft", out->m_iDisplayLeft);
        f.field("m_iDisplayTop", out->m_iDisplayTop);
        f.field("m_iDisplayRight", out->m_iDisplayRight);
        f.field("m_iDisplayBottom", out->m_iDisplayBottom);
        f.field("m_nRBrightness", out->m_nRBrightness);
        f.field("m_nGBrightness", out->m_nGBrightness);
        f.field("m_nBBrightness", out->m_nBBrightness);
        f.field("m_nRContrast", out->m_nRContrast);
        f.field("m_nGContrast", out->m_nGContrast);
        f.field("m_nBContrast", out->m_nBContrast);
        f.field("_outCardType", out->_outCardType);
        f.field("m_bEnableOutput", out->m_bEnableOutput);
        f.field("bSetValidRect", out->bSetValidRect);
        f.field("bEnableBakup", out->bEnableBakup);
        f.field("screen", out->screen);
    }
}

}  // namespace

void saveR6Port(const st_R6Port& port, VDataPack node)
{
    // The flag must be true here, because a reading Fields would write into the caller's constant
    // record.
    Fields writer(std::move(node), true);
    // Writing reads the record only.
    visit(const_cast<st_R6Port&>(port), writer);
}

void loadR6Port(st_R6Port& port, const VDataPack& node)
{
    if (!node.isValid())
        return;
    Fields reader(node, false);
    visit(port, reader);
}

std::shared_ptr<st_R6Port> makeR6Port(int kind)
{
    if (kind == 0)
        return std::make_shared<st_R6InputPortInfo>();
    return std::make_shared<st_R6OutputPortInfo>();
}
