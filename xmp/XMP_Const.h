// Basic types, option bits, error ids and the date-time record shared by the
// whole XMP toolkit and its callers.
#pragma once

#include <cstddef>
#include <cstdint>

using XMP_Int8 = std::int8_t;
using XMP_Int16 = std::int16_t;
using XMP_Int32 = std::int32_t;
using XMP_Int64 = std::int64_t;
using XMP_Uns8 = std::uint8_t;
using XMP_Uns16 = std::uint16_t;
using XMP_Uns32 = std::uint32_t;
using XMP_Uns64 = std::uint64_t;
using XMP_Bool = XMP_Uns8;

using XMP_StringPtr = const char*;
using XMP_StringLen = XMP_Uns32;
using XMP_Index = XMP_Int32;
using XMP_OptionBits = XMP_Uns32;

// The scheme-and-host prefix of the toolkit's own and the program's own
// schema URIs. A macro so that URI literals can be built from it.
#define kXMP_NamespaceRoot "http://ns.kelbo.com"
inline constexpr XMP_StringPtr kXMP_NS_Root = kXMP_NamespaceRoot;

// Written as the x:xmptk attribute of serialised packets.
inline constexpr XMP_StringPtr kXMPCore_VersionMessage = "Kestrin XMP Core 1.0";

// ---------------------------------------------------------------------------
// Option bits of nodes and of the set operations.

enum : XMP_OptionBits {
  kXMP_NoOptions = 0x00000000UL,

  kXMP_PropValueIsURI = 0x00000002UL,
  kXMP_PropHasQualifiers = 0x00000010UL,
  kXMP_PropIsQualifier = 0x00000020UL,
  kXMP_PropHasLang = 0x00000040UL,
  kXMP_PropHasType = 0x00000080UL,
  kXMP_PropValueIsStruct = 0x00000100UL,
  kXMP_PropValueIsArray = 0x00000200UL,
  kXMP_PropArrayIsOrdered = 0x00000400UL,
  kXMP_PropArrayIsAlternate = 0x00000800UL,
  kXMP_PropArrayIsAltText = 0x00001000UL,
  kXMP_PropIsNewImplicit = 0x00008000UL,
  kXMP_PropIsAlias = 0x00010000UL,
  kXMP_PropHasAliases = 0x00020000UL,
  kXMP_DeleteExisting = 0x20000000UL,
  kXMP_SchemaNode = 0x80000000UL,

  kXMP_PropArrayFormMask = 0x00001E00UL,
  kXMP_PropCompositeMask = 0x00001F00UL,

  // Array forms as callers pass them (the bits are cumulative).
  kXMP_PropArrayIsUnordered = kXMP_PropValueIsArray,
};

// Expanded path steps.
enum : XMP_OptionBits {
  kXMP_StepKindMask = 0x0F,
  kXMP_StepStructField = 0x01,
  kXMP_StepQualifier = 0x02,
  kXMP_StepArrayIndex = 0x03,
  kXMP_StepArrayLast = 0x04,
  kXMP_StepQualSelector = 0x05,
  kXMP_StepFieldSelector = 0x06,
  kXMP_StepIsAlias = 0x10,
};

// Index of the last array item when composing item paths.
inline constexpr XMP_Index kXMP_ArrayLastItem = -1;

// ---------------------------------------------------------------------------
// Packet character forms.

enum : XMP_Uns8 {
  kXMP_Char8Bit = 0,
  kXMP_CharUnknown = 1,
  kXMP_Char16BitBig = 2,
  kXMP_Char16BitLittle = 3,
  kXMP_Char32BitBig = 4,
  kXMP_Char32BitLittle = 5,
};

// ---------------------------------------------------------------------------
// Error ids carried by XMP_Error.

enum : XMP_Int32 {
  kXMPErr_Unavailable = 2,
  kXMPErr_BadObject = 3,
  kXMPErr_BadParam = 4,
  kXMPErr_BadValue = 5,
  kXMPErr_AssertFailure = 7,
  kXMPErr_EnforceFailure = 7,
  kXMPErr_Unimplemented = 8,
  kXMPErr_InternalFailure = 9,
  kXMPErr_ExternalFailure = 11,
  kXMPErr_UserAbort = 12,
  kXMPErr_StdException = 13,
  kXMPErr_UnknownException = 14,
  kXMPErr_NoMemory = 15,

  kXMPErr_BadSchema = 101,
  kXMPErr_BadXPath = 102,
  kXMPErr_BadOptions = 103,
  kXMPErr_BadIndex = 104,
  kXMPErr_BadSerialize = 107,
  kXMPErr_TooLargeForJPEG = 110,

  kXMPErr_BadXML = 201,
  kXMPErr_BadRDF = 202,
  kXMPErr_BadXMP = 203,
  kXMPErr_BadTIFF = 206,
  kXMPErr_BadJPEG = 207,
  kXMPErr_BadPSIR = 209,
  kXMPErr_BadIPTC = 210,
};

// ---------------------------------------------------------------------------
// Date-time record with its ISO 8601 text forms (see XMPUtils).

struct XMP_Timestamp {
  XMP_Int32 year = 0;
  XMP_Int32 month = 0;
  XMP_Int32 day = 0;
  XMP_Int32 hour = 0;
  XMP_Int32 minute = 0;
  XMP_Int32 second = 0;
  XMP_Bool hasDate = 0;
  XMP_Bool hasTime = 0;
  XMP_Bool hasZone = 0;
  XMP_Int8 zoneSign = 0;
  XMP_Int32 zoneHour = 0;
  XMP_Int32 zoneMinute = 0;
  XMP_Int32 nanosecond = 0;
};
using XMP_DateTime = XMP_Timestamp;

enum : XMP_Int8 {
  kXMP_TimeWestOfUTC = -1,
  kXMP_TimeIsUTC = 0,
  kXMP_TimeEastOfUTC = +1,
};

// Where a file handler found a packet and how it is laid out.
struct XMP_PacketInfo {
  XMP_Int64 offset = -1;  // -1: unknown
  XMP_Int32 length = -1;  // -1: unknown
  XMP_Int32 padSize = 0;  // bytes of padding before the trailer
  XMP_Uns8 charForm = kXMP_Char8Bit;
  XMP_Bool writeable = 0;
  XMP_Bool hasWrapper = 0;
  XMP_Uns8 pad = 0;
};

// Answers true when long-running work must stop.
using XMP_AbortProc = bool (*)(void* arg);
