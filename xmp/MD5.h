// MD5 (RFC 1321) with the reference interface: the digest that names an
// extended JPEG packet, the IPTC digest and the seed of unique identifiers.
#pragma once

#include "xmp/XMP_Const.h"

struct MD5Context {
  XMP_Uns32 state[4];
  XMP_Uns32 count[2];  // message length in bits, low word first
  XMP_Uns8 buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* input, XMP_Uns32 length);
// Writes the digest and then wipes the whole context.
void MD5Final(XMP_Uns8 digest[16], MD5Context* context);

#include <cstddef>
#include <string>

// Bytes as upper-case hexadecimal digits, high nibble first: the text form of
// digests and unique identifiers.
std::string XMP_UpperHex(const XMP_Uns8* bytes, std::size_t count);

// The MD5 digest of the bytes in that text form.
std::string XMP_MD5Hex(const void* bytes, std::size_t count);
