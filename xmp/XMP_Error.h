// The toolkit's only exception: an id (kXMPErr_...) and a message that the
// receiver never frees.
#pragma once

#include "xmp/XMP_Const.h"

class XMP_Error {
 public:
  XMP_Error(XMP_Int32 id, XMP_StringPtr message) noexcept : id(id), message(message) {}

  XMP_Int32 GetID() const noexcept { return id; }
  XMP_StringPtr GetErrMsg() const noexcept { return message; }

  XMP_Int32 id;
  // A literal of the toolkit, or text whose owner outlives the exception.
  XMP_StringPtr message;
};

[[noreturn]] void XMP_ThrowError(XMP_Int32 id, XMP_StringPtr message);

#define XMP_Throw(message, id) XMP_ThrowError((id), (message))

#define XMP_StringifyLine_(n) #n
#define XMP_StringifyLine(n) XMP_StringifyLine_(n)

// An internal check that stays in every build; the message is a literal naming
// the condition and where it sits.
#define XMP_Enforce(c)                                                                 \
  do {                                                                                 \
    if (!(c)) {                                                                        \
      XMP_ThrowError(kXMPErr_EnforceFailure, "XMP_Enforce failed: " #c " in " __FILE__ \
                                             " at line " XMP_StringifyLine(__LINE__)); \
    }                                                                                  \
  } while (false)
