// Ids of the texts and images held by the layer manager's resource library. The module
// and the library both use these names, so a text is never looked up by a bare number.
#pragma once

namespace QmRes {

// Local names of the module's commands.
inline constexpr int kCmdLayerState = 6120;
inline constexpr int kCmdLayerStateSave = 6121;
inline constexpr int kCmdLayFrz = 6122;
inline constexpr int kCmdLayer = 6123;
inline constexpr int kCmdLayerClose = 6127;
inline constexpr int kCmdClassicLayer = 6128;
inline constexpr int kCmdLayerPalette = 6129;

// Freezing the layer of a picked object.
inline constexpr int kFrzObjectKeywords = 6124;
inline constexpr int kFrzObjectPrompt = 6125;
inline constexpr int kFrzNothingToUndo = 6126;
inline constexpr int kFrzUnknownKeyword = 1196;
inline constexpr int kFrzExpectsPoint = 1197;
inline constexpr int kFrzViewportsPrompt = 1198; // %s: current setting
inline constexpr int kFrzViewportsKeywords = 1199;
inline constexpr int kFrzSettingsPrompt = 1201;
inline constexpr int kFrzSettingsKeywords = 1202;
inline constexpr int kFrzBlockPromptNo = 1204;
inline constexpr int kFrzCurrentLayerRefused = 1205;   // %s: layer name
inline constexpr int kFrzLayerFrozen = 1206;           // %s: layer name
inline constexpr int kFrzLayerFrozenInViewport = 1207; // %s: layer name
inline constexpr int kFrzBlockPromptBlock = 1208;
inline constexpr int kFrzBlockPromptEntity = 1209;
inline constexpr int kFrzBlockKeywords = 1210;
inline constexpr int kFrzViewportsDefaultFreeze = 1890;
inline constexpr int kFrzViewportsDefaultVpfreeze = 1891;
inline constexpr int kFrzAskCurrentInViewport = 10118; // %s: layer name
inline constexpr int kFrzAskCurrentKeywords = 10119;

// Layer property edits and the layer list.
inline constexpr int kEditRenameRefusedLayer = 9;
inline constexpr int kEditRenameFailed = 10; // %s: new name
inline constexpr int kEditInvalidLayerName = 11;
inline constexpr int kListAllUsedLayers = 12;
inline constexpr int kListAllLayers = 13;
inline constexpr int kEditTurnOffCurrent = 27;
inline constexpr int kEditFreezeCurrent = 28;
inline constexpr int kManagerLayersNotDeleted = 29; // %d: refused layers
inline constexpr int kEditNameTooLongCaption = 32;
inline constexpr int kMenuMakeCurrent = 40;
inline constexpr int kMenuNewLayer = 41;
inline constexpr int kMenuSelectAll = 42;
inline constexpr int kMenuClearSelection = 43;
inline constexpr int kMenuSelectAllButCurrent = 44;
inline constexpr int kMenuInvertSelection = 45;
inline constexpr int kMenuApplyToolbarFilter = 46;
inline constexpr int kMenuFilters = 47;
inline constexpr int kMenuSaveLayerState = 49;
inline constexpr int kMenuLayerStateManager = 60;
inline constexpr int kManagerNothingSelected = 65;
inline constexpr int kEditCannotMakeCurrent = 69;
inline constexpr int kMenuDeleteLayers = 10000;
inline constexpr int kMenuRenameLayer = 10001;
inline constexpr int kEditNameTooLong = 10120; // %d: the limit
inline constexpr int kPaletteName = 10121;
inline constexpr int kBusyCaption = 10122;
inline constexpr int kBusyMessage = 10123;

// Filters, the manager dialog and its tree.
inline constexpr int kFilterBaseName = 1850;
inline constexpr int kGroupFilterBaseName = 1851;
inline constexpr int kManagerCurrentLayer = 1852; // %s: current layer
inline constexpr int kManagerStatusLine = 1853;   // %s, %d, %d
inline constexpr int kFilterInvalidName = 1854;
inline constexpr int kNewLayerName = 1855; // %d: counter
inline constexpr int kColStatus = 1856;
inline constexpr int kColName = 1857;
inline constexpr int kColOn = 1858;
inline constexpr int kColFreeze = 1859;
inline constexpr int kColLock = 1860;
inline constexpr int kColColor = 1861;
inline constexpr int kColLinetype = 1862;
inline constexpr int kColPlotStyle = 1863;
inline constexpr int kColPlot = 1864;
inline constexpr int kColNewVpFreeze = 1865;
inline constexpr int kColVpFreeze = 1866;
inline constexpr int kColDescription = 1867;
inline constexpr int kMenuAddToGroupFilter = 1868;
inline constexpr int kMenuRemoveFromGroupFilter = 1869;
inline constexpr int kColLineweight = 1870;
// The notice box with its do-not-show-again choice: the dialog and its message control
// name windows, not texts; the check box's label is the string of its id.
enum QmNoticeWindowId : int { kDlgNotice = 1871, kNoticeMessage = 1872 };
inline constexpr int kNoticeDontShowAgain = 1873;
inline constexpr int kNoticeLayerHiddenByFilter = 1874;
inline constexpr int kTipNewPropertyFilter = 1875;
inline constexpr int kTipNewGroupFilter = 1876;
inline constexpr int kTipLayerStateManager = 1877;
inline constexpr int kTipNewLayer = 1878;
inline constexpr int kTipDeleteLayer = 1879;
inline constexpr int kTipSetCurrent = 1880;
inline constexpr int kGridDuplicateRow = 1884;
inline constexpr int kGridDeleteRow = 1885;
inline constexpr int kTipNewLayerVpFrozen = 1889;
inline constexpr int kExcessFiltersMessage = 1892;
inline constexpr int kExcessFiltersCaption = 1893;
inline constexpr int kLineweightDefault = 1895;
inline constexpr int kListRenameOneLayer = 1896;
inline constexpr int kFilterNameBreaksRule = 1897;
inline constexpr int kFilterNameInUse = 1898; // %s: filter name
inline constexpr int kNameEmpty = 3273;

// Layer states.
inline constexpr int kStateFileFilter = 1657;
inline constexpr int kStateImportFilterDrawings = 3101;
inline constexpr int kStateImportFailed = 3104;
inline constexpr int kStateImportTitle = 3107;
inline constexpr int kStateExportTitle = 3108;
inline constexpr int kStateEditTitle = 3109;
inline constexpr int kStateLinetypeMissing = 3112;
inline constexpr int kStatePlotStyleMissing = 3113;
inline constexpr int kStateAskRestoreImported = 3114; // %s: state name
inline constexpr int kStateColName = 3115;
inline constexpr int kStateColSpace = 3116;
inline constexpr int kStateColDescription = 3117;
inline constexpr int kStateAskReplace = 3120; // %s: state name
inline constexpr int kStateNameInUse = 3122;
inline constexpr int kStateFreezeCurrentRefused = 3124;
inline constexpr int kStateNameCharsEnd = 3126;
inline constexpr int kStateNameCharsStart = 3128;
inline constexpr int kStateNameCharsList = 3129;
inline constexpr int kStateColMatches = 3131;
inline constexpr int kStateAskSave = 3132;
inline constexpr int kStateNameEmpty = 3133;
inline constexpr int kStateImportNoStates = 3139;
inline constexpr int kStateImportNoneTicked = 3140;
inline constexpr int kStateLastRestored = 3145; // %s: state name
inline constexpr int kStateColColor = 3146;
inline constexpr int kStateColFrozen = 3147;
inline constexpr int kStateColLinetype = 3148;
inline constexpr int kStateColLineweight = 3149;
inline constexpr int kStateColLocked = 3151;
inline constexpr int kStateColNewVpFreeze = 3152;
inline constexpr int kStateColPlot = 3153;
inline constexpr int kStateColPlotStyle = 3154;
inline constexpr int kStateColOn = 3155;
inline constexpr int kStateColorPlotStyle = 3158; // %d: colour number
inline constexpr int kStateNoLayersToAdd = 3159;
inline constexpr int kStateNoneRestored = 3163;
inline constexpr int kStateSpaceLayout = 3165;
inline constexpr int kStateSpaceModel = 3166;
inline constexpr int kStateSpaceOther = 3167;
inline constexpr int kStateMatchesYes = 3168;
inline constexpr int kStateMatchesNo = 3169;
inline constexpr int kStateAskDelete = 3170; // %s: state name
inline constexpr int kStateImportFilterStates = 10126;

// Plot style dialog.
inline constexpr int kPlotStyleNoTable = 10112;
inline constexpr int kPlotStyleMissingSuffix = 10113;

// Entries the module adds to the host's menus and toolbar.
inline constexpr int kHostMenuLayerManager = 20101;
inline constexpr int kHostMenuLayerStates = 20102;
inline constexpr int kHostMenuLayFrz = 20103;

// Images of the layer list and the filter tree, numbered as their places in the image
// strip the windows draw from.
inline constexpr int kImgFrozen = 0;
inline constexpr int kImgOff = 2;
inline constexpr int kImgFilterAll = 3;
inline constexpr int kImgLocked = 5;
inline constexpr int kImgThawed = 6;
inline constexpr int kImgUnlocked = 8;
inline constexpr int kImgOn = 9;
inline constexpr int kImgVpFrozen = 12;
inline constexpr int kImgVpThawed = 13;
inline constexpr int kImgInUse = 15;
inline constexpr int kImgFilterXref = 16;
inline constexpr int kImgNotInUse = 25;
inline constexpr int kImgCurrent = 26;
inline constexpr int kImgFilterGroup = 27;
inline constexpr int kImgFilterAllUsed = 28;
inline constexpr int kImgFilterProperty = 29;
inline constexpr int kImgPlottable = 35;
inline constexpr int kImgNotPlottable = 36;

} // namespace QmRes

// What the resource library exports besides the host's ktrxResourceString(int).
extern "C" {
// Number of string ids in the table; fills *ids with the table's ids in ascending order.
__attribute__((visibility("default"))) int qmResourceStringIds(const int** ids);
// The SVG text of an image by its number, or null when there is none; *size gets its length.
__attribute__((visibility("default"))) const char* qmResourceImage(int id, int* size);
// The same by file name without extension ("layer-on"), or null.
__attribute__((visibility("default"))) const char* qmResourceImageByName(const char* name,
                                                                         int* size);
}
