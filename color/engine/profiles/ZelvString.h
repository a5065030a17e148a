// The engine's text object: an optional ASCII form and any number of
// localised UTF-16 forms, read from the ICC text tags or made from the
// engine's own texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvRoot.h"

class ZelvGlobals;

struct ZelvLocalizedText {
  uint16_t language = 0;
  uint16_t alias = 0;
  uint16_t country = 0;
  std::u16string text;
};

struct ZelvString : public ZelvPooled {
 public:
  explicit ZelvString(ZelvGlobals* context) : ZelvPooled(context, nullptr) {}

  const std::optional<std::string>& Ascii() const { return ascii_; }
  const std::vector<ZelvLocalizedText>& Localized() const { return localized_; }
  void SetAscii(std::string ascii) { ascii_ = std::move(ascii); }
  void AddLocalized(uint16_t language, uint16_t country, std::u16string text);

  const ZelvLocalizedText* BestUnicode() const;
  const ZelvLocalizedText* FindLocalized(uint16_t language, uint16_t country) const;
  const ZelvLocalizedText* PreferredUnicode() const;
  // Copies BestUnicode with a terminator; 'noU ' without one, 'strO' when it
  // did not fit (the buffer keeps the cut text). 'parm' for a capacity of 0
  // with a buffer, which leaves no room for the terminator.
  void CopyUnicode(char16_t* buffer, uint32_t capacity, uint32_t* length) const;

  bool AsciiEquals(const ZelvString& other) const;
  bool UnicodeMatchesBytes(const ZelvString& other) const;
  bool SameText(const ZelvString& other) const;
  // The order in which SameText's equal texts are neighbours.
  int ExactOrder(const ZelvString& other) const;
  int SortCompare(const ZelvString& other) const;

 private:
  std::optional<std::string> ascii_;
  std::vector<ZelvLocalizedText> localized_;
};

// Byte to UTF-16 through the two platform tables.
char16_t ZelvWindowsChar(uint8_t b);
char16_t ZelvMacintoshChar(uint8_t b);
// The ASCII replacement of a character, or null.
const char* ZelvTransliterate(char16_t c);
// The ASCII form of a UTF-16 text: transliterated, other characters escaped.
std::string ZelvDeriveAscii(const std::u16string& text);

// The string's ASCII form (derived from its Unicode form when it has none)
// in 256 bytes, cut to fit.
void ZelvCopyStringText256(char out[256], const ZelvString& string);

ZelvString* ZelvStringFromText(ZelvGlobals* context, const char* ascii, const char16_t* unicode);
ZelvString* ZelvStringFromUnicode(ZelvGlobals* context, const std::u16string& unicode, const char* ascii);
ZelvString* ZelvStringFromBytes(ZelvGlobals* context, const std::string& bytes, uint32_t platform);
ZelvString* ZelvStringFromScript(ZelvGlobals* context, const std::string& bytes, uint32_t script, const char* ascii);
ZelvString* ZelvEngineText(ZelvGlobals* context, const char* resource);

ZelvString* ZelvReadTextTag(ZelvGlobals* context, const uint8_t* tag, uint32_t size, uint32_t platform,
                            uint32_t fallbackType);
ZelvString* ZelvReadDescription(ZelvGlobals* context, const uint8_t* tag, uint32_t size, uint32_t platform);
// Either tag may be absent (null).
ZelvString* ZelvReadDescriptionPair(ZelvGlobals* context, const uint8_t* desc, uint32_t descSize, const uint8_t* dscm,
                                    uint32_t dscmSize, uint32_t platform);
