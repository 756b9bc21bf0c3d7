// The look shared by the program's windows: their font and the pictures
// compiled into the program.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

namespace Orvane {

// Tahoma 8 pt where the system has it; otherwise the closest font fontconfig
// offers.
void SetDialogFont(QWidget* Window);

// A picture of the program's own, by name ("add", "edit", "delete",
// "website", "about", "convert", "password", "browse", "app").
QPixmap Picture(const QString& Name);
QIcon PictureIcon(const QString& Name);
// The application icon in every size we ship.
QIcon ApplicationIcon();

// The busy window's animation, a GIF among the program's resources.
inline constexpr char cBusyAnimationResource[] = ":/pictures/createpdf.gif";

} // namespace Orvane
