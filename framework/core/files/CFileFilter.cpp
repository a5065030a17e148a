#include "framework/core/files/CFileFilter.h"

namespace Tarvo {
namespace {

std::uint8_t FoldByte(std::uint32_t byte) {
  if (byte <= 0x20 || byte >= 0x7F) return 0;
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 0x20);
  return static_cast<std::uint8_t>(byte);
}

std::uint32_t FoldCode(std::uint32_t code) {
  std::uint32_t folded = 0;
  for (int shift = 24; shift >= 0; shift -= 8) folded = (folded << 8) | FoldByte((code >> shift) & 0xFF);
  return folded;
}

}  // namespace

CFileFilter::CFileFilter() : fRecord(std::make_shared<Record>()) {}

CFileFilter::CFileFilter(std::uint32_t type, std::uint32_t creator, std::uint32_t extension) : CFileFilter() {
  if (type) AddType(type);
  if (creator) AddCreator(creator);
  if (extension) AddExtension(extension);
}

CFileFilter::CFileFilter(const CString& name, std::uint32_t type, std::uint32_t creator, std::uint32_t extension)
    : CFileFilter(type, creator, extension) {
  fRecord->name = name;
}

bool CFileFilter::MatchesType(std::uint32_t type) const {
  for (std::uint32_t code : fRecord->types) {
    if (code != 0 && (code == kAnyType || code == type)) return true;
  }
  return false;
}

bool CFileFilter::MatchesCreator(std::uint32_t creator) const {
  if (fRecord->creators.empty()) return true;
  for (std::uint32_t code : fRecord->creators) {
    if (code == 0 || code == kAnyCreator || code == creator) return true;
  }
  return false;
}

bool CFileFilter::MatchesExtension(std::uint32_t extension) const {
  if (extension == 0) return false;
  const std::uint32_t folded = FoldCode(extension);
  for (std::uint32_t code : fRecord->extensions) {
    if (FoldCode(code) == folded) return true;
  }
  return false;
}

bool CFileFilter::Matches(std::uint32_t type, std::uint32_t creator, std::uint32_t extension) const {
  return MatchesExtension(extension) || (MatchesType(type) && MatchesCreator(creator));
}

void CFileFilter::MakeUnique() {
  if (fRecord.use_count() > 1) fRecord = std::make_shared<Record>(*fRecord);
}

CString CodeToText(std::uint32_t code) {
  CString text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const std::uint32_t byte = (code >> shift) & 0xFF;
    if (byte <= 0x20) break;
    text.AppendChar(byte);
  }
  return text;
}

std::uint32_t TextToCode(const CString& text) {
  CString upper(text);
  upper.ToUpper();
  std::uint32_t code = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t c = i < upper.GetLength() ? upper.GetCharAt(i) : ' ';
    code = (code << 8) | (c & 0xFF);
  }
  return code;
}

std::uint32_t ExtensionCodeOf(const CString& fileName) {
  CString name, extension;
  fileName.SplitExtension(name, extension);
  return extension.IsEmpty() ? 0 : TextToCode(extension);
}

}  // namespace Tarvo
