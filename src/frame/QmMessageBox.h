#pragma once

#include <string>

// The module's message boxes. They go through the host's user-interface service, so the
// desktop shows a window, the batch runner prints the text, and a test answers from its
// script. type is the host's MB_ buttons and icon; an empty caption is the product name.
// Returns the IDxxx of the button pressed.
int qmMessageBox(const std::string& text, int type, const std::string& caption = {});
// The same with the texts taken from the resource library (captionId 0: the product name).
int qmMessageBoxId(int textId, int type, int captionId = 0);
