// The colour engine's status codes and the one exception that carries them
// inside the engine. Entry points turn it back into a status; nothing else
// ever crosses the C interface.
#pragma once

#include <cstdint>

#include "color/kernels/ZelvKernelTypes.h"

using ZelvStatus = uint32_t;

namespace zelv_status {
constexpr ZelvStatus kOK = 0;
constexpr ZelvStatus kParm = ZelvFourCC("parm");
constexpr ZelvStatus kVersion = ZelvFourCC("ver ");
constexpr ZelvStatus kGeneral = ZelvFourCC("gen ");
constexpr ZelvStatus kMemory = ZelvFourCC("memF");
constexpr ZelvStatus kScratch = ZelvFourCC("scrF");
constexpr ZelvStatus kStack = ZelvFourCC("stkF");
constexpr ZelvStatus kAlign = ZelvFourCC("alig");
constexpr ZelvStatus kMissingProfile = ZelvFourCC("misP");
constexpr ZelvStatus kNoStandardProfile = ZelvFourCC("uPrC");
constexpr ZelvStatus kStringOverflow = ZelvFourCC("strO");
constexpr ZelvStatus kNoUnicode = ZelvFourCC("noU ");
constexpr ZelvStatus kBadProfile = ZelvFourCC("bPro");
constexpr ZelvStatus kBadDescription = ZelvFourCC("bDes");
constexpr ZelvStatus kBadConcatenation = ZelvFourCC("bCat");
constexpr ZelvStatus kUnknownOption = ZelvFourCC("uOpt");
constexpr ZelvStatus kUnknownCMS = ZelvFourCC("uCMS");
constexpr ZelvStatus kUnsupportedPacking = ZelvFourCC("uPac");
constexpr ZelvStatus kUnsupportedProfile = ZelvFourCC("uPro");
constexpr ZelvStatus kICMError = ZelvFourCC("icmE");
constexpr ZelvStatus kEndOfFile = ZelvFourCC("eof ");
constexpr ZelvStatus kIO = ZelvFourCC("io  ");
constexpr ZelvStatus kFileNotFound = ZelvFourCC("fnf ");
constexpr ZelvStatus kAbort = ZelvFourCC("abrt");
}  // namespace zelv_status

// Every status the engine can return, success first.
inline constexpr ZelvStatus kZelvAllStatuses[24] = {zelv_status::kOK,
                                                    zelv_status::kParm,
                                                    zelv_status::kVersion,
                                                    zelv_status::kGeneral,
                                                    zelv_status::kMemory,
                                                    zelv_status::kScratch,
                                                    zelv_status::kStack,
                                                    zelv_status::kAlign,
                                                    zelv_status::kMissingProfile,
                                                    zelv_status::kNoStandardProfile,
                                                    zelv_status::kStringOverflow,
                                                    zelv_status::kNoUnicode,
                                                    zelv_status::kBadProfile,
                                                    zelv_status::kBadDescription,
                                                    zelv_status::kBadConcatenation,
                                                    zelv_status::kUnknownOption,
                                                    zelv_status::kUnknownCMS,
                                                    zelv_status::kUnsupportedPacking,
                                                    zelv_status::kUnsupportedProfile,
                                                    zelv_status::kICMError,
                                                    zelv_status::kEndOfFile,
                                                    zelv_status::kIO,
                                                    zelv_status::kFileNotFound,
                                                    zelv_status::kAbort};

struct ZelvException {
  ZelvStatus code;
};

[[noreturn]] void ThrowZelvException(ZelvStatus code);

// True for 'memF', 'scrF' and 'stkF', which several operations pass through
// unchanged while mapping every other code to one of their own.
inline bool ZelvIsMemoryClass(ZelvStatus code) {
  return code == zelv_status::kMemory || code == zelv_status::kScratch || code == zelv_status::kStack;
}

// The status of the exception being handled: its own code for engine and
// kernel exceptions, 'memF' for a failed allocation, 'gen ' for the rest.
// Only valid inside a catch block.
ZelvStatus ZelvStatusOfCurrentException();
