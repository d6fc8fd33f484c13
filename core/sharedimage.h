#pragma once
// One picture per file path for the whole process: every holder of a path gets
// the same image object for as long as any of them keeps it; a path nobody
// holds is read from its file again. A file that cannot be read gives a null
// image, shared the same way. Safe to call from any thread.

#include <QImage>
#include <QString>

#include <memory>

std::shared_ptr<const QImage> loadSharedImage(const QString& path);
