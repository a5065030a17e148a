// One entry of the open and save dialogs' type list: a display name and the
// type, creator and extension codes it accepts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/text/CString.h"

namespace Tarvo {

class CFileFilter {
 public:
  enum : std::uint32_t {
    kAnyType = 0x2A2A2A2A,      // '****'
    kAnyCreator = 0x003F3F3F,   // three '?'
    kUnknownType = 0x3F3F3F3F,  // '????'
    kNoCreator = 0x002A2A2A,    // three '*'
  };

  CFileFilter();
  CFileFilter(std::uint32_t type, std::uint32_t creator, std::uint32_t extension);
  CFileFilter(const CString& name, std::uint32_t type, std::uint32_t creator, std::uint32_t extension);
  // Copies share one record; changes through one handle show in all.
  CFileFilter(const CFileFilter&) = default;
  CFileFilter& operator=(const CFileFilter&) = default;

  CString GetName() const { return fRecord->name; }
  void SetName(const CString& name) { fRecord->name = name; }

  std::uint32_t CountTypes() const { return static_cast<std::uint32_t>(fRecord->types.size()); }
  std::uint32_t CountCreators() const { return static_cast<std::uint32_t>(fRecord->creators.size()); }
  std::uint32_t CountExtensions() const { return static_cast<std::uint32_t>(fRecord->extensions.size()); }
  bool HasTypes() const { return CountTypes() != 0; }
  bool HasCreators() const { return CountCreators() != 0; }
  bool HasExtensions() const { return CountExtensions() != 0; }
  std::uint32_t GetType(std::uint32_t index) const { return At(fRecord->types, index); }
  std::uint32_t GetCreator(std::uint32_t index) const { return At(fRecord->creators, index); }
  std::uint32_t GetExtension(std::uint32_t index) const { return At(fRecord->extensions, index); }
  std::uint32_t FirstType() const { return HasTypes() ? fRecord->types[0] : kUnknownType; }
  std::uint32_t FirstCreator() const { return HasCreators() ? fRecord->creators[0] : kNoCreator; }
  std::uint32_t FirstExtension() const { return HasExtensions() ? fRecord->extensions[0] : 0; }
  void AddType(std::uint32_t code) { fRecord->types.push_back(code); }
  void AddCreator(std::uint32_t code) { fRecord->creators.push_back(code); }
  void AddExtension(std::uint32_t code) { fRecord->extensions.push_back(code); }
  void ClearTypes() { fRecord->types.clear(); }
  void ClearCreators() { fRecord->creators.clear(); }
  void ClearExtensions() { fRecord->extensions.clear(); }

  bool Matches(std::uint32_t type, std::uint32_t creator, std::uint32_t extension) const;
  bool MatchesType(std::uint32_t type) const;
  bool MatchesCreator(std::uint32_t creator) const;
  // Letter case and padding (spaces, zero bytes) do not count.
  bool MatchesExtension(std::uint32_t extension) const;
  std::vector<std::uint32_t> ExtensionCodes() const { return fRecord->extensions; }
  void MakeUnique();
  bool SharesRecordWith(const CFileFilter& other) const { return fRecord == other.fRecord; }

 private:
  struct Record {
    std::vector<std::uint32_t> types;
    std::vector<std::uint32_t> creators;
    std::vector<std::uint32_t> extensions;
    CString name;
  };
  static std::uint32_t At(const std::vector<std::uint32_t>& list, std::uint32_t index) {
    return index < list.size() ? list[index] : 0;
  }

  std::shared_ptr<Record> fRecord;
};

// The code's characters up to the first space or control byte ('LCP ' → "LCP").
CString CodeToText(std::uint32_t code);
// Upper case, the first four characters, padded with spaces ("jpg" → 'JPG ').
std::uint32_t TextToCode(const CString& text);
// The extension code of a file name's extension ("x.lcp" → 'LCP '); 0 without one.
std::uint32_t ExtensionCodeOf(const CString& fileName);

}  // namespace Tarvo
