/*
 * Throws an XMP_Error on behalf of XMP_Throw and XMP_Enforce.
 */
#include "xmp/XMP_Error.h"

void XMP_ThrowError(XMP_Int32 id, XMP_StringPtr message) { throw XMP_Error(id, message); }
