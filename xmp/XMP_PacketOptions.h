// Option bits of packet parsing and serialisation.
#pragma once

#include "xmp/XMP_Const.h"

enum : XMP_OptionBits {
  // The rdf:RDF element must sit directly inside x:xmpmeta or x:xapmeta.
  kXMP_ParseNeedXMPMeta = 0x0001UL,
  // More buffers of the same packet follow.
  kXMP_ParseMoreToCome = 0x0002UL,
  // An alias whose actual property also exists must match it exactly.
  kXMP_ParseStrictAliases = 0x0004UL,
};

enum : XMP_OptionBits {
  _XMP_LittleEndian_Bit = 0x0001UL,
  _XMP_UTF16_Bit = 0x0002UL,
  _XMP_UTF32_Bit = 0x0004UL,
  kXMP_EncodingMask = 0x0007UL,

  kXMP_EncodeUTF8 = 0UL,
  kXMP_EncodeUTF16Big = _XMP_UTF16_Bit,
  kXMP_EncodeUTF16Little = _XMP_UTF16_Bit | _XMP_LittleEndian_Bit,
  kXMP_EncodeUTF32Big = _XMP_UTF32_Bit,
  kXMP_EncodeUTF32Little = _XMP_UTF32_Bit | _XMP_LittleEndian_Bit,

  kXMP_SerializeNoWrapper = 0x0010UL,
  kXMP_SerializeReadOnly = 0x0020UL,
  kXMP_SerializeCompact = 0x0040UL,
  kXMP_SerializeNestedDescriptions = 0x0080UL,
  kXMP_SerializeThumbnailPad = 0x0100UL,
  kXMP_SerializeExactSize = 0x0200UL,
  kXMP_SerializeNoFormatting = 0x0800UL,
  kXMP_SerializeNoXMPMeta = 0x1000UL,
};

// Marks, during a parse only, a struct that received an rdf:value field.
inline constexpr XMP_OptionBits kXMP_PropHasValueField = 0x10000000UL;

// A buffer length meaning "up to the terminating NUL".
inline constexpr XMP_StringLen kXMP_UseNullTermination = 0xFFFFFFFFUL;
