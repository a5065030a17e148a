// Client class that walks the properties and qualifiers of a metadata object.
// The metadata object must outlive the iterator.
#pragma once

#include <string>

#include "xmp/TXMPMeta.hpp"

template <class tStringObj>
class TXMPIterator {
 public:
  // A null or empty schemaNS walks every schema.
  explicit TXMPIterator(const TXMPMeta<tStringObj>& xmpObj, XMP_StringPtr schemaNS = nullptr) {
    XMP_CallResult r;
    xmpw_new_iterator(xmpObj.GetInternalRef(), schemaNS, &r);
    xmp_client::CheckResult(r);
    iterRef = static_cast<XMPIterator*>(const_cast<void*>(r.objectResult));
  }

  TXMPIterator(const TXMPIterator&) = delete;
  TXMPIterator& operator=(const TXMPIterator&) = delete;

  virtual ~TXMPIterator() { xmpw_release(iterRef); }

  // False at the end. A schema is reported with an empty path.
  bool Next(tStringObj* schemaNS = nullptr, tStringObj* propPath = nullptr) {
    XMP_CallResult r;
    xmpw_iterator_next(iterRef, schemaNS, propPath, &r);
    xmp_client::CheckResult(r);
    return r.valueResult != 0;
  }

 private:
  XMPIterator* iterRef = nullptr;
};
