#pragma once
// Ids fixed in the program rather than generated. Ids are opaque texts compared
// exactly (case-sensitive). Each source file that includes this header holds its
// own copies, built before any of its start-up initialisers run.

#include <QString>

// The empty id: an id field that refers to no object holds this text, never "".
static const QString kNullGuid = QStringLiteral("null");

// The default program "OutputProgram" of the output canvas and its first layer.
static const QString kOutputProgramGuid = QStringLiteral("{C1725EC2-9017-4AB3-B5B6-5AFE73CF2DC0}");
static const QString kOutputLayerGuid = QStringLiteral("{69E33061-C684-4369-9AC4-855AAEB5D679}");

// The default program "PreeditProgram" of the edit canvas and its first layer.
static const QString kPreeditProgramGuid = QStringLiteral("{A52CC6CE-2672-41C8-BCD1-D82EB8F33A39}");
static const QString kPreeditLayerGuid = QStringLiteral("{13FEB6FD-4671-429B-BE38-6ADEDBE3A57C}");

// The built-in media group of the main key-visual pictures ("主KV2019214").
// Not a valid UUID on purpose: ids are never parsed.
static const QString kImageGroupGuid = QStringLiteral("{K1D5A3C9-E2BX-4AF0-93C7-5B8E2D6F1A07}");
