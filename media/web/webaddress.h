#pragma once
// What a web-page item accepts of the addresses that reach it from projects,
// LAN peers and the operator: web addresses only, and never the user name,
// password or token of an address's user-info in what it saves or sends.
#include <QString>
#include <QUrl>

namespace WebAddress {

// The largest saved browser state a web page takes (decoded bytes).
constexpr int kMaxStateBytes = 1024 * 1024;
// The longest Base64 text of such a state.
constexpr int kMaxStateText = (kMaxStateBytes + 2) / 3 * 4;

// Whether the page may be opened: a valid http or https address.
bool isWebAddress(const QUrl& url);
// The address as text without its user-info, as it may be saved or sent.
QString withoutUserInfo(const QUrl& url);
// Empty when text is empty or a web address; otherwise why it is refused
// (the scheme it has), for the log.
QString refusal(const QString& text);

}  // namespace WebAddress
