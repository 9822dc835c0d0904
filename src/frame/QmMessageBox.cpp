/*
 * Routes message boxes through the host's UI service. The Id form loads both texts from the
 * resource library.
 */
#include "QmMessageBox.h"

#include "BriskoUiService.h"
#include "QmLayerAppsModule.h"

int qmMessageBox(const std::string& text, int type, const std::string& caption) {
    return briskoUiService()->messageBox(text, caption, type);
}

int qmMessageBoxId(int textId, int type, int captionId) {
    // captionId 0 sends an empty caption, which the service shows as the product name.
    return qmMessageBox(LoadModuleString(textId), type,
                        captionId ? LoadModuleString(captionId) : std::string());
}
