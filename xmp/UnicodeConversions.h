// Conversions between UTF-8, UTF-16 and UTF-32 in both byte orders, the
// single code-point codecs, and recognition of a packet's character form and
// padding.
//
// The unit converters never throw for lack of room or for a sequence cut off
// at the end of the input: they stop and report how far they got. Malformed
// sequences raise XMP_Error 4.
#pragma once

#include <cstddef>
#include <string>

#include "xmp/XMP_Const.h"

using UTF8Unit = XMP_Uns8;
using UTF16Unit = XMP_Uns16;
using UTF32Unit = XMP_Uns32;

// Kept for the start-up sequence; the byte order is chosen per call, so there
// is nothing to set up and calling it again changes nothing.
void InitUnicodeConverters();

// Code points. used / written are 0 when the input is cut off or the output
// has no room.
void DecodeUTF8(const UTF8Unit* utf8In, size_t utf8Len, UTF32Unit* cpOut, size_t* utf8Read);
void EncodeUTF8(UTF32Unit cp, UTF8Unit* utf8Out, size_t utf8Len, size_t* utf8Written);
void DecodeUTF16(const UTF16Unit* utf16In, size_t utf16Len, UTF32Unit* cpOut, size_t* utf16Read,
                 bool bigEndian);
void EncodeUTF16(UTF32Unit cp, UTF16Unit* utf16Out, size_t utf16Len, size_t* utf16Written,
                 bool bigEndian);

// Unit converters: (input, input units, output, output room, units read, units written).
#define XMP_DeclareConverter(name, InUnit, OutUnit)                                      \
  void name(const InUnit* in, size_t inLen, OutUnit* out, size_t outLen, size_t* inRead, \
            size_t* outWritten)

XMP_DeclareConverter(UTF8_to_UTF16BE, UTF8Unit, UTF16Unit);
XMP_DeclareConverter(UTF8_to_UTF16LE, UTF8Unit, UTF16Unit);
XMP_DeclareConverter(UTF8_to_UTF32BE, UTF8Unit, UTF32Unit);
XMP_DeclareConverter(UTF8_to_UTF32LE, UTF8Unit, UTF32Unit);
XMP_DeclareConverter(UTF16BE_to_UTF8, UTF16Unit, UTF8Unit);
XMP_DeclareConverter(UTF16LE_to_UTF8, UTF16Unit, UTF8Unit);
XMP_DeclareConverter(UTF32BE_to_UTF8, UTF32Unit, UTF8Unit);
XMP_DeclareConverter(UTF32LE_to_UTF8, UTF32Unit, UTF8Unit);
XMP_DeclareConverter(UTF16BE_to_UTF32BE, UTF16Unit, UTF32Unit);
XMP_DeclareConverter(UTF16BE_to_UTF32LE, UTF16Unit, UTF32Unit);
XMP_DeclareConverter(UTF16LE_to_UTF32BE, UTF16Unit, UTF32Unit);
XMP_DeclareConverter(UTF16LE_to_UTF32LE, UTF16Unit, UTF32Unit);
XMP_DeclareConverter(UTF32BE_to_UTF16BE, UTF32Unit, UTF16Unit);
XMP_DeclareConverter(UTF32BE_to_UTF16LE, UTF32Unit, UTF16Unit);
XMP_DeclareConverter(UTF32LE_to_UTF16BE, UTF32Unit, UTF16Unit);
XMP_DeclareConverter(UTF32LE_to_UTF16LE, UTF32Unit, UTF16Unit);

#undef XMP_DeclareConverter

// String converters: the output is cleared and refilled with the units'
// bytes. Input that ends inside a sequence raises 201.
void ConvertToUTF16(const UTF8Unit* utf8In, size_t utf8Len, std::string* utf16Str, bool bigEndian);
void ConvertToUTF16Native(const UTF8Unit* utf8In, size_t utf8Len, std::string* utf16Str);
void ConvertToUTF32(const UTF8Unit* utf8In, size_t utf8Len, std::string* utf32Str, bool bigEndian);
void ConvertFromUTF16(const UTF16Unit* utf16In, size_t utf16Len, std::string* utf8Str,
                      bool bigEndian);
void ConvertFromUTF16Native(const UTF16Unit* utf16In, size_t utf16Len, std::string* utf8Str);
void ConvertFromUTF32(const UTF32Unit* utf32In, size_t utf32Len, std::string* utf8Str,
                      bool bigEndian);

// kXMP_Char8Bit ... kXMP_Char32BitLittle, judged from the first four bytes.
XMP_Uns8 DetectPacketCharForm(const void* packet, size_t length);

// Fills charForm, hasWrapper, writeable and padSize of info from the packet
// text; offset and length are left alone.
void ReadPacketLayout(const std::string& packet, XMP_PacketInfo* info);

inline XMP_Uns16 Flip2(XMP_Uns16 v) { return XMP_Uns16((v << 8) | (v >> 8)); }
inline XMP_Uns32 Flip4(XMP_Uns32 v) {
  return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}
