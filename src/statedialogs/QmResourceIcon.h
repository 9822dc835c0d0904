#pragma once

#include <QIcon>

// An image of the resource library by its number, as an icon; a null icon when the library
// is not loaded or has no such image.
QIcon qmResourceIcon(int imageId);
