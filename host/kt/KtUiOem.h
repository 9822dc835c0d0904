#pragma once

// What the product shows of itself: its name and its application icon.

#include <QIcon>

// The application icon (an SVG of the host's resources, at every size).
QIcon GetOemAppIcon();
// "Brisko", as BriskoHostServices::productName() gives it; the text lives as long as the
// program.
const char* GetOemProductName();
