#pragma once
// Choosing a file or folder in a running file dialog of the toolkit's own
// (not the desktop's), as an operator would. The dialog's selectFile leaves
// its name field alone once that field has the focus, which the window
// system hands over at its own pace: the path is then typed into the field
// as well, so that the choice never depends on when the focus came.

#include <QFileDialog>
#include <QLineEdit>
#include <QString>

inline void chooseInFileDialog(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
}
