// What the file dialogs share: the owner, option bits, the file filters,
// the texts and the folder to open in; and the filter string the system
// dialogs read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CFileFilter.h"
#include "framework/core/text/CString.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CMessenger;

using CWideBlock = CTypedBlock<char16_t, CObjectBlock>;
using CANSIBlock = CTypedBlock<char, CObjectBlock>;

class CNavigator {
 public:
  enum : std::uint32_t {
    kNoNewFolderButton = 0x08,     // the folder chooser
    kSuppressReplacePrompt = 0x20  // the save dialog
  };

  CNavigator(CMessenger* owner, std::uint32_t options, std::uint32_t creator);
  CNavigator(const CNavigator&) = delete;
  CNavigator& operator=(const CNavigator&) = delete;
  virtual ~CNavigator();

  virtual void ClearFilters() { fFilters.clear(); }
  virtual void AddFilter(const CFileFilter& filter) { fFilters.push_back(filter); }
  // `index` must be below the number of filters.
  virtual CFileFilter& GetFilter(std::uint32_t index) { return fFilters.at(index); }
  virtual void ClearTitle() { fTitle.reset(); }
  virtual void ClearActionButtonLabel() { fActionButtonLabel.reset(); }
  virtual void ClearAuxiliaryText() { fAuxiliaryText.reset(); }
  virtual void ClearMessage() { fMessage.reset(); }
  virtual void ClearClientName() { fClientName.reset(); }
  // The text localised; an empty result clears it.
  virtual void SetTitle(const CString& text) { SetText(fTitle, text); }
  virtual void SetActionButtonLabel(const CString& text) { SetText(fActionButtonLabel, text); }
  virtual void SetAuxiliaryText(const CString& text) { SetText(fAuxiliaryText, text); }
  virtual void SetMessage(const CString& text) { SetText(fMessage, text); }
  virtual void SetClientName(const CString& text) { SetText(fClientName, text); }
  virtual void ClearDirectory() { fDirectory.reset(); }
  virtual void SetDirectory(const CVolEntry& folder);
  // Name NUL patterns NUL for each filter with a name and extensions, then
  // a final NUL (two NULs when no filter qualifies).
  virtual void BuildFilterString(CWideBlock& out) const;
  virtual void BuildFilterStringANSI(CANSIBlock& out) const;

  CMessenger* GetOwner() const { return fOwner; }
  // The native owner window for the system dialog; null without an owner.
  HWND GetOwnerHandle() const;
  std::uint32_t GetOptions() const { return fOptions; }
  void SetOptions(std::uint32_t options) { fOptions = options; }
  std::uint32_t CountFilters() const { return static_cast<std::uint32_t>(fFilters.size()); }
  std::uint32_t GetFileType() const { return fFileType; }
  std::uint32_t GetCreator() const { return fCreator; }
  const CString* GetTitle() const { return fTitle.get(); }
  const CString* GetActionButtonLabel() const { return fActionButtonLabel.get(); }
  const CString* GetAuxiliaryText() const { return fAuxiliaryText.get(); }
  const CString* GetMessage() const { return fMessage.get(); }
  const CString* GetClientName() const { return fClientName.get(); }
  const CDirectory* GetDirectory() const { return fDirectory.get(); }

 protected:
  std::vector<CFileFilter> fFilters;

 private:
  static void SetText(std::unique_ptr<CString>& slot, const CString& text);

  CMessenger* fOwner;
  std::uint32_t fOptions;
  std::uint32_t fFileType = CFileFilter::kAnyType;
  std::uint32_t fCreator;
  std::unique_ptr<CString> fTitle;
  std::unique_ptr<CString> fActionButtonLabel;
  std::unique_ptr<CString> fAuxiliaryText;
  std::unique_ptr<CString> fMessage;
  std::unique_ptr<CString> fClientName;
  std::unique_ptr<CDirectory> fDirectory;
};

}  // namespace Tarvo
