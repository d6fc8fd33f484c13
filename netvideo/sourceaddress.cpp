#include "netvideo/sourceaddress.h"

#include <cctype>
#include <cstddef>

namespace netvideo {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isPort(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Letters, digits and hyphens in labels of 1 to 63 characters that neither
// begin nor end with a hyphen; at most 253 characters. Dotted quads are names
// of this form too.
bool isHostName(std::string_view text)
{
    if (text.empty() || text.size() > 253)
        return false;
    std::size_t label = 0;
    char previous = '.';
    for (const char c : text) {
        if (c == '.') {
            if (label == 0 || previous == '-')
                return false;
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            if (label == 0 && c == '-')
                return false;
            if (++label > 63)
                return false;
        } else {
            return false;
        }
        previous = c;
    }
    return label > 0 && previous != '-';
}

// Hex digits, colons and (for an embedded IPv4 tail) dots; two colons at least.
bool isIpv6(std::string_view text)
{
    if (text.size() < 2 || text.size() > 45)
        return false;
    int colons = 0;
    for (const char c : text) {
        if (c == ':')
            ++colons;
        else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.')
            return false;
    }
    return colons >= 2;
}

}  // namespace

bool isSourceAddress(std::string_view address)
{
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos || !isPort(address.substr(colon + 1)))
        return false;
    const std::string_view host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return isIpv6(host.substr(1, host.size() - 2));
    return isHostName(host);
}

}  // namespace netvideo
