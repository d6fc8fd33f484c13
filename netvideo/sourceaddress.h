#pragma once
// The address of a source as receivers take it: "host:port". The host is an
// IPv4 address, a DNS name or a bracketed IPv6 address; the port a decimal
// number from 1 to 65535. Nothing else: no scheme, user, path, query or
// blank, so that an address put after "tcp://" names a TCP peer and nothing
// more. No Qt here.

#include <string_view>

namespace netvideo {

bool isSourceAddress(std::string_view address);

}  // namespace netvideo
