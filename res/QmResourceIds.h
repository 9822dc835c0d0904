// Ids of the texts and images held by the layer manager's resource library. The module
// and the library both use these names, so a text is never looked up by a bare number.
//
// Each list below is the one place where an id is given: X(name, id) becomes the constant
// QmRes::name, and an entry of QmRes::kStringIds or QmRes::kImageIds, the tables through
// which the library checks its string table and the tests check the library.
#pragma once

// clang-format off
#define QM_RES_STRINGS(X) \
    /* Local names of the module's commands. */                    \
    X(kCmdLayerState, 6120)                                        \
    X(kCmdLayerStateSave, 6121)                                    \
    X(kCmdLayFrz, 6122)                                            \
    X(kCmdLayer, 6123)                                             \
    X(kCmdLayerClose, 6127)                                        \
    X(kCmdClassicLayer, 6128)                                      \
    X(kCmdLayerPalette, 6129)                                      \
    /* Freezing the layer of a picked object. */                   \
    X(kFrzObjectKeywords, 6124)                                    \
    X(kFrzObjectPrompt, 6125)                                      \
    X(kFrzNothingToUndo, 6126)                                     \
    X(kFrzUnknownKeyword, 1196)                                    \
    X(kFrzExpectsPoint, 1197)                                      \
    X(kFrzViewportsPrompt, 1198) /* %s: current setting */         \
    X(kFrzViewportsKeywords, 1199)                                 \
    X(kFrzSettingsPrompt, 1201)                                    \
    X(kFrzSettingsKeywords, 1202)                                  \
    X(kFrzBlockPromptNo, 1204)                                     \
    X(kFrzCurrentLayerRefused, 1205) /* %s: layer name */          \
    X(kFrzLayerFrozen, 1206) /* %s: layer name */                  \
    X(kFrzLayerFrozenInViewport, 1207) /* %s: layer name */        \
    X(kFrzBlockPromptBlock, 1208)                                  \
    X(kFrzBlockPromptEntity, 1209)                                 \
    X(kFrzBlockKeywords, 1210)                                     \
    X(kFrzViewportsDefaultFreeze, 1890)                            \
    X(kFrzViewportsDefaultVpfreeze, 1891)                          \
    X(kFrzAskCurrentInViewport, 10118) /* %s: layer name */        \
    X(kFrzAskCurrentKeywords, 10119)                               \
    /* Layer property edits and the layer list. */                 \
    X(kEditRenameRefusedLayer, 9)                                  \
    X(kEditRenameFailed, 10) /* %s: new name */                    \
    X(kEditInvalidLayerName, 11)                                   \
    X(kListAllUsedLayers, 12)                                      \
    X(kListAllLayers, 13)                                          \
    X(kEditTurnOffCurrent, 27)                                     \
    X(kEditFreezeCurrent, 28)                                      \
    X(kManagerLayersNotDeleted, 29) /* %d: refused layers */       \
    X(kEditNameTooLongCaption, 32)                                 \
    X(kMenuMakeCurrent, 40)                                        \
    X(kMenuNewLayer, 41)                                           \
    X(kMenuSelectAll, 42)                                          \
    X(kMenuClearSelection, 43)                                     \
    X(kMenuSelectAllButCurrent, 44)                                \
    X(kMenuInvertSelection, 45)                                    \
    X(kMenuApplyToolbarFilter, 46)                                 \
    X(kMenuFilters, 47)                                            \
    X(kMenuSaveLayerState, 49)                                     \
    X(kMenuLayerStateManager, 60)                                  \
    X(kManagerNothingSelected, 65)                                 \
    X(kEditCannotMakeCurrent, 69)                                  \
    X(kMenuDeleteLayers, 10000)                                    \
    X(kMenuRenameLayer, 10001)                                     \
    X(kEditNameTooLong, 10120) /* %d: the limit */                 \
    X(kPaletteName, 10121)                                         \
    X(kBusyCaption, 10122)                                         \
    X(kBusyMessage, 10123)                                         \
    /* Filters, the manager dialog and its tree. */                \
    X(kFilterBaseName, 1850)                                       \
    X(kGroupFilterBaseName, 1851)                                  \
    X(kManagerCurrentLayer, 1852) /* %s: current layer */          \
    X(kManagerStatusLine, 1853) /* %s, %d, %d */                   \
    X(kFilterInvalidName, 1854)                                    \
    X(kNewLayerName, 1855) /* %d: counter */                       \
    X(kColStatus, 1856)                                            \
    X(kColName, 1857)                                              \
    X(kColOn, 1858)                                                \
    X(kColFreeze, 1859)                                            \
    X(kColLock, 1860)                                              \
    X(kColColor, 1861)                                             \
    X(kColLinetype, 1862)                                          \
    X(kColPlotStyle, 1863)                                         \
    X(kColPlot, 1864)                                              \
    X(kColNewVpFreeze, 1865)                                       \
    X(kColVpFreeze, 1866)                                          \
    X(kColDescription, 1867)                                       \
    X(kMenuAddToGroupFilter, 1868)                                 \
    X(kMenuRemoveFromGroupFilter, 1869)                            \
    X(kColLineweight, 1870)                                        \
    X(kNoticeDontShowAgain, 1873)                                  \
    X(kNoticeLayerHiddenByFilter, 1874)                            \
    X(kTipNewPropertyFilter, 1875)                                 \
    X(kTipNewGroupFilter, 1876)                                    \
    X(kTipLayerStateManager, 1877)                                 \
    X(kTipNewLayer, 1878)                                          \
    X(kTipDeleteLayer, 1879)                                       \
    X(kTipSetCurrent, 1880)                                        \
    X(kGridDuplicateRow, 1884)                                     \
    X(kGridDeleteRow, 1885)                                        \
    X(kTipNewLayerVpFrozen, 1889)                                  \
    X(kExcessFiltersMessage, 1892)                                 \
    X(kExcessFiltersCaption, 1893)                                 \
    X(kLineweightDefault, 1895)                                    \
    X(kListRenameOneLayer, 1896)                                   \
    X(kFilterNameBreaksRule, 1897)                                 \
    X(kFilterNameInUse, 1898) /* %s: filter name */                \
    X(kNameEmpty, 3273)                                            \
    /* Layer states. */                                            \
    X(kStateFileFilter, 1657)                                      \
    X(kStateImportFilterDrawings, 3101)                            \
    X(kStateImportFailed, 3104)                                    \
    X(kStateExportFailed, 3105)                                    \
    X(kStateImportTitle, 3107)                                     \
    X(kStateExportTitle, 3108)                                     \
    X(kStateEditTitle, 3109)                                       \
    X(kStateLinetypeMissing, 3112)                                 \
    X(kStatePlotStyleMissing, 3113)                                \
    X(kStateAskRestoreImported, 3114) /* %s: state name */         \
    X(kStateColName, 3115)                                         \
    X(kStateColSpace, 3116)                                        \
    X(kStateColDescription, 3117)                                  \
    X(kStateAskReplace, 3120) /* %s: state name */                 \
    X(kStateNameInUse, 3122)                                       \
    X(kStateFreezeCurrentRefused, 3124)                            \
    X(kStateNameCharsEnd, 3126)                                    \
    X(kStateNameCharsStart, 3128)                                  \
    X(kStateNameCharsList, 3129)                                   \
    X(kStateColMatches, 3131)                                      \
    X(kStateAskSave, 3132)                                         \
    X(kStateNameEmpty, 3133)                                       \
    X(kStateImportNoStates, 3139)                                  \
    X(kStateImportNoneTicked, 3140)                                \
    X(kStateLastRestored, 3145) /* %s: state name */               \
    X(kStateColColor, 3146)                                        \
    X(kStateColFrozen, 3147)                                       \
    X(kStateColLinetype, 3148)                                     \
    X(kStateColLineweight, 3149)                                   \
    X(kStateColLocked, 3151)                                       \
    X(kStateColNewVpFreeze, 3152)                                  \
    X(kStateColPlot, 3153)                                         \
    X(kStateColPlotStyle, 3154)                                    \
    X(kStateColOn, 3155)                                           \
    X(kStateColorPlotStyle, 3158) /* %d: colour number */          \
    X(kStateNoLayersToAdd, 3159)                                   \
    X(kStateNoneRestored, 3163)                                    \
    X(kStateSpaceLayout, 3165)                                     \
    X(kStateSpaceModel, 3166)                                      \
    X(kStateSpaceOther, 3167)                                      \
    X(kStateMatchesYes, 3168)                                      \
    X(kStateMatchesNo, 3169)                                       \
    X(kStateAskDelete, 3170) /* %s: state name */                  \
    X(kStateImportFilterStates, 10126)                             \
    X(kStateWriteFailed, 10141)                                    \
    /* The Layer State Manager window: the texts of its controls, */ \
    /* numbered as the controls are. */                            \
    X(kStateDlgTitle, 3024)                                        \
    X(kStateDlgNew, 3039)                                          \
    X(kStateDlgSave, 3040)                                         \
    X(kStateDlgEdit, 3041)                                         \
    X(kStateDlgRename, 3042)                                       \
    X(kStateDlgDelete, 3043)                                       \
    X(kStateDlgImport, 3044)                                       \
    X(kStateDlgExport, 3045)                                       \
    X(kStateDlgOnOff, 3046)                                        \
    X(kStateDlgFrozen, 3047)                                       \
    X(kStateDlgViewportFrozen, 3048)                               \
    X(kStateDlgLocked, 3049)                                       \
    X(kStateDlgPlot, 3050)                                         \
    X(kStateDlgColor, 3051)                                        \
    X(kStateDlgLinetype, 3052)                                     \
    X(kStateDlgLineweight, 3053)                                   \
    X(kStateDlgPlotStyle, 3054)                                    \
    X(kStateDlgNewVpFrozen, 3055)                                  \
    X(kStateDlgHideXrefStates, 3056)                               \
    X(kStateDlgTurnOffMissing, 3057)                               \
    X(kStateDlgViewportOverride, 3058)                             \
    X(kStateDlgSelectAll, 3059)                                    \
    X(kStateDlgClearAll, 3060)                                     \
    X(kStateDlgRestore, 3061)                                      \
    X(kStateDlgClose, 3062)                                        \
    X(kStateDlgHelp, 3063)                                         \
    X(kStateDlgFewerOptions, 3064)                                 \
    X(kStateDlgMoreOptions, 3171)                                  \
    X(kStateDlgStatesGroup, 3172)                                  \
    X(kStateDlgOptionsGroup, 3173)                                 \
    X(kStateNeedsDesktop, 3174) /* %s: command name */             \
    X(kStateLayersNotWritten, 3175) /* %d: number of layers */     \
    /* Plot style dialog. */                                       \
    X(kPlotStyleNoTable, 10112)                                    \
    X(kPlotStyleMissingSuffix, 10113)                              \
    X(kPlotStyleTitle, 10114)                                      \
    X(kPlotStyleTableLabel, 10115)                                 \
    X(kPlotStyleEdit, 10116)                                       \
    X(kPlotStyleEditorFailed, 10117)                               \
    X(kPlotStyleStoreFailed, 10124)                                \
    /* The lineweight dialog and the small layer state dialogs. */ \
    X(kLwDialogTitle, 10200)                                       \
    X(kLwDialogOriginal, 10201)                                    \
    X(kLwDialogNew, 10202)                                         \
    X(kStateSaveTitle, 10203)                                      \
    X(kStateSaveNameLabel, 10204)                                  \
    X(kStateSaveDescriptionLabel, 10205)                           \
    X(kStateEditAddLayers, 3032)                                   \
    X(kStateEditRemoveLayers, 3033)                                \
    X(kStateDeleteTitle, 10206)                                    \
    X(kStateDeleteThis, 3071)                                      \
    X(kStateDeleteAll, 3070)                                       \
    X(kStateDeleteSkip, 3069)                                      \
    X(kStateDeleteCancel, 10207)                                   \
    X(kStateAddLayersTitle, 10208)                                 \
    X(kStateAddLayersPrompt, 10209)                                \
    X(kStateImportSelectTitle, 10210)                              \
    X(kStateImportSelectPrompt, 10211)                             \
    X(kStatePlotStyleTitle, 10212)                                 \
    X(kStatePlotStylePrompt, 10213)                                \
    /* Entries the module adds to the host's menus and toolbar. */ \
    X(kHostMenuLayerManager, 20101)                                \
    X(kHostMenuLayerStates, 20102)                                 \
    X(kHostMenuLayFrz, 20103)                                      \
    /* The filter properties dialog's own labels. */              \
    X(kFilterDlgTitle, 10220)                                      \
    X(kFilterDlgNameLabel, 10221)                                  \
    X(kFilterDlgDefinitionLabel, 10222)                            \
    X(kFilterDlgPreviewLabel, 10223)                                \
    /* The Layer Properties Manager window: its check box and the filter tree's menu. */ \
    X(kManagerInvertFilter, 10230)                                  \
    X(kManagerMenuVisibility, 10231)                                \
    X(kManagerMenuLock, 10232)                                      \
    X(kManagerMenuViewport, 10233)                                  \
    X(kManagerMenuIsolateGroup, 10234)                              \
    X(kManagerAllOn, 1822)                                          \
    X(kManagerAllOff, 1823)                                         \
    X(kManagerAllThaw, 1824)                                        \
    X(kManagerAllFreeze, 1825)                                      \
    X(kManagerAllLock, 1826)                                        \
    X(kManagerAllUnlock, 1827)                                      \
    X(kManagerAllVpFreeze, 1828)                                    \
    X(kManagerAllVpThaw, 1829)                                      \
    X(kManagerFreezeOthers, 1830)                                   \
    X(kManagerVpFreezeOthers, 1831)

#define QM_RES_IMAGES(X) \
    /* Images of the layer list and the filter tree, numbered as their places in the image */ \
    /* strip the windows draw from. */                                                        \
    X(kImgFrozen, 0)                                                                          \
    X(kImgOff, 2)                                                                             \
    X(kImgFilterAll, 3)                                                                       \
    X(kImgLocked, 5)                                                                          \
    X(kImgThawed, 6)                                                                          \
    X(kImgUnlocked, 8)                                                                        \
    X(kImgOn, 9)                                                                              \
    X(kImgVpFrozen, 12)                                                                       \
    X(kImgVpThawed, 13)                                                                       \
    X(kImgInUse, 15)                                                                          \
    X(kImgFilterXref, 16)                                                                     \
    X(kImgNotInUse, 25)                                                                       \
    X(kImgCurrent, 26)                                                                        \
    X(kImgFilterGroup, 27)                                                                    \
    X(kImgFilterAllUsed, 28)                                                                  \
    X(kImgFilterProperty, 29)                                                                 \
    X(kImgPlottable, 35)                                                                      \
    X(kImgNotPlottable, 36)
// clang-format on

namespace QmRes {

#define QM_RES_CONSTANT(name, id) inline constexpr int name = id;
QM_RES_STRINGS(QM_RES_CONSTANT)
QM_RES_IMAGES(QM_RES_CONSTANT)
#undef QM_RES_CONSTANT

// The notice box with its do-not-show-again choice: the dialog and its message control
// name windows, not texts; the check box's label is the string of its id.
enum QmNoticeWindowId : int { kDlgNotice = 1871, kNoticeMessage = 1872 };

// Buttons of the Layer State Manager whose ids its window also ends with.
enum QmLayerStateWindowId : int {
    kStateButtonImport = 3044,
    kStateButtonRestore = 3061,
    // Controls of the Layer State Manager that carry no text of their own.
    kStateList = 3038,
    kStateOptionsFrame = 3065,
    kStateLastRestoredLabel = 3066,
};

// Every named id with its name, in the order of the lists.
struct NamedId {
    const char* name;
    int id;
};
#define QM_RES_NAMED(name, id) NamedId{#name, id},
inline constexpr NamedId kStringIds[] = {QM_RES_STRINGS(QM_RES_NAMED)};
inline constexpr NamedId kImageIds[] = {QM_RES_IMAGES(QM_RES_NAMED)};
#undef QM_RES_NAMED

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
