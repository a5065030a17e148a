// The File menu's list of recently used projects. Its items mirror the
// preferences' recent list; it is rebuilt whenever the state of the item
// that opens it is asked for, so it never shows a stale list.
#pragma once

#include "framework/controls/CMenu.h"

namespace kst {

class OpenRecentMenu : public Tarvo::CMenu {
 public:
  // Menu texts are cut to this width (pixels of the UI font) in the middle,
  // so that the file name at the end of a long path stays readable.
  static constexpr std::int32_t kMaxTextWidth = 800;

  OpenRecentMenu();
  ~OpenRecentMenu() override;
  OpenRecentMenu(const OpenRecentMenu&) = delete;
  OpenRecentMenu& operator=(const OpenRecentMenu&) = delete;

  // One item per recent project, then a separator and "Clear Recent"; no
  // items at all for an empty list.
  void Rebuild();
  // Empties the preferences' list (written with their next save) and the
  // menu.
  void ClearList();
};

}  // namespace kst
