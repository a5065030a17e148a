/*
 * Converts text between UTF-8, UTF-16 and UTF-32 by taking code points one at a time from a source
 * and handing them to a sink. The named converters are thin shells around the Convert template,
 * which copies ASCII directly and leaves the rest to the single code-point codecs or, for UTF-32,
 * to a range check. The string converters run a named converter repeatedly over a fixed work area
 * and append the bytes. Separate functions recognise a packet's encoding, use it to find the
 * trailer and padding, and copy between streams in chunks.
 */
#include "xmp/UnicodeConversions.h"

#include <bit>
#include <cstring>

#include "xmp/XMPStream.h"
#include "xmp/XMP_Error.h"

namespace {

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// On a little-endian host the bytes 00 41 load as 0x4100, and asking for big-endian flips that to
// 0x0041. The pointer is read as a whole unit, so it has to be aligned for one.
inline UTF16Unit Load16(const UTF16Unit* p, bool bigEndian) {
  return bigEndian == kHostBigEndian ? *p : Flip2(*p);
}
inline UTF32Unit Load32(const UTF32Unit* p, bool bigEndian) {
  return bigEndian == kHostBigEndian ? *p : Flip4(*p);
}
inline UTF16Unit Store16(UTF16Unit v, bool bigEndian) {
  return bigEndian == kHostBigEndian ? v : Flip2(v);
}
inline UTF32Unit Store32(UTF32Unit v, bool bigEndian) {
  return bigEndian == kHostBigEndian ? v : Flip4(v);
}

// Rejects values that no encoding may carry: D800 to DFFF are reserved for UTF-16 pairs.
// EncodeUTF8 and EncodeUTF16 call this too, so their errors also speak of UTF-32.
void CheckCodePoint(UTF32Unit cp) {
  if (cp > 0x10FFFF) XMP_Throw("Bad UTF-32 - out of range", kXMPErr_BadParam);
  if (cp >= 0xD800 && cp <= 0xDFFF)
    XMP_Throw("Bad UTF-32 - surrogate code point", kXMPErr_BadParam);
}

// Sources and sinks of code points for the one conversion loop below. Each
// reports 0 units when the input is cut off or the output has no room.
struct UTF8Source {
  const UTF8Unit* in;
  UTF32Unit Unit(size_t i) const { return in[i]; }
  size_t Decode(size_t i, size_t n, UTF32Unit* cp) const {
    size_t used = 0;
    DecodeUTF8(in + i, n, cp, &used);
    return used;
  }
};
struct UTF16Source {
  const UTF16Unit* in;
  bool bigEndian;
  UTF32Unit Unit(size_t i) const { return Load16(in + i, bigEndian); }
  size_t Decode(size_t i, size_t n, UTF32Unit* cp) const {
    size_t used = 0;
    DecodeUTF16(in + i, n, cp, &used, bigEndian);
    return used;
  }
};
struct UTF32Source {
  const UTF32Unit* in;
  bool bigEndian;
  UTF32Unit Unit(size_t i) const { return Load32(in + i, bigEndian); }
  // The length is ignored because one unit is a whole code point and Convert calls this only while
  // i is inside the input. The check stands here because no decoder function behind this source
  // does it.
  size_t Decode(size_t i, size_t, UTF32Unit* cp) const {
    *cp = Unit(i);
    CheckCodePoint(*cp);
    return 1;
  }
};

struct UTF8Sink {
  UTF8Unit* out;
  void Ascii(size_t o, UTF32Unit c) { out[o] = static_cast<UTF8Unit>(c); }
  size_t Encode(UTF32Unit cp, size_t o, size_t n) {
    size_t written = 0;
    EncodeUTF8(cp, out + o, n, &written);
    return written;
  }
};
struct UTF16Sink {
  UTF16Unit* out;
  bool bigEndian;
  void Ascii(size_t o, UTF32Unit c) { out[o] = Store16(static_cast<UTF16Unit>(c), bigEndian); }
  size_t Encode(UTF32Unit cp, size_t o, size_t n) {
    size_t written = 0;
    EncodeUTF16(cp, out + o, n, &written, bigEndian);
    return written;
  }
};
struct UTF32Sink {
  UTF32Unit* out;
  bool bigEndian;
  void Ascii(size_t o, UTF32Unit c) { out[o] = Store32(c, bigEndian); }
  size_t Encode(UTF32Unit cp, size_t o, size_t n) {
    if (n == 0) return 0;
    CheckCodePoint(cp);
    out[o] = Store32(cp, bigEndian);
    return 1;
  }
};

// Advances input and output by whole code points, so the two counts mark a point from which the
// caller can resume. The bytes 41 C3 with ample room give one read and one written, leaving C3.
// The counts are set at the end; when a malformed sequence throws, they keep their former values.
template <class Source, class Sink>
void Convert(Source src, size_t inLen, Sink sink, size_t outLen, size_t* inRead,
             size_t* outWritten) {
  size_t i = 0;
  size_t o = 0;
  while (i < inLen && o < outLen) {
    // Runs of ASCII are copied without decoding.
    while (i < inLen && o < outLen) {
      UTF32Unit u = src.Unit(i);
      // Below 0x80 a character takes one unit in all three encodings, so both indexes can move by
      // one. Everything else goes to the decoder.
      if (u >= 0x80) break;
      sink.Ascii(o, u);
      ++i;
      ++o;
    }
    if (i >= inLen || o >= outLen) break;
    UTF32Unit cp = 0;
    size_t used = src.Decode(i, inLen - i, &cp);
    if (used == 0) break;  // cut off at the end of the input
    size_t written = sink.Encode(cp, o, outLen - o);
    if (written == 0) break;  // no room
    // Moved only after the sink has accepted the code point. With one unit left in a UTF-16
    // output, U+1F600 needs two, so its four UTF-8 bytes stay unread.
    i += used;
    o += written;
  }
  *inRead = i;
  *outWritten = o;
}

}  // namespace

void InitUnicodeConverters() {}

// The lead byte fixes the length and supplies the top bits, and each further byte adds six: E2 82
// AC starts as 0x2, becomes 0x82 and then 0x20AC. cpOut is written only together with a non-zero
// utf8Read.
void DecodeUTF8(const UTF8Unit* utf8In, size_t utf8Len, UTF32Unit* cpOut, size_t* utf8Read) {
  *utf8Read = 0;
  if (utf8Len == 0) return;
  UTF8Unit lead = utf8In[0];
  if (lead < 0x80) {
    *cpOut = lead;
    *utf8Read = 1;
    return;
  }
  size_t count;
  UTF32Unit cp;
  if (lead >= 0xC0 && lead <= 0xDF) {
    count = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    count = 4;
    cp = lead & 0x07;
  } else {
    // Reached by 80 to BF, which can only continue a sequence, and by F8 to FF.
    XMP_Throw("Invalid UTF-8 sequence length", kXMPErr_BadParam);
  }
  // Tested before the further bytes are looked at, so a short tail counts as cut off whatever it
  // holds, and the loop below stays inside the input.
  if (utf8Len < count) return;
  for (size_t k = 1; k < count; ++k) {
    UTF8Unit b = utf8In[k];
    if ((b & 0xC0) != 0x80) XMP_Throw("Invalid UTF-8 data byte", kXMPErr_BadParam);
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) XMP_Throw("Bad UTF-8 - surrogate code point", kXMPErr_BadParam);
  // Four bytes can hold more than Unicode allows: F4 90 80 80 comes to 0x110000.
  if (cp > 0x10FFFF) XMP_Throw("Bad UTF-8 - out of range", kXMPErr_BadParam);
  *cpOut = cp;
  *utf8Read = count;
}

// The value is checked before the room, so a surrogate throws even with an empty output. A
// sequence is written whole or not at all; U+20AC becomes E2 82 AC or leaves the output untouched.
void EncodeUTF8(UTF32Unit cp, UTF8Unit* utf8Out, size_t utf8Len, size_t* utf8Written) {
  *utf8Written = 0;
  CheckCodePoint(cp);
  if (cp < 0x80) {
    if (utf8Len < 1) return;
    utf8Out[0] = static_cast<UTF8Unit>(cp);
    *utf8Written = 1;
  } else if (cp < 0x800) {
    if (utf8Len < 2) return;
    utf8Out[0] = static_cast<UTF8Unit>(0xC0 | (cp >> 6));
    utf8Out[1] = static_cast<UTF8Unit>(0x80 | (cp & 0x3F));
    *utf8Written = 2;
  } else if (cp < 0x10000) {
    if (utf8Len < 3) return;
    utf8Out[0] = static_cast<UTF8Unit>(0xE0 | (cp >> 12));
    utf8Out[1] = static_cast<UTF8Unit>(0x80 | ((cp >> 6) & 0x3F));
    utf8Out[2] = static_cast<UTF8Unit>(0x80 | (cp & 0x3F));
    *utf8Written = 3;
  } else {
    if (utf8Len < 4) return;
    utf8Out[0] = static_cast<UTF8Unit>(0xF0 | (cp >> 18));
    utf8Out[1] = static_cast<UTF8Unit>(0x80 | ((cp >> 12) & 0x3F));
    utf8Out[2] = static_cast<UTF8Unit>(0x80 | ((cp >> 6) & 0x3F));
    utf8Out[3] = static_cast<UTF8Unit>(0x80 | (cp & 0x3F));
    *utf8Written = 4;
  }
}

// Takes one unit, or two for a surrogate pair, whose low ten bits are joined and raised by
// 0x10000. D83D DE00 gives 0x3D and 0x200, joined 0xF600, and so U+1F600.
void DecodeUTF16(const UTF16Unit* utf16In, size_t utf16Len, UTF32Unit* cpOut, size_t* utf16Read,
                 bool bigEndian) {
  *utf16Read = 0;
  if (utf16Len == 0) return;
  UTF32Unit first = Load16(utf16In, bigEndian);
  if (first < 0xD800 || first > 0xDFFF) {
    *cpOut = first;
    *utf16Read = 1;
    return;
  }
  if (first >= 0xDC00) XMP_Throw("Bad UTF-16 - leading low surrogate", kXMPErr_BadParam);
  // A high surrogate at the very end is cut-off input, not an error here; ConvertString turns it
  // into one.
  if (utf16Len < 2) return;
  UTF32Unit second = Load16(utf16In + 1, bigEndian);
  if (second < 0xDC00 || second > 0xDFFF) {
    XMP_Throw("Bad UTF-16 - missing low surrogate", kXMPErr_BadParam);
  }
  *cpOut = 0x10000 + (((first & 0x3FF) << 10) | (second & 0x3FF));
  *utf16Read = 2;
}

void EncodeUTF16(UTF32Unit cp, UTF16Unit* utf16Out, size_t utf16Len, size_t* utf16Written,
                 bool bigEndian) {
  *utf16Written = 0;
  CheckCodePoint(cp);
  if (cp < 0x10000) {
    if (utf16Len < 1) return;
    utf16Out[0] = Store16(static_cast<UTF16Unit>(cp), bigEndian);
    *utf16Written = 1;
  } else {
    if (utf16Len < 2) return;
    // Leaves at most 20 bits, ten for each unit: U+1F600 becomes 0xF600, split into 0x3D and
    // 0x200, giving D83D and DE00.
    UTF32Unit v = cp - 0x10000;
    utf16Out[0] = Store16(static_cast<UTF16Unit>(0xD800 | (v >> 10)), bigEndian);
    utf16Out[1] = Store16(static_cast<UTF16Unit>(0xDC00 | (v & 0x3FF)), bigEndian);
    *utf16Written = 2;
  }
}

#define XMP_DefineConverter(name, InUnit, OutUnit, source, sink)                         \
  void name(const InUnit* in, size_t inLen, OutUnit* out, size_t outLen, size_t* inRead, \
            size_t* outWritten) {                                                        \
    Convert(source, inLen, sink, outLen, inRead, outWritten);                            \
  }

// Initialisers with two fields stand in parentheses because the preprocessor would otherwise split
// them at the comma. Their flag is true for BE in the name and false for LE. Each use expands to a
// complete function, so no semicolons follow.
XMP_DefineConverter(UTF8_to_UTF16BE, UTF8Unit, UTF16Unit, UTF8Source{in},
                    (UTF16Sink{out, true})) XMP_DefineConverter(UTF8_to_UTF16LE, UTF8Unit,
                                                                UTF16Unit, UTF8Source{in},
                                                                (UTF16Sink{out, false}))
    XMP_DefineConverter(UTF8_to_UTF32BE, UTF8Unit, UTF32Unit, UTF8Source{in},
                        (UTF32Sink{out, true})) XMP_DefineConverter(UTF8_to_UTF32LE, UTF8Unit,
                                                                    UTF32Unit, UTF8Source{in},
                                                                    (UTF32Sink{out, false}))
        XMP_DefineConverter(UTF16BE_to_UTF8, UTF16Unit, UTF8Unit, (UTF16Source{in, true}),
                            UTF8Sink{out}) XMP_DefineConverter(UTF16LE_to_UTF8, UTF16Unit, UTF8Unit,
                                                               (UTF16Source{in, false}),
                                                               UTF8Sink{out})
            XMP_DefineConverter(UTF32BE_to_UTF8, UTF32Unit, UTF8Unit, (UTF32Source{in, true}),
                                UTF8Sink{out})
                XMP_DefineConverter(UTF32LE_to_UTF8, UTF32Unit, UTF8Unit, (UTF32Source{in, false}),
                                    UTF8Sink{out}) XMP_DefineConverter(UTF16BE_to_UTF32BE,
                                                                       UTF16Unit, UTF32Unit,
                                                                       (UTF16Source{in, true}),
                                                                       (UTF32Sink{out, true}))
                    XMP_DefineConverter(UTF16BE_to_UTF32LE, UTF16Unit, UTF32Unit,
                                        (UTF16Source{in, true}), (UTF32Sink{out, false}))
                        XMP_DefineConverter(UTF16LE_to_UTF32BE, UTF16Unit, UTF32Unit,
                                            (UTF16Source{in, false}), (UTF32Sink{out, true}))
                            XMP_DefineConverter(UTF16LE_to_UTF32LE, UTF16Unit, UTF32Unit,
                                                (UTF16Source{in, false}), (UTF32Sink{out, false}))
                                XMP_DefineConverter(UTF32BE_to_UTF16BE, UTF32Unit, UTF16Unit,
                                                    (UTF32Source{in, true}), (UTF16Sink{out, true}))
                                    XMP_DefineConverter(UTF32BE_to_UTF16LE, UTF32Unit, UTF16Unit,
                                                        (UTF32Source{in, true}),
                                                        (UTF16Sink{out, false}))
                                        XMP_DefineConverter(UTF32LE_to_UTF16BE, UTF32Unit,
                                                            UTF16Unit, (UTF32Source{in, false}),
                                                            (UTF16Sink{out, true}))
                                            XMP_DefineConverter(UTF32LE_to_UTF16LE, UTF32Unit,
                                                                UTF16Unit, (UTF32Source{in, false}),
                                                                (UTF16Sink{out, false}))
#undef XMP_DefineConverter

                                                namespace {

  constexpr size_t kWorkBytes = 16 * 1024;

  // Converts in passes through one 16 KiB work area, appending each pass.
  template <class InUnit, class OutUnit, class Proc>
  void ConvertString(const InUnit* in, size_t inLen, std::string* out, size_t reserveBytes,
                     Proc proc) {
    // Cleared before any input is read, so the input must not lie inside this string. If a later
    // pass throws, the text of the earlier passes stays in it.
    out->clear();
    out->reserve(reserveBytes);
    OutUnit work[kWorkBytes / sizeof(OutUnit)];
    constexpr size_t workUnits = kWorkBytes / sizeof(OutUnit);
    while (inLen > 0) {
      size_t read = 0;
      size_t written = 0;
      proc(in, inLen, work, workUnits, &read, &written);
      // The work area has room for any code point, so nothing written means that the remaining
      // input is an unfinished sequence. Without this test the loop would not end.
      if (written == 0) XMP_Throw("Incomplete Unicode at end of string", kXMPErr_BadXML);
      out->append(reinterpret_cast<const char*>(work), written * sizeof(OutUnit));
      in += read;
      inLen -= read;
    }
  }

}  // namespace

void ConvertToUTF16(const UTF8Unit* utf8In, size_t utf8Len, std::string* utf16Str, bool bigEndian) {
  // Two bytes per input byte is an upper bound: ASCII gives one unit, and longer sequences yield
  // fewer units than they have bytes.
  ConvertString<UTF8Unit, UTF16Unit>(utf8In, utf8Len, utf16Str, utf8Len * 2,
                                     bigEndian ? UTF8_to_UTF16BE : UTF8_to_UTF16LE);
}

void ConvertToUTF16Native(const UTF8Unit* utf8In, size_t utf8Len, std::string* utf16Str) {
  ConvertToUTF16(utf8In, utf8Len, utf16Str, kHostBigEndian);
}

void ConvertToUTF32(const UTF8Unit* utf8In, size_t utf8Len, std::string* utf32Str, bool bigEndian) {
  ConvertString<UTF8Unit, UTF32Unit>(utf8In, utf8Len, utf32Str, utf8Len * 4,
                                     bigEndian ? UTF8_to_UTF32BE : UTF8_to_UTF32LE);
}

void ConvertFromUTF16(const UTF16Unit* utf16In, size_t utf16Len, std::string* utf8Str,
                      bool bigEndian) {
  // Only an estimate: a character from U+0800 to U+FFFF turns one unit into three bytes, and the
  // string grows when needed.
  ConvertString<UTF16Unit, UTF8Unit>(utf16In, utf16Len, utf8Str, utf16Len * 2,
                                     bigEndian ? UTF16BE_to_UTF8 : UTF16LE_to_UTF8);
}

void ConvertFromUTF16Native(const UTF16Unit* utf16In, size_t utf16Len, std::string* utf8Str) {
  ConvertFromUTF16(utf16In, utf16Len, utf8Str, kHostBigEndian);
}

void ConvertFromUTF32(const UTF32Unit* utf32In, size_t utf32Len, std::string* utf8Str,
                      bool bigEndian) {
  ConvertString<UTF32Unit, UTF8Unit>(utf32In, utf32Len, utf8Str, utf32Len * 2,
                                     bigEndian ? UTF32BE_to_UTF8 : UTF32LE_to_UTF8);
}

// Looks for a byte order mark or for the zero bytes beside a first ASCII character. 00 3C 00 3F is
// 16-bit big-endian, 3C 00 00 00 is 32-bit little-endian, and 3C 3F 78 70 is 8-bit.
XMP_Uns8 DetectPacketCharForm(const void* packet, size_t length) {
  const XMP_Uns8* b = static_cast<const XMP_Uns8*>(packet);
  if (length < 2) return kXMP_Char8Bit;
  // Too short for a 32-bit unit, so only the 16-bit forms and 8-bit are told apart.
  if (length < 4) {
    if (b[0] == 0) return kXMP_Char16BitBig;
    if (b[1] == 0) return kXMP_Char16BitLittle;
    if (b[0] == 0xFE && b[1] == 0xFF) return kXMP_Char16BitBig;
    if (b[0] == 0xFF && b[1] == 0xFE) return kXMP_Char16BitLittle;
    return kXMP_Char8Bit;
  }
  if (b[0] == 0) {
    if (b[1] != 0) return kXMP_Char16BitBig;
    if ((b[2] == 0 && b[3] != 0) || (b[2] == 0xFE && b[3] == 0xFF)) return kXMP_Char32BitBig;
    return kXMP_CharUnknown;
  }
  if (b[0] == 0xFE) return b[1] == 0xFF ? kXMP_Char16BitBig : kXMP_CharUnknown;
  if (b[0] == 0xFF) {
    if (b[1] != 0xFE) return kXMP_CharUnknown;
    // FF FE opens both little-endian marks; the 32-bit one goes on with 00 00.
    return (b[2] == 0 && b[3] == 0) ? kXMP_Char32BitLittle : kXMP_Char16BitLittle;
  }
  if (b[1] != 0) return kXMP_Char8Bit;
  return (b[2] == 0 && b[3] == 0) ? kXMP_Char32BitLittle : kXMP_Char16BitLittle;
}

// Returns as soon as something does not match, leaving the fields not yet reached as the caller
// set them.
void ReadPacketLayout(const std::string& packet, XMP_PacketInfo* info) {
  const size_t n = packet.size();
  if (n == 0) return;
  info->charForm = DetectPacketCharForm(packet.data(), n);
  // The masked value serves as the number of bytes per character, with 1 in place of zero. The
  // offsets below are scaled by it.
  const size_t c = (info->charForm & 6) ? (info->charForm & 6) : 1;

  // Finds the byte 3C, which in big-endian text is the last byte of its unit. The trailer has 19
  // characters, but counted from that byte a 32-bit big-endian one has 73 bytes left, not 76, so
  // only 18 characters are required.
  const size_t lt = packet.rfind('<');
  if (lt == std::string::npos || n - lt < 18 * c) return;

  static const char kTrailerStart[] = "<?xpacket end";
  for (size_t k = 0; k < 13 * c; ++k) {
    char want = (k % c == 0) ? kTrailerStart[k / c] : '\0';
    if (packet[lt + k] != want) return;
  }
  info->hasWrapper = 1;
  // Character 15 comes after the 13 compared, the equals sign and the opening quote.
  info->writeable = packet[lt + 15 * c] == 'w' ? 1 : 0;

  // Walks back in whole characters to the '>' that ends the text before the padding. In 8-bit text
  // with '>' at 100 and '<' at 151, padSize is 151 - 100 - 1 = 50 bytes. If none is found, padSize
  // is left as it was.
  for (size_t p = lt; p >= 2 * c;) {
    p -= c;
    if (packet[p] == '>') {
      info->padSize = static_cast<XMP_Int32>(lt - p - c);
      break;
    }
  }
}

// Works from the current position of both streams. A length of 150000 moves as 65536, 65536 and
// 18928 bytes; zero or less moves nothing.
void XIO::Copy(XMPStream* source, XMPStream* dest, XMP_Int64 length, XMP_AbortProc abortProc,
               void* abortArg) {
  XMP_Uns8 buffer[64 * 1024];
  while (length > 0) {
    // Asked before each chunk, so an abort leaves the chunks already written in dest.
    if (abortProc != nullptr && abortProc(abortArg)) {
      XMP_Throw("XIO::Copy, user abort", kXMPErr_UserAbort);
    }
    XMP_Uns32 count =
        length < XMP_Int64(sizeof buffer) ? XMP_Uns32(length) : XMP_Uns32(sizeof buffer);
    source->Read(buffer, count, true);
    dest->Write(buffer, count);
    length -= count;
  }
}
