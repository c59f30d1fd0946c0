#pragma once

#include <QPixmap>

namespace tembrel {

// The program's pictures, packed into it as a Qt resource (":/tembrel/..."); linking
// tembrel_resources is all a program needs to find them.
QPixmap aboutLogo();

}  // namespace tembrel
