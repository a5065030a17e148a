// What the application refers to by name, registered once before the
// application object exists: the identifiers of its menus, commands,
// windows, panes, controls, dialog parts and notifications (slash paths
// such as "Project/Command/Quit"), the layout builders of its own view
// classes, and its process-wide constants. Registration order fixes the
// identifiers' numbers; a name registered again later keeps its number.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "framework/core/messaging/CObjID.h"
#include "framework/core/text/CString.h"

namespace kst {

// The names in registration order, per constructor.
std::span<const char* const> MenuIdentifierNames();
std::span<const char* const> CommandIdentifierNames();
std::span<const char* const> OtherIdentifierNames();
// The 22 layout class names of the application's views.
std::span<const char* const> ApplicationLayoutClassNames();

// Registers everything above in order; later calls do nothing.
void RegisterApplicationIdentifiers();
// The layout classes still built by a stand-in (a plain pane or dialog)
// because their own builder is not linked in, in registration order.
std::vector<std::string> PlaceholderLayoutClasses();

// The preview's zoom commands hold consecutive numbers from the first to the
// last; a command lies in the zoom menu when its number is between them.
const Tarvo::CObjID& FirstZoomCommand();
const Tarvo::CObjID& LastZoomCommand();
bool IsZoomCommand(const Tarvo::CObjID& command);

// Identifiers by name, after registration: the same numbers as at start-up.
Tarvo::CObjID MenuId(const char* name);
Tarvo::CObjID CommandId(const char* name);
Tarvo::CObjID ObjectId(const char* name);

// Process-wide texts.
inline constexpr char kDefaultProjectName[] = "Untitled Project";
inline constexpr char kProjectFileExtension[] = ".lcpp";
inline constexpr char kPreferencesFileName[] = "WorkProjectInfo";
// The group of images without a focus-distance group, localised once.
const Tarvo::CString& UnsortedGroupName();

inline constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
inline constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;
inline constexpr float kThumbnailScale = 1.0f - 0.2f;

}  // namespace kst
