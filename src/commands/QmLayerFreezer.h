#pragma once

#include <string>

// What LAYFRZ keeps while the module stays loaded: the Viewports setting ("Freeze" or
// "Vpfreeze") and the Block selection setting.
enum class QmBlockSelection { Entity = 1, Block = 2, No = 3 };

struct QmLayFrzSettings {
    std::string viewports = "Vpfreeze";
    QmBlockSelection blockSelection = QmBlockSelection::No;
};

QmLayFrzSettings& qmLayFrzSettings();

// The built-in text of QmRes::kFrzUnknownKeyword (a keyword that the prompt does not know),
// for when the resource library lacks it; every prompt of LAYFRZ tells it in these words.
inline constexpr const char* kQmInvalidKeywordText = "\nInvalid option keyword.";

// Freezes one layer as the current space asks: in the whole drawing through the host's
// layer command, or in the current floating viewport. Returns 5100 when it finished, -1
// when it refused or the user declined, -5002 when its question was cancelled, -5001 when
// its keyword list could not be set.
int qmFreezeLayer(const std::string& layerName);

// The LAYFRZ command: picks objects until the user ends it and freezes their layers.
void qmLayFrz();
