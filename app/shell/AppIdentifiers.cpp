/*
 * Registers the application's identifiers and layout builders in a fixed order and answers
 * questions about them afterwards. The work is done once, in the initialiser of a local static
 * inside Registered(), and the functions that need its results go through that call, so the first
 * of them triggers it. The name tables drive the registration: menus first, then commands, then
 * the rest, followed by the builders. A view class without a builder of its own gets a
 * placeholder, and the placeholders are kept so that PlaceholderLayoutClasses can recognise them
 * later by address.
 */
#include "app/shell/AppIdentifiers.h"

#include <memory>
#include <vector>

#include "app/shell/BrowserWindow.h"
#include "framework/windows/CDialogs.h"
#include "framework/windows/CPane.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"

namespace kst {

namespace {

// These names are registered before the commands and the other names. Numbers follow registration
// order, so a name inserted in the middle can shift the numbers of those after it;
// MenuIdentifierNames hands out the same order.
constexpr const char* kMenuNames[] = {
    "Project/Menu/Group",     "Project/Menu/Image",
    "Project/Menu/File",      "Project/Menu/Calibration",
    "Project/Menu/Help",      "Project/Menu/OpenRecentProjects",
    "Project/Menu/CustomSet", "Project/Menu/PreviewZoomRatio",
};

// The eleven zoom commands stand together at the end: nothing may come
// between them, since the zoom menu tests numbers against the first and last.
constexpr const char* kCommandNames[] = {
    "Project/GroupMenu/RenameGroup",
    "Project/GroupMenu/DeleteGroup",
    "Project/ImageMenu/DeleteImage",
    "Project/Command/AppendImages",
    "Project/Command/Quit",
    "Project/Command/NewProject",
    "Project/Command/OpenProject",
    "Project/Command/OpenRecentProjects",
    "Project/Command/CloseProject",
    "Project/Command/SaveProject",
    "Project/Command/SaveAsProject",
    "Project/Command/ClearAllProjects",
    "Project/Command/SendProfiles",
    "Project/Command/ConvertLensDesignData",
    "Project/Command/UpdateLensMetadata",
    "Project/Command/UpdateProfileNames",
    "Project/Command/ReduceAmountOfVignetteCorrection",
    "Project/Command/Preferences",
    "Project/Command/GenerateProfiles",
    "Project/HelpMenu/BrowserProfileOnline",
    "Project/Command/About",
    "Project/CustomSetMenu/AddCustomSet",
    "Project/CustomSetMenu/RenameCustomSet",
    "Project/CustomSetMenu/DeleteCustomSet",
    "Project/CustomSetMenu/ExcludeImage",
    "Project/Command/pItem_ZoomRatio_6",
    "Project/Command/pItem_ZoomRatio_12",
    "Project/Command/pItem_ZoomRatio_25",
    "Project/Command/pItem_ZoomRatio_33",
    "Project/Command/pItem_ZoomRatio_50",
    "Project/Command/pItem_ZoomRatio_66",
    "Project/Command/pItem_ZoomRatio_100",
    "Project/Command/pItem_ZoomRatio_200",
    "Project/Command/pItem_ZoomRatio_300",
    "Project/Command/pItem_ZoomRatio_400",
    "Project/Command/ZoomRatioFitView",
};
// Both names must be spelled exactly like the first and last zoom entries of kCommandNames.
// Registering a known name again gives its existing number, which is how these two find the ends
// of the block; a different spelling would be a new name with a number of its own, and
// IsZoomCommand would test against a wrong bound.
constexpr const char* kFirstZoomName = "Project/Command/pItem_ZoomRatio_6";
constexpr const char* kLastZoomName = "Project/Command/ZoomRatioFitView";

// These names are registered last and with the constructor that takes no range, so they must be
// looked up through ObjectId, not through MenuId or CommandId.
constexpr const char* kOtherNames[] = {
    // document and main window
    "Project/Document/BrowserDocument",
    "Project/BrowserWindow/LeftMainFrame",
    "Project/BrowserWindow/CenterMainFrame",
    "Project/BrowserWindow/RightMainFrame",
    "Project/Window/BrowserWindow",
    "Project/BrowserWindow/ImageSet",
    "Project/BrowserWindow/CustomSet",
    "Project/SettingPane",
    "Project/ProgressBar",
    "Project/ProgressBarPrompt",
    "Project/BrowserWindow/Scroller/Thumbnail",
    "Project/BrowserWindow/Thumbnail",
    "Project/Control/ImagePreview",
    "Project/Scroller/ImagePreview",
    "Project/GenerateProfilePane",
    "Project/BrowserWindow/Toolbar",
    "Project/Control/ImagePreviewTool",
    "Project/Control/CheckButton/SelectAllImageSets",
    "Project/Control/StaticText/ImageSetStatisticData",
    "Project/BrowserWindow/TopTabSizer",
    "Project/BrowserWindow/LeftTabSizer",
    "Project/BrowserWindow/RightTabSizer",
    "Project/BrowserWindow/CenterTabSizer",
    "Project/BrowserWindow/ImageSetSizer",
    "Project/Control/PushButton/GenerateProfiles",
    "Project/BrowserWindow/ImageSetPane",
    "Project/BrowserWindow/CustomSetPane",
    // notifications between panes
    "Project/Messaging/CheckedNodeStateChanged",
    "Project/Messaging/ActiveImageChanged",
    "Project/Messaging/ThumbnailActiveImageInitialized",
    // dialogs and their parts
    "Project/Dialog/AppendProfileDialog",
    "Project/AppendProfileDialog/AppendButton",
    "Project/AppendProfileDialog/ReplaceButton",
    "Project/AppendProfileDialog/CancelButton",
    "Project/Dialog/AppendProfileDialog/Prompt",
    "Project/Dialog/ChooseImageTypeDialog",
    "Project/ChooseImageTypeDialog/ImageTypePopup",
    "Project/ChooseImageTypeDialog/OKButton",
    "Project/ChooseImageTypeDialog/CancelButton",
    "Project/Dialog/DeleteGroupPromptDialog",
    "Project/DeleteGroupPromptDialog/RemoveImagesCheck",
    "Project/DeleteGroupPromptDialog/DeleteButton",
    "Project/DeleteGroupPromptDialog/CancelButton",
    "Project/Dialog/PreferenceDialog",
    "Project/PreferenceDialog/NotShowWarningCheck",
    "Project/PreferenceDialog/SaveProfileCheck",
    "Project/PreferenceDialog/ProfileLocateButton",
    "Project/PreferenceDialog/ProfilePathText",
    "Project/PreferenceDialog/SizeLimitEdit",
    "Project/PreferenceDialog/PurgeButton",
    "Project/PreferenceDialog/CacheLocateButton",
    "Project/PreferenceDialog/CachePathText",
    "Project/PreferenceDialog/ShowRulerPromptCheck",
    "Project/PreferenceDialog/ResetButton",
    "Project/PreferenceDialog/OKButton",
    "Project/PreferenceDialog/CancelButton",
    "Project/Dialog/RulerPromptDialog",
    "Project/RulerPromptDialog/ShowNextTimeCheck",
    "Project/RulerPromptDialog/SaveButton",
    "Project/RulerPromptDialog/CancelButton",
    "Project/Dialog/SendEmailDialog",
    "Project/SendEmailDialog/OkButton",
    "Project/SendEmailDialog/CancelButton",
    "Project/SendEmailDialog/RadioButton/AutoSendRadioButton",
    "Project/SendEmailDialog/RadioButton/ManualSendRadioButton",
    "Project/SendEmailDialog/EditString/EmailContext",
    // preview tools and preview pane
    "Project/Tool/MainSet",
    "Project/Tool/MainGroup",
    "Project/Tool/Zoom",
    "Project/Tool/Hand",
    "Project/Tool/Ruler",
    "Project/Control/ZoomPanel",
    "Project/Control/PreviewFileName",
    // image-set pane
    "Project/Scroller/ImageSetScroller",
    // physical-dimension pane
    "Project/Control/EditNumber/CheckerboardInfo/PhysicalDimension",
    "Project/Control/RadioPopup/CheckerboardInfo/PhysicalDimensionUnit",
    // profile-generator pane
    "Project/Control/EditString/ProfileAuthor",
    "Project/Control/EditString/Email",
    // settings pane
    "Project/SettingPanel/GroupPane/Model",
    "Project/SettingPanel/GroupPane/TypeOfLens",
    "Project/SettingPanel/GroupPane/AdditionalOptions",
    "Project/SettingPanel/GroupPane/CheckerboardInfo",
    "Project/Control/CheckButton/ApplyToAllChildSet",
    "Project/Control/RadioButton/TypeOfLens/PerspectiveLens",
    "Project/Control/RadioButton/TypeOfLens/FisheyeLens",
    "Project/Control/CheckButton/CalibrationOptions/GeometricModel",
    "Project/Control/CheckButton/CalibrationOptions/ChromaticModel",
    "Project/Control/CheckButton/CalibrationOptions/VignettingModel",
    "Project/Control/EditNumber/CheckerboardInfo/NumberInRow",
    "Project/Control/EditNumber/CheckerboardInfo/NumberInColumn",
    "Project/View/PhysicalDimensionPane/CheckerboardInfo/PhysicalDimensionPane",
    "Project/Control/EditNumber/CheckerboardInfo/ImageDimension",
    "Project/Control/RadioButton/PerspectiveLensModelType/Auto",
    "Project/Control/RadioButton/PerspectiveLensModelType/One-Parameter",
    "Project/Control/RadioButton/PerspectiveLensModelType/Two-Parameter",
    "Project/Control/RadioButton/PerspectiveLensModelType/Three-Parameter",
    "Project/Control/RadioButton/PerspectiveLensModelType/Five-Parameter",
    "Project/Control/RadioButton/FisheyeLensModelType/Auto",
    "Project/Control/RadioButton/FisheyeLensModelType/One-Parameter",
    "Project/Control/RadioButton/FisheyeLensModelType/Two-Parameter",
    "Project/Control/RadioButton/FisheyeLensModelType/Three-Parameter",
    "Project/Control/RadioButton/PrincipalPoint/Auto",
    "Project/Control/RadioButton/PrincipalPoint/NonFixedCenter",
    "Project/Control/RadioButton/PrincipalPoint/FixedCenter",
    "Project/Control/RadioButton/SensorPixelAspectRatio/Auto",
    "Project/Control/RadioButton/SensorPixelAspectRatio/SquarePixel",
    "Project/Control/RadioButton/SensorPixelAspectRatio/NonSquarePixel",
    "Project/Control/RadioButton/VignetteModelType/Auto",
    "Project/Control/RadioButton/VignetteModelType/One-Parameter",
    "Project/Control/RadioButton/VignetteModelType/Two-Parameter",
    "Project/Control/RadioButton/VignetteModelType/Three-Parameter",
    "Project/Control/EditString/ProfileName",
    "Project/Control/EditString/CameraMaker",
    "Project/Control/EditString/LensMaker",
    "Project/Control/SettingPanel",
};

// Pane builders first, then the window builders, then the panes of the main
// window, as registered.
constexpr const char* kPaneClassNamesBefore[] = {"CustomEditNumber", "CustomRadioPopup", "CustomScroller",
                                                 "CustomSizeBar", "RangeEditNumber"};
// BrowserWindow must stay the first entry. The registration loop starts at index 1, because that
// class gets its builder from RegisterBrowserWindowBuilder and not a placeholder dialog.
constexpr const char* kWindowClassNames[] = {"BrowserWindow",           "AppendProfileDialog", "ChooseImageTypeDialog",
                                             "DeleteGroupPromptDialog", "PreferenceDialog",    "RulerPromptDialog",
                                             "SendEmailDialog"};
// Registered after the window builders. As with the first group of panes, a name here gets a
// placeholder pane if no builder is found for it at that moment.
constexpr const char* kPaneClassNamesAfter[] = {
    "CustomSet",    "CustomSetPane",         "ImagePreview",     "ImagePreviewTool", "ImageSet",
    "ImageSetPane", "PhysicalDimensionPane", "ProfileGenerator", "SettingPane",      "Thumbnail"};

// The three tables above written out as one list in the same order: 5 panes, 7 windows and 10
// panes make 22 names. Nothing ties the lists together in code, so a class added to one of those
// tables must be added here too; otherwise PlaceholderLayoutClasses would not report it, even
// while a placeholder builds it.
constexpr const char* kLayoutClassNames[] = {"CustomEditNumber",
                                             "CustomRadioPopup",
                                             "CustomScroller",
                                             "CustomSizeBar",
                                             "RangeEditNumber",
                                             "BrowserWindow",
                                             "AppendProfileDialog",
                                             "ChooseImageTypeDialog",
                                             "DeleteGroupPromptDialog",
                                             "PreferenceDialog",
                                             "RulerPromptDialog",
                                             "SendEmailDialog",
                                             "CustomSet",
                                             "CustomSetPane",
                                             "ImagePreview",
                                             "ImagePreviewTool",
                                             "ImageSet",
                                             "ImageSetPane",
                                             "PhysicalDimensionPane",
                                             "ProfileGenerator",
                                             "SettingPane",
                                             "Thumbnail"};

// Until their views exist, the application's classes build plain panes and
// dialogs, so that every layout of the program loads.

struct Registrations {
  // Holds the identifiers made from the three name tables, in the order of registration. The two
  // zoom bounds are separate objects and are not repeated in here.
  std::vector<Tarvo::CObjID> ids;
  // The lower bound of IsZoomCommand, and with the next field the inclusive ends of the zoom
  // block.
  Tarvo::CObjID firstZoom;
  Tarvo::CObjID lastZoom;
  // Owns the placeholders alone; builders that classes bring themselves do not appear here. The
  // objects must stay at their addresses, since PlaceholderLayoutClasses compares these pointers
  // with what LookupBuilder returns. Growing the vector moves the owning pointers, not the
  // builders.
  std::vector<std::unique_ptr<Tarvo::CViewBuilderBase>> builders;
  // Localised during registration, so it keeps the language that was in force at that time.
  Tarvo::CString unsortedGroupName;
};

// The lambda runs on the first call, and later calls return the same object. The object is held by
// a plain pointer and not deleted, so the references handed out and the placeholder builders stay
// valid through the end of the process. Nothing called from the lambda may come back into this
// function, for example through FirstZoomCommand or UnsortedGroupName: entering the initialisation
// of a local static again from within itself is undefined behaviour.
Registrations& Registered() {
  static Registrations* registrations = [] {
    auto* r = new Registrations;
    // The main window's layout uses the widgets' size bars and tools.
    Tarvo::InstallWidgets();
    // The order of the next three loops is part of the result, because it decides the numbers.
    // Swapping them, or registering one of these names before them, could change the numbers that
    // follow.
    for (const char* name : kMenuNames) r->ids.emplace_back(Tarvo::CMenuRange{}, name);
    for (const char* name : kCommandNames) r->ids.emplace_back(Tarvo::CCommandRange{}, name);
    // Both names went through the loop above, so these two lines add no new numbers. They have to
    // use the command range as well, like the loop, to name the same identifiers.
    r->firstZoom = Tarvo::CObjID(Tarvo::CCommandRange{}, kFirstZoomName);
    r->lastZoom = Tarvo::CObjID(Tarvo::CCommandRange{}, kLastZoomName);
    for (const char* name : kOtherNames) r->ids.emplace_back(name);
    // A class whose own builder is linked in keeps it: a placeholder would
    // replace the real number fields and dialogs.
    for (const char* name : kPaneClassNamesBefore)
      if (!Tarvo::LookupBuilder(name)) r->builders.push_back(std::make_unique<Tarvo::CPaneClassBuilder>(name));
    // Comes between the first panes and the other windows, the place that BrowserWindow has in the
    // list of layout classes.
    RegisterBrowserWindowBuilder();
    // Starting at 1 passes over BrowserWindow, which the call above has dealt with. The other
    // windows become plain dialogs unless LookupBuilder already finds a builder for them.
    for (size_t i = 1; i < std::size(kWindowClassNames); ++i)
      if (!Tarvo::LookupBuilder(kWindowClassNames[i]))
        r->builders.push_back(std::make_unique<Tarvo::CWindowBuilder<Tarvo::CDialog>>(kWindowClassNames[i]));
    // A pane whose own builder is linked in keeps it.
    for (const char* name : kPaneClassNamesAfter)
      if (!Tarvo::LookupBuilder(name)) r->builders.push_back(std::make_unique<Tarvo::CPaneClassBuilder>(name));
    r->unsortedGroupName =
        Tarvo::CString("$$$/Project/CustomSet/UnsortedGroupName/Message=Focus Distance Group - Default").Localize();
    return r;
  }();
  return *registrations;
}

}  // namespace

// This function and the next three give views of constant tables. They do not trigger the
// registration, and the spans stay valid for the whole run.
std::span<const char* const> MenuIdentifierNames() { return kMenuNames; }
std::span<const char* const> CommandIdentifierNames() { return kCommandNames; }
std::span<const char* const> OtherIdentifierNames() { return kOtherNames; }
std::span<const char* const> ApplicationLayoutClassNames() { return kLayoutClassNames; }

// The result is dropped because the call matters for its effect. Application's constructor makes
// it, so the numbers are settled before later code asks for them.
void RegisterApplicationIdentifiers() { Registered(); }

// Asks for the builder now in force for each layout class and reports the class if that builder is
// one of the placeholders owned here. A class that had its own builder at registration has no
// placeholder and is left out. If a placeholder has been replaced since, the lookup gives another
// address and the class is left out as well, so the answer describes the moment of the call.
std::vector<std::string> PlaceholderLayoutClasses() {
  const Registrations& r = Registered();
  std::vector<std::string> names;
  for (const char* name : kLayoutClassNames) {
    const Tarvo::CViewBuilderBase* builder = Tarvo::LookupBuilder(name);
    // Placeholders are distinct objects, so a name matches one of them at most and enters the list
    // once. A null lookup result matches none, since the owned pointers are not null.
    for (const auto& placeholder : r.builders)
      if (builder == placeholder.get()) names.emplace_back(name);
  }
  return names;
}

// Registers everything first if that has not happened yet. The reference points into the lasting
// registration object, so callers may keep it.
const Tarvo::CObjID& FirstZoomCommand() { return Registered().firstZoom; }
const Tarvo::CObjID& LastZoomCommand() { return Registered().lastZoom; }

// Both ends count as zoom commands. If the first had number 125, the last, ten places further on,
// would have 135: 125, 130 and 135 pass, while 124, the ExcludeImage command just before the
// block, does not. This works only while the block has no gaps or foreign entries.
bool IsZoomCommand(const Tarvo::CObjID& command) {
  return command.GetNumber() >= FirstZoomCommand().GetNumber() && command.GetNumber() <= LastZoomCommand().GetNumber();
}

// These three build the identifier straight from its name and do not call Registered(). Used
// before the registration, they could give a name its number out of turn, and for a zoom command
// that would break the run of consecutive numbers. The range has to match the table that holds the
// name.
Tarvo::CObjID MenuId(const char* name) { return Tarvo::CObjID(Tarvo::CMenuRange{}, name); }
Tarvo::CObjID CommandId(const char* name) { return Tarvo::CObjID(Tarvo::CCommandRange{}, name); }
Tarvo::CObjID ObjectId(const char* name) { return Tarvo::CObjID(name); }

// Returns the text localised at registration; it is not translated again if the language changes
// later.
const Tarvo::CString& UnsortedGroupName() { return Registered().unsortedGroupName; }

}  // namespace kst
