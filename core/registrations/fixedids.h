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

// The four fixed canvases and their names.
static const QString kOutputCanvasGuid = QStringLiteral("{FCEC0580-50F0-42C2-8D29-84658E497CC3}");
static const QString kEditCanvasGuid = QStringLiteral("{B229D2B7-4EFC-45AF-A555-64658CA973B9}");
static const QString kOutputCanvasR6Guid = QStringLiteral("{12F84CE2-BF24-49B7-8359-EB342CF9F2D2}");
static const QString kEditCanvasR6Guid = QStringLiteral("{D9633B9E-121E-4306-9A71-11A9117C0376}");
static const QString kOutputCanvasName = QStringLiteral("OutputCanvas");
static const QString kEditCanvasName = QStringLiteral("EditCanvas");
static const QString kOutputCanvasR6Name = QStringLiteral("OutputCanvas_R6");
static const QString kEditCanvasR6Name = QStringLiteral("EditCanvas_R6");
