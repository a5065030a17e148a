// Time-based (version 1) unique identifiers: the records that document
// operations turn into instance and document identifiers.
#pragma once

#include "xmp/XMP_Const.h"

// The 16-byte record: time low, mid and high-and-version (little-endian as
// stored), clock sequence with the variant bits, and the node. Returns 1.
int CreateUUID(XMP_Uns8 uuid[16]);

namespace xmp_uuid_detail {

// The pieces of CreateUUID, open to tests.
XMP_Uns64 UUIDSystemTime();  // 100 ns since 15 October 1582
void MakeUUIDRecord(XMP_Uns8 uuid[16], XMP_Uns64 timeStamp, XMP_Uns16 clockSequence,
                    const XMP_Uns8 node[6]);

}  // namespace xmp_uuid_detail
