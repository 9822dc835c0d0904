#pragma once

// Pieces every small dialog of the module is built from.

#include <QIcon>
#include <QString>

class QDialog;
class QDialogButtonBox;

// A text of the resource library.
QString qmModuleText(int id);
// The same, or the fallback when the library has no such text.
QString qmModuleText(int id, const char* fallback);
// An image of the resource library by its name, as an icon; null when the library has none.
QIcon qmModuleIcon(const char* name);

// OK and Cancel, named by their ids (1 and 2) and wired to accept and reject.
QDialogButtonBox* qmOkCancelButtons(QDialog* dialog);
