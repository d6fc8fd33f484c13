#pragma once
// This machine's network adapters as the settings name them (display name and
// hardware address), and the patterns of the addresses an operator types.

#include <QMap>
#include <QString>

// Adapter display name -> hardware address, for the adapters (not loopback)
// that have a non-zero IPv4 address.
QMap<QString, QString> collectAdapterMacAddresses();
// The first non-zero IPv4 address of the adapter (not loopback) with that
// hardware address, as text; empty when no such adapter has one.
QString adapterIpv4Address(const QString& hardwareAddress);

// The pattern of an IPv4 address typed into a field: four decimal octets 0-255.
QString ipv4AddressPattern();
// The pattern of a processor address: an IPv4 address, a colon and a port
// 0-65535 written without leading zeros.
QString processorAddressPattern();
