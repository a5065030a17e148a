/*
 * Turns calls on the metadata library into functions that report through a result record instead
 * of throwing. A wrapper with a record hands its body to Wrap, directly or by way of PropertyCall;
 * the body checks arguments, locks the object if there is one, calls the library and copies out
 * the results while the lock is held. Flags, counts and converted numbers travel in valueResult,
 * new objects in objectResult. Objects created here start with one reference and are deleted when
 * releasing brings the count to zero.
 */
#include <cstring>
#include <exception>
#include <string>

#include "xmp/WXMP_Common.h"
#include "xmp/XMPDocOps.h"
#include "xmp/XMPIterator.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_Utils.h"

namespace {

// Runs one wrapper body and turns whatever it throws into the result record.
template <class Body>
void Wrap(XMP_CallResult* r, Body&& body) noexcept {
  // A null message means success, and each handler below sets a non-null one. The other fields are
  // not reset, so after success they hold a result only where the body stores one.
  r->message = nullptr;
  try {
    body();
  } catch (const XMP_Error& e) {
    r->valueResult = e.GetID();
    r->objectResult = "XMP";
    // Only the pointer is stored, so the text has to outlive the exception object, as a string
    // literal does. A null text becomes an empty one, since null would read as success.
    r->message = (e.GetErrMsg() != nullptr) ? e.GetErrMsg() : "";
  } catch (const std::exception& e) {
    // The exception's text dies with it; keep a copy for the client to throw.
    thread_local std::string text;
    // Copying may itself run out of memory, and an exception leaving this noexcept function would
    // end the program. An empty text still reports the failure. The client has to use the text
    // before its next call on this thread.
    try {
      text = (e.what() != nullptr) ? e.what() : "";
    } catch (...) {
      text.clear();
    }
    r->valueResult = kXMPErr_StdException;
    r->message = text.c_str();
  } catch (...) {
    r->valueResult = kXMPErr_UnknownException;
    r->message = "Caught unknown exception";
  }
}

void CheckObject(const void* obj) {
  if (obj == nullptr) XMP_Throw("Output XMP pointer is null", kXMPErr_BadParam);
}

void CheckSchema(XMP_StringPtr schemaNS) {
  if (schemaNS == nullptr || *schemaNS == 0) {
    XMP_Throw("Empty schema namespace URI", kXMPErr_BadSchema);
  }
}

void CheckName(XMP_StringPtr name, XMP_StringPtr message) {
  if (name == nullptr || *name == 0) XMP_Throw(message, kXMPErr_BadXPath);
}

// The namespace is tested before the name, so with both empty the caller sees the schema error and
// not the path error.
void CheckField(XMP_StringPtr fieldNS, XMP_StringPtr fieldName) {
  if (fieldNS == nullptr || *fieldNS == 0) {
    XMP_Throw("Empty field namespace URI", kXMPErr_BadSchema);
  }
  CheckName(fieldName, "Empty field name");
}

// A null out means that the caller does not want this value. The getters call this while their
// guard is still held, so text belonging to the object cannot be changed by a writer during the
// copy.
void Assign(std::string* out, XMP_StringPtr text, XMP_StringLen len) {
  if (out != nullptr) out->assign(text, len);
}

// What every property wrapper does first: a live object under its lock, then
// the schema and the name the call works on.
template <class Body>
void PropertyCall(XMP_CallResult* r, XMPMeta* xmpObj, XMP_LockKind lockKind, XMP_StringPtr schemaNS,
                  XMP_StringPtr name, XMP_StringPtr emptyNameMessage, Body&& body) noexcept {
  // The order matters: the null test has to precede the use of xmpObj->lock, and the lock is held
  // until the body has returned. When a check or the body throws, the guard is destroyed on the
  // way out, before Wrap fills the record. With several bad arguments, the object is reported
  // first, then the schema, then the name.
  Wrap(r, [&] {
    CheckObject(xmpObj);
    XMP_LockGuard guard(xmpObj->lock, lockKind);
    CheckSchema(schemaNS);
    CheckName(name, emptyNameMessage);
    body();
  });
}

}  // namespace

// Wrap is local to this source; this function opens it to the other wrapper sources, such as the
// document operations, at the price of a std::function.
void xmpw_call(XMP_CallResult* wResult, const std::function<void()>& body) noexcept {
  Wrap(wResult, body);
}

// ---------------------------------------------------------------------------
// Start-up, objects and references.

void xmpw_initialize(XMP_AllocateProc allocProc, XMP_DeleteProc deleteProc,
                     XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    // Exactly one procedure given is a parameter error, both given is reported as unavailable, and
    // with neither the toolkit is initialised. The pairing is tested first, so after it one
    // pointer stands for both.
    if ((allocProc == nullptr) != (deleteProc == nullptr)) {
      XMP_Throw("The allocate/delete functions must be provided together or not at all",
                kXMPErr_BadParam);
    }
    if (allocProc != nullptr) {
      XMP_Throw("XMP memory procs are only supported in DLL builds", kXMPErr_Unavailable);
    }
    wResult->valueResult = XMP_InitializeToolkit() ? 1 : 0;
  });
}

void xmpw_terminate() { XMP_TerminateToolkit(); }

void xmpw_new_meta(XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    auto* xmp = new XMPMeta;
    // The new object is not yet known to anyone else, so the count is set without taking its lock.
    xmp->refCount = 1;
    wResult->objectResult = xmp;
  });
}

void xmpw_new_iterator(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    CheckObject(xmpObj);
    // Shared, since the iterator's constructor receives the object while other threads may be
    // reading it. A null schema is passed on as an empty string.
    XMP_LockGuard guard(xmpObj->lock, kXMP_ReadLock);
    auto* iter = new XMPIterator(*xmpObj, schemaNS != nullptr ? schemaNS : "");
    iter->refCount = 1;
    wResult->objectResult = iter;
  });
}

// The count is guarded by the object's own lock, as in ReleaseObject, so it is taken exclusively
// even though no metadata changes. The caller must already hold a reference, or the object could
// be deleted before the lock is reached. Null is ignored.
void xmpw_add_reference(XMPMeta* xmpObj) {
  if (xmpObj == nullptr) return;
  XMP_LockGuard guard(xmpObj->lock, kXMP_WriteLock);
  ++xmpObj->refCount;
}

namespace {

// Gives up one reference: a count of 2 drops to 1 and the object stays, a count of 1 drops to 0
// and it is deleted. The pointer must not be used by this caller afterwards in either case.
template <class T>
void ReleaseObject(T* obj) noexcept {
  if (obj == nullptr) return;
  try {
    XMP_LockGuard guard(obj->lock, kXMP_WriteLock);
    if (--obj->refCount > 0) return;
    // The lock is a member of the object, so it has to be released before the delete; otherwise
    // the guard's destructor would unlock freed memory.
    guard.Release();
    delete obj;
  } catch (...) {
    // Releasing never fails towards the client.
  }
}

}  // namespace

// One template serves all three types because each has a lock and a refCount member. The document
// overload stands here since ReleaseObject is local to this source.
void xmpw_release(XMPMeta* xmpObj) { ReleaseObject(xmpObj); }
void xmpw_release(XMPIterator* iter) { ReleaseObject(iter); }
void xmpw_release(XMPDocOps* docOps) { ReleaseObject(docOps); }

// ---------------------------------------------------------------------------
// Namespaces, paths and conversions (no object, no lock).

void xmpw_register_namespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                             std::string* registeredPrefix, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    if (namespaceURI == nullptr || *namespaceURI == 0) {
      XMP_Throw("Empty namespace URI", kXMPErr_BadSchema);
    }
    if (suggestedPrefix == nullptr || *suggestedPrefix == 0) {
      XMP_Throw("Empty suggested prefix", kXMPErr_BadSchema);
    }
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen prefixLen = 0;
    const bool same =
        XMPMeta::RegisterNamespace(namespaceURI, suggestedPrefix, &prefix, &prefixLen);
    // Copied whatever the flag says, unlike in the getters, because the prefix now in force is of
    // interest in both cases.
    Assign(registeredPrefix, prefix, prefixLen);
    wResult->valueResult = same ? 1 : 0;
  });
}

void xmpw_compose_array_item_path(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_Index itemIndex, std::string* fullPath,
                                  XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    CheckSchema(schemaNS);
    CheckName(arrayName, "Empty array name");
    // Composed in a local string and swapped out at the end, so fullPath keeps its old text if
    // composing throws. With a null fullPath the arguments are still checked and the path is
    // dropped.
    std::string path;
    XMPUtils::ComposeArrayItemPath(schemaNS, arrayName, itemIndex, &path);
    if (fullPath != nullptr) fullPath->swap(path);
  });
}

void xmpw_compose_struct_field_path(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                    std::string* fullPath, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    CheckSchema(schemaNS);
    CheckName(structName, "Empty struct name");
    CheckField(fieldNS, fieldName);
    std::string path;
    XMPUtils::ComposeStructFieldPath(schemaNS, structName, fieldNS, fieldName, &path);
    if (fullPath != nullptr) fullPath->swap(path);
  });
}

void xmpw_convert_from_float(double binValue, std::string* strValue, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    std::string text;
    XMPUtils::ConvertFromFloat(binValue, &text);
    if (strValue != nullptr) strValue->swap(text);
  });
}

void xmpw_convert_to_bool(XMP_StringPtr strValue, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    // An empty text is refused here, before the conversion, and reported as a bad parameter. The
    // result itself goes into valueResult, so a 0 there with a null message is a real false.
    if (strValue == nullptr || *strValue == 0) XMP_Throw("Empty string value", kXMPErr_BadParam);
    wResult->valueResult = XMPUtils::ConvertToBool(strValue) ? 1 : 0;
  });
}

void xmpw_convert_to_int(XMP_StringPtr strValue, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    if (strValue == nullptr || *strValue == 0) XMP_Throw("Empty string value", kXMPErr_BadParam);
    wResult->valueResult = XMPUtils::ConvertToInt(strValue);
  });
}

void xmpw_convert_to_date(XMP_StringPtr strValue, XMP_DateTime* binValue, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    // The result is written through this pointer and not into the record, so it is the one
    // argument that is checked here.
    if (binValue == nullptr) XMP_Throw("Null output date", kXMPErr_BadParam);
    XMPUtils::ConvertToDate(strValue, binValue);
  });
}

void xmpw_convert_to_utc_time(XMP_DateTime* time, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    // The date is both input and output: the conversion replaces it in place.
    if (time == nullptr) XMP_Throw("Null output date", kXMPErr_BadParam);
    XMPUtils::ConvertToUTCTime(time);
  });
}

// ---------------------------------------------------------------------------
// Reading a metadata object: shared lock.

void xmpw_get_property(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                       std::string* propValue, XMP_OptionBits* options, XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, propName, "Empty property name", [&] {
    XMP_StringPtr value = nullptr;
    XMP_StringLen len = 0;
    // A missing property is not an error: valueResult becomes 0, the message stays null and
    // propValue keeps its old text. The options pointer goes straight to the library, without a
    // local copy in between.
    const bool found = xmpObj->GetProperty(schemaNS, propName, &value, &len, options);
    if (found) Assign(propValue, value, len);
    wResult->valueResult = found ? 1 : 0;
  });
}

void xmpw_get_array_item(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                         XMP_Index itemIndex, std::string* itemValue, XMP_OptionBits* options,
                         XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, arrayName, "Empty array name", [&] {
    XMP_StringPtr value = nullptr;
    XMP_StringLen len = 0;
    const bool found = xmpObj->GetArrayItem(schemaNS, arrayName, itemIndex, &value, &len, options);
    if (found) Assign(itemValue, value, len);
    wResult->valueResult = found ? 1 : 0;
  });
}

void xmpw_get_struct_field(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                           XMP_StringPtr fieldNS, XMP_StringPtr fieldName, std::string* fieldValue,
                           XMP_OptionBits* options, XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, structName, "Empty struct name", [&] {
    // Runs inside the body, so the object, the schema and the struct name have already been
    // accepted when the field is checked.
    CheckField(fieldNS, fieldName);
    XMP_StringPtr value = nullptr;
    XMP_StringLen len = 0;
    const bool found =
        xmpObj->GetStructField(schemaNS, structName, fieldNS, fieldName, &value, &len, options);
    if (found) Assign(fieldValue, value, len);
    wResult->valueResult = found ? 1 : 0;
  });
}

void xmpw_does_property_exist(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, propName, "Empty property name", [&] {
    wResult->valueResult = xmpObj->DoesPropertyExist(schemaNS, propName) ? 1 : 0;
  });
}

namespace {

// One body for the typed getters, which differ in T and in the member function passed as get. The
// library writes into a local value, so propValue changes only when the property was found. A null
// propValue is allowed and still gives the found flag and the options.
template <class T, class Getter>
void TypedGet(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName, T* propValue,
              XMP_OptionBits* options, XMP_CallResult* wResult, Getter get) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, propName, "Empty property name", [&] {
    T value{};
    const bool found = (xmpObj->*get)(schemaNS, propName, &value, options);
    if (found && propValue != nullptr) *propValue = value;
    wResult->valueResult = found ? 1 : 0;
  });
}

// Counterpart of TypedGet under the exclusive lock. There is no found flag, so valueResult is not
// set; success shows only in the null message.
template <class T, class Setter>
void TypedSet(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName, const T& propValue,
              XMP_OptionBits options, XMP_CallResult* wResult, Setter set) {
  PropertyCall(wResult, xmpObj, kXMP_WriteLock, schemaNS, propName, "Empty property name",
               [&] { (xmpObj->*set)(schemaNS, propName, propValue, options); });
}

}  // namespace

void xmpw_get_property_bool(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            bool* propValue, XMP_OptionBits* options, XMP_CallResult* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Bool);
}

void xmpw_get_property_int(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                           XMP_Int32* propValue, XMP_OptionBits* options, XMP_CallResult* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Int);
}

void xmpw_get_property_float(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             double* propValue, XMP_OptionBits* options, XMP_CallResult* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Float);
}

void xmpw_get_property_date(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            XMP_DateTime* propValue, XMP_OptionBits* options,
                            XMP_CallResult* wResult) {
  TypedGet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::GetProperty_Date);
}

void xmpw_get_localized_text(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                             XMP_StringPtr genericLang, std::string* actualLang,
                             std::string* itemValue, XMP_OptionBits* options,
                             XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, altTextName, "Empty array name", [&] {
    XMP_StringPtr lang = nullptr;
    XMP_StringLen langLen = 0;
    XMP_StringPtr value = nullptr;
    XMP_StringLen valueLen = 0;
    const bool found =
        xmpObj->GetLocalizedText(schemaNS, altTextName, genericLang != nullptr ? genericLang : "",
                                 &lang, &langLen, &value, &valueLen, options);
    if (found) {
      Assign(actualLang, lang, langLen);
      Assign(itemValue, value, valueLen);
    }
    wResult->valueResult = found ? 1 : 0;
  });
}

void xmpw_count_array_items(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                            XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_ReadLock, schemaNS, arrayName, "Empty array name",
               [&] { wResult->valueResult = xmpObj->CountArrayItems(schemaNS, arrayName); });
}

void xmpw_clone(XMPMeta* xmpObj, XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    CheckObject(xmpObj);
    auto* clone = new XMPMeta;
    // Until it is stored in the record, the copy belongs to this function, so a failed Clone has
    // to delete it before the exception goes on to Wrap. The guard sits inside the block, which
    // ends the source's shared lock before the copy's own lock is taken.
    try {
      XMP_LockGuard guard(xmpObj->lock, kXMP_ReadLock);
      xmpObj->Clone(clone);
    } catch (...) {
      delete clone;
      throw;
    }
    XMP_LockGuard cloneGuard(clone->lock, kXMP_WriteLock);
    // Set after cloning, so the copy starts with one reference however many the source has.
    clone->refCount = 1;
    wResult->objectResult = clone;
  });
}

// ---------------------------------------------------------------------------
// Changing a metadata object: exclusive lock.

void xmpw_set_property(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                       XMP_StringPtr propValue, XMP_OptionBits options, XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_WriteLock, schemaNS, propName, "Empty property name",
               [&] { xmpObj->SetProperty(schemaNS, propName, propValue, options); });
}

void xmpw_append_array_item(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                            XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                            XMP_OptionBits itemOptions, XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_WriteLock, schemaNS, arrayName, "Empty array name", [&] {
    // The two option words are separate: the first goes with the array, the second with the new
    // item.
    xmpObj->AppendArrayItem(schemaNS, arrayName, arrayOptions, itemValue, itemOptions);
  });
}

void xmpw_set_struct_field(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                           XMP_StringPtr fieldNS, XMP_StringPtr fieldName, XMP_StringPtr fieldValue,
                           XMP_OptionBits options, XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_WriteLock, schemaNS, structName, "Empty struct name", [&] {
    CheckField(fieldNS, fieldName);
    xmpObj->SetStructField(schemaNS, structName, fieldNS, fieldName, fieldValue, options);
  });
}

void xmpw_delete_property(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_WriteLock, schemaNS, propName, "Empty property name",
               [&] { xmpObj->DeleteProperty(schemaNS, propName); });
}

void xmpw_set_property_bool(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            bool propValue, XMP_OptionBits options, XMP_CallResult* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Bool);
}

void xmpw_set_property_int(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                           XMP_Int32 propValue, XMP_OptionBits options, XMP_CallResult* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Int);
}

void xmpw_set_property_float(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             double propValue, XMP_OptionBits options, XMP_CallResult* wResult) {
  TypedSet(xmpObj, schemaNS, propName, propValue, options, wResult, &XMPMeta::SetProperty_Float);
}

void xmpw_set_property_date(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            const XMP_DateTime& propValue, XMP_CallResult* wResult) {
  // The date wrapper has no options parameter, so it passes 0.
  TypedSet(xmpObj, schemaNS, propName, propValue, 0, wResult, &XMPMeta::SetProperty_Date);
}

void xmpw_set_localized_text(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                             XMP_StringPtr genericLang, XMP_StringPtr itemValue,
                             XMP_CallResult* wResult) {
  PropertyCall(wResult, xmpObj, kXMP_WriteLock, schemaNS, altTextName, "Empty array name", [&] {
    // Null texts become empty strings here, as the generic language does when reading.
    xmpObj->SetLocalizedText(schemaNS, altTextName, genericLang != nullptr ? genericLang : "",
                             itemValue != nullptr ? itemValue : "");
  });
}

void xmpw_parse_from_buffer(XMPMeta* xmpObj, XMP_StringPtr buffer, XMP_StringLen bufferSize,
                            XMP_OptionBits options, XMP_CallResult* wResult) {
  // Parsing concerns the whole object, with no schema or name to check, so this goes to Wrap
  // directly and repeats the null test and the lock that PropertyCall would supply.
  Wrap(wResult, [&] {
    CheckObject(xmpObj);
    XMP_LockGuard guard(xmpObj->lock, kXMP_WriteLock);
    xmpObj->ParseFromBuffer(buffer, bufferSize, options);
  });
}

void xmpw_serialize_to_buffer(XMPMeta* xmpObj, std::string* rdfString, XMP_OptionBits options,
                              XMP_StringLen padding, XMP_StringPtr indent,
                              XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    CheckObject(xmpObj);
    // Exclusive: writing reorders alt-text arrays in place.
    XMP_LockGuard guard(xmpObj->lock, kXMP_WriteLock);
    // Serialised into a local string, so rdfString keeps its old text if the call throws. With a
    // null rdfString the work is still done and the packet dropped.
    std::string packet;
    xmpObj->SerializeToBuffer(&packet, options, padding, indent != nullptr ? indent : "");
    if (rdfString != nullptr) rdfString->swap(packet);
  });
}

// ---------------------------------------------------------------------------
// Iterator: its own lock first, then its object's.

void xmpw_iterator_next(XMPIterator* iter, std::string* schemaNS, std::string* propPath,
                        XMP_CallResult* wResult) {
  Wrap(wResult, [&] {
    CheckObject(iter);
    // Exclusive, because Next moves the iterator on; two threads sharing one iterator take turns.
    // The null test above must come first, as the lock lies inside the iterator.
    XMP_LockGuard iterGuard(iter->lock, kXMP_WriteLock);
    // The iterator holds its object as const, but taking a lock changes the lock, hence the cast.
    // The object is only read, so other readers may go on meanwhile. It must still exist, since
    // its lock is used before Next runs.
    XMP_LockGuard metaGuard(const_cast<XMPMeta*>(iter->xmpObj)->lock, kXMP_ReadLock);
    XMP_StringPtr ns = nullptr;
    XMP_StringLen nsLen = 0;
    XMP_StringPtr path = nullptr;
    XMP_StringLen pathLen = 0;
    const bool found = iter->Next(&ns, &nsLen, &path, &pathLen);
    // At the end of the iteration both strings keep their last values, so a caller's loop has to
    // test valueResult and not the strings.
    if (found) {
      Assign(schemaNS, ns, nsLen);
      Assign(propPath, path, pathLen);
    }
    wResult->valueResult = found ? 1 : 0;
  });
}
