/*
 * Turns lineweight values and linetype and plot style names into display text. A lineweight counts
 * hundredths of a millimetre, so it is divided by 100 for millimetres and by 2540 for inches,
 * while the negative values -1, -2 and -3 get wording that differs by window. The layer list cell
 * can read LWUNITS itself through qmReadLwunits, while the dialog texts take the unit choice from
 * the caller. A linetype or plot style name equal to its reserved name, ignoring ASCII case, is
 * replaced by the localised reserved string.
 */
#include "layers/QmPropertyText.h"

#include "KtDbReservedString.h"
#include "KtEdSysVar.h"

#include <cctype>
#include <cstdio>

namespace {

// snprintf truncates to the 64-byte buffer rather than overrunning it; a lineweight under these
// formats stays far shorter.
std::string format(const char* fmt, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// Millimetres or inches with the dialogs' formats.
std::string dialogUnits(int weight, bool millimetres) {
    // For example, weight 25 gives "0.25 mm", or 25 / 2540 = 0.00984 rounded to "0.010"" in
    // inches.
    return millimetres ? format("%.2f mm", weight / 100.0) : format("%.3f\"", weight / 2540.0);
}

// The casts to unsigned char keep tolower defined for bytes above 127.
bool equalAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The localised text comes from the same reserved string id, fetched with true.
std::string reservedOr(std::string_view name, std::string_view reserved, KtDbReservedStringId id) {
    if (equalAsciiNoCase(name, reserved))
        return ktdbGetReservedString(static_cast<int>(id), true);
    return std::string(name);
}

} // namespace

std::optional<int> qmReadLwunits() {
    int lwunits = 0;
    // Any result other than kRtNorm gives an empty value, which the callers treat as millimetres.
    if (ktedGetVarInt("LWUNITS", lwunits) != kRtNorm)
        return std::nullopt;
    return lwunits;
}

std::string qmLineweightCellText(int weight, std::optional<int> lwunits,
                                 std::string_view defaultText) {
    // The list uses the short forms "Block" and "Layer"; the state list uses "ByBlock" and
    // "ByLayer".
    switch (weight) {
    case -3:
        return std::string(defaultText);
    case -2:
        return "Block";
    case -1:
        return "Layer";
    default:
        break;
    }
    // The list computes in single precision; the dialogs in double.
    if (lwunits && *lwunits != 1)
        return format("%1.3f \"", static_cast<float>(weight) / 2540.0f);
    // An empty LWUNITS reaches this line too. For example, 211 gives "2.11 mm", and with LWUNITS 0
    // it gives 211 / 2540 as "0.083 "", with a space before the quote that the dialog texts lack.
    return format("%1.2f mm", static_cast<float>(weight) / 100.0f);
}

std::string qmLineweightCellText(int weight, std::string_view defaultText) {
    return qmLineweightCellText(weight, qmReadLwunits(), defaultText);
}

bool qmLineweightDialogUsesMillimetres(std::optional<int> lwunits) {
    return !lwunits || *lwunits == 1;
}

std::string qmLineweightLabelText(int weight, bool millimetres, std::string_view defaultText) {
    // -1 and -2 also fall here, so this label never shows ByLayer or ByBlock wording.
    if (weight < 1)
        return std::string(defaultText);
    return dialogUnits(weight, millimetres);
}

std::string qmLineweightItemText(int weight, bool millimetres, std::string_view defaultText) {
    if (weight == -3)
        return std::string(defaultText);
    return dialogUnits(weight, millimetres);
}

std::string qmLineweightStateText(int weight, bool millimetres, std::string_view defaultText) {
    switch (weight) {
    case -3:
        return std::string(defaultText);
    case -2:
        return "ByBlock";
    case -1:
        return "ByLayer";
    default:
        return dialogUnits(weight, millimetres);
    }
}

std::string qmLinetypeDisplayName(std::string_view name) {
    return reservedOr(name, ktdbGetReservedString(3, false), KtDbReservedStringId::kContinuous);
}

std::string qmPlotStyleDisplayName(std::string_view name) {
    return reservedOr(name, ktdbGetReservedString(5, false), KtDbReservedStringId::kNormal);
}
