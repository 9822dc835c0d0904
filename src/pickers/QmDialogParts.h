#pragma once

// Pieces every small dialog of the module is built from.

#include <QString>

class QDialog;
class QDialogButtonBox;

// A text of the resource library.
QString qmModuleText(int id);

// OK and Cancel, named by their ids (1 and 2) and wired to accept and reject.
QDialogButtonBox* qmOkCancelButtons(QDialog* dialog);
