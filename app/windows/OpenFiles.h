// The application's open dialog: several files at once, and the filter the
// user ended with kept so that the next dialog opens on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/files/CFileFilter.h"
#include "framework/core/files/COpenFile.h"

namespace kst {

class OpenFiles : public Tarvo::COpenFile {
 public:
  enum : std::uint32_t { kMultipleSelection = 4 };

  // Callers then add filters, the title and the folder to open in.
  OpenFiles(Tarvo::CMessenger* owner, std::uint32_t flags, std::uint32_t creator);
  ~OpenFiles() override;

  // The remembered filter is a copy of its own, not a handle on the caller's.
  void SetFileFilter(const Tarvo::CFileFilter& filter);
  Tarvo::CFileFilter GetFileFilter() const;

  // Appends the chosen files; true also when the user cancelled (nothing
  // appended), false when the dialog failed (see LastErrorWasBufferTooSmall).
  using Tarvo::COpenFile::Run;
  bool Run(std::vector<Tarvo::CFile>& files);

  // The last run failed because the names did not fit the dialog's buffer.
  static bool LastErrorWasBufferTooSmall();

 private:
  Tarvo::CFileFilter fRemembered;
};

// The files of a dialog's answer buffer: the whole first string, or, when
// several were chosen (`multiple` and a second name after the one at
// `nameOffset`), the folder joined with each name.
void AppendChosenFiles(const char16_t* buffer, std::size_t units, std::size_t nameOffset, bool multiple,
                       std::vector<Tarvo::CFile>& files);

}  // namespace kst
