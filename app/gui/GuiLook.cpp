/*
 * Sets the font the windows share and loads the program's PNG pictures from its compiled-in
 * resources by name, including the application icon at several sizes.
 */
#include "gui/GuiLook.h"

#include <QFont>
#include <QWidget>

namespace Orvane {

void SetDialogFont(QWidget* Window) {
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    Window->setFont(F);
}

QPixmap Picture(const QString& Name) {
    return QPixmap(QStringLiteral(":/pictures/%1.png").arg(Name));
}

QIcon PictureIcon(const QString& Name) {
    return QIcon(Picture(Name));
}

QIcon ApplicationIcon() {
    QIcon Icon;
    // Each size comes from its own file, app16 up to app128.
    for (int Size : {16, 32, 48, 64, 128})
        Icon.addFile(QStringLiteral(":/pictures/app%1.png").arg(Size), QSize(Size, Size));
    return Icon;
}

} // namespace Orvane
