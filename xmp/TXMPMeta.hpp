// The client class through which the rest of the program reaches XMP data.
// Every operation goes through a wrapper of the toolkit; every failure comes
// back as XMP_Error.
#pragma once

#include <string>
#include <utility>

#include "xmp/WXMPDocOps.h"
#include "xmp/WXMP_Common.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/XMP_PacketOptions.h"

namespace xmp_client {

// A non-null message is the sole sign of failure, and valueResult then holds the error code. On
// success the same field holds the answer, so this check must run before any result is read.
inline void CheckResult(const XMP_CallResult& r) {
  if (r.message != nullptr) throw XMP_Error(r.valueResult, r.message);
}

}  // namespace xmp_client

// Owns one reference to a toolkit object and can be moved but not copied. The string type must
// offer c_str() and assign(pointer, length). Members do not test the reference, so a moved-from
// object is fit only for assignment or destruction.
template <class tStringObj>
class TXMPMeta {
 public:
  // ---- Toolkit start-up and shut-down (counted) ----

  static bool Initialize() { return Initialize(nullptr, nullptr); }
  // A failure throws, so a false return is the toolkit's own answer and not an error report. The
  // overload without arguments passes null for both procedures.
  static bool Initialize(XMP_AllocateProc allocProc, XMP_DeleteProc deleteProc) {
    XMP_CallResult r;
    xmpw_initialize(allocProc, deleteProc, &r);
    xmp_client::CheckResult(r);
    return r.valueResult != 0;
  }
  // The wrapper takes no result record, so nothing can be reported back from here.
  static void Terminate() { xmpw_terminate(); }

  // ---- Objects ----

  TXMPMeta() {
    XMP_CallResult r;
    xmpw_new_meta(&r);
    xmp_client::CheckResult(r);
    // The new object's reference is taken over as it is. If the check above throws, xmpRef is
    // still null and there is nothing to release.
    xmpRef = static_cast<XMPMeta*>(const_cast<void*>(r.objectResult));
  }

  // Parses the buffer (options 0); nothing is left behind when that fails.
  TXMPMeta(XMP_StringPtr buffer, XMP_StringLen xmpSize) : TXMPMeta() {
    try {
      ParseFromBuffer(buffer, xmpSize, 0);
    } catch (...) {
      xmpw_release(xmpRef);
      // The delegated constructor has already finished, so C++ runs the destructor when this body
      // throws. Without the null, the same reference would be released twice.
      xmpRef = nullptr;
      throw;
    }
  }

  // A member-wise copy would make two owners release one reference; Clone is the way to get a
  // second object.
  TXMPMeta(const TXMPMeta&) = delete;
  TXMPMeta& operator=(const TXMPMeta&) = delete;
  // The source is left null, so its destructor does not release the reference that has moved here.
  TXMPMeta(TXMPMeta&& other) noexcept : xmpRef(std::exchange(other.xmpRef, nullptr)) {}
  TXMPMeta& operator=(TXMPMeta&& other) noexcept {
    // Without this test, a self-move would release the reference and then store the released
    // pointer again.
    if (this != &other) {
      xmpw_release(xmpRef);
      xmpRef = std::exchange(other.xmpRef, nullptr);
    }
    return *this;
  }

  // A moved-from object passes null here, so the release has to accept null.
  virtual ~TXMPMeta() { xmpw_release(xmpRef); }

  // A new, independent object with a deep copy of the properties.
  TXMPMeta Clone() const {
    XMP_CallResult r;
    xmpw_clone(xmpRef, &r);
    xmp_client::CheckResult(r);
    // The private constructor takes over the clone's reference, and the returned object releases
    // it in the end.
    return TXMPMeta(static_cast<XMPMeta*>(const_cast<void*>(r.objectResult)));
  }

  // Lends the pointer without adding a reference: it must not be released by the caller, and it
  // counts on this object staying alive. TXMPIterator and TXMPDocOps get at the toolkit object
  // this way.
  XMPMeta* GetInternalRef() const { return xmpRef; }

  // ---- Reading ----

  bool GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, tStringObj* propValue,
                   XMP_OptionBits* options = nullptr) const {
    // Flag separates two outcomes: an error throws, while false is an ordinary answer. Callers
    // therefore need both the return value and, where it matters, a handler.
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_property(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }

  bool GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                    tStringObj* itemValue, XMP_OptionBits* options = nullptr) const {
    // The index goes to the toolkit unchecked; no range test happens on this side.
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_array_item(xmpRef, schemaNS, arrayName, itemIndex, itemValue, options, r);
    });
  }

  bool GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, tStringObj* fieldValue,
                      XMP_OptionBits* options = nullptr) const {
    // The field carries a namespace of its own, separate from the schema that the struct is found
    // in.
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_struct_field(xmpRef, schemaNS, structName, fieldNS, fieldName, fieldValue, options,
                            r);
    });
  }

  bool DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const {
    return Flag(
        [&](XMP_CallResult* r) { xmpw_does_property_exist(xmpRef, schemaNS, propName, r); });
  }

  // Does not use Flag, which would reduce a count of 3 to true.
  XMP_Index CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const {
    XMP_CallResult r;
    xmpw_count_array_items(xmpRef, schemaNS, arrayName, &r);
    xmp_client::CheckResult(r);
    return r.valueResult;
  }

  bool GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool* propValue,
                        XMP_OptionBits* options = nullptr) const {
    // The typed getters differ from GetProperty only in the wrapper they call; conversion from the
    // stored text is left to the toolkit, and its errors arrive as exceptions.
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_property_bool(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  bool GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32* propValue,
                       XMP_OptionBits* options = nullptr) const {
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_property_int(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  bool GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double* propValue,
                         XMP_OptionBits* options = nullptr) const {
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_property_float(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  bool GetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_DateTime* propValue,
                        XMP_OptionBits* options = nullptr) const {
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_property_date(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }

  // The language is the generic one ("x-default" or empty); "x-default" is
  // always the specific one.
  bool GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, tStringObj* itemValue,
                        tStringObj* actualLang = nullptr, XMP_OptionBits* options = nullptr) const {
    // The wrapper takes actualLang before itemValue, the reverse of this method's order. Both have
    // the same type, so swapping them would compile and silently exchange text and language.
    return Flag([&](XMP_CallResult* r) {
      xmpw_get_localized_text(xmpRef, schemaNS, altTextName, genericLang, actualLang, itemValue,
                              options, r);
    });
  }

  // ---- Changing ----

  void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                   XMP_OptionBits options = 0) {
    Call([&](XMP_CallResult* r) {
      xmpw_set_property(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, const tStringObj& propValue,
                   XMP_OptionBits options = 0) {
    // Only the pointer is passed on, without a length, so a value with an embedded NUL is cut
    // there: "ab", NUL, "cd" arrives as "ab".
    SetProperty(schemaNS, propName, propValue.c_str(), options);
  }

  void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                       XMP_StringPtr itemValue, XMP_OptionBits itemOptions = 0) {
    // arrayOptions and itemOptions have the same type and stand on either side of the value. Flags
    // given in the wrong place compile without complaint, so keep this order when editing.
    Call([&](XMP_CallResult* r) {
      xmpw_append_array_item(xmpRef, schemaNS, arrayName, arrayOptions, itemValue, itemOptions, r);
    });
  }
  void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                       const tStringObj& itemValue, XMP_OptionBits itemOptions = 0) {
    // As with SetProperty, the text ends at the first NUL.
    AppendArrayItem(schemaNS, arrayName, arrayOptions, itemValue.c_str(), itemOptions);
  }

  void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, XMP_StringPtr fieldValue,
                      XMP_OptionBits options = 0) {
    // Both namespaces and both names are plain string pointers, so the compiler cannot catch a
    // mix-up; the order here must match the wrapper's.
    Call([&](XMP_CallResult* r) {
      xmpw_set_struct_field(xmpRef, schemaNS, structName, fieldNS, fieldName, fieldValue, options,
                            r);
    });
  }
  void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                      XMP_StringPtr fieldName, const tStringObj& fieldValue,
                      XMP_OptionBits options = 0) {
    SetStructField(schemaNS, structName, fieldNS, fieldName, fieldValue.c_str(), options);
  }

  void DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName) {
    // Call drops the value result, so the caller learns of errors but not whether there was
    // anything to delete.
    Call([&](XMP_CallResult* r) { xmpw_delete_property(xmpRef, schemaNS, propName, r); });
  }

  void SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                        XMP_OptionBits options = 0) {
    // The type is part of the method's name, so overload resolution never has to choose between
    // bool, integer and text. A pointer converts implicitly to bool, which would make such a
    // choice easy to get wrong.
    Call([&](XMP_CallResult* r) {
      xmpw_set_property_bool(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  void SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                       XMP_OptionBits options = 0) {
    Call([&](XMP_CallResult* r) {
      xmpw_set_property_int(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  void SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                         XMP_OptionBits options = 0) {
    Call([&](XMP_CallResult* r) {
      xmpw_set_property_float(xmpRef, schemaNS, propName, propValue, options, r);
    });
  }
  void SetProperty_Date(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                        const XMP_DateTime& propValue) {
    // Unlike the other typed setters, the date form has no options to pass.
    Call([&](XMP_CallResult* r) {
      xmpw_set_property_date(xmpRef, schemaNS, propName, propValue, r);
    });
  }

  void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, XMP_StringPtr itemValue) {
    // There is no parameter for the specific language or for options; only the generic language is
    // the caller's choice.
    Call([&](XMP_CallResult* r) {
      xmpw_set_localized_text(xmpRef, schemaNS, altTextName, genericLang, itemValue, r);
    });
  }
  void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                        XMP_StringPtr genericLang, const tStringObj& itemValue) {
    SetLocalizedText(schemaNS, altTextName, genericLang, itemValue.c_str());
  }

  // ---- Packets ----

  void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen bufferSize, XMP_OptionBits options = 0) {
    // Throws on failure, which the parsing constructor relies on to give up its new reference.
    Call(
        [&](XMP_CallResult* r) { xmpw_parse_from_buffer(xmpRef, buffer, bufferSize, options, r); });
  }

  void SerializeToBuffer(tStringObj* rdfString, XMP_OptionBits options = 0,
                         XMP_StringLen padding = 0, XMP_StringPtr indent = "") const {
    // Options, padding and indent are forwarded as given; a combination the toolkit rejects shows
    // up as an exception from Call.
    Call([&](XMP_CallResult* r) {
      xmpw_serialize_to_buffer(xmpRef, rdfString, options, padding, indent, r);
    });
  }

  // ---- Static services ----

  static bool RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                tStringObj* registeredPrefix = nullptr) {
    // The static services have no object to work on, so they fill and check a result record
    // directly instead of passing xmpRef along.
    XMP_CallResult r;
    xmpw_register_namespace(namespaceURI, suggestedPrefix, registeredPrefix, &r);
    xmp_client::CheckResult(r);
    return r.valueResult != 0;
  }

  // Only builds the path text. No metadata object takes part, so a composed path says nothing
  // about whether the item exists.
  static void ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                   XMP_Index itemIndex, tStringObj* fullPath) {
    XMP_CallResult r;
    xmpw_compose_array_item_path(schemaNS, arrayName, itemIndex, fullPath, &r);
    xmp_client::CheckResult(r);
  }

  static void ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                     XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                     tStringObj* fullPath) {
    // Both the struct's schema and the field's namespace are needed, as in GetStructField; the
    // composed path is returned through fullPath.
    XMP_CallResult r;
    xmpw_compose_struct_field_path(schemaNS, structName, fieldNS, fieldName, fullPath, &r);
    xmp_client::CheckResult(r);
  }

  static void ConvertFromFloat(double binValue, tStringObj* strValue) {
    XMP_CallResult r;
    xmpw_convert_from_float(binValue, strValue, &r);
    xmp_client::CheckResult(r);
  }
  // False is the converted value, never a sign of failure; errors throw.
  static bool ConvertToBool(XMP_StringPtr strValue) {
    XMP_CallResult r;
    xmpw_convert_to_bool(strValue, &r);
    xmp_client::CheckResult(r);
    return r.valueResult != 0;
  }
  static XMP_Int32 ConvertToInt(XMP_StringPtr strValue) {
    XMP_CallResult r;
    xmpw_convert_to_int(strValue, &r);
    xmp_client::CheckResult(r);
    // The check above is essential here: after a failure this field holds an error code, which
    // would pass for a converted number.
    return r.valueResult;
  }
  static void ConvertToDate(XMP_StringPtr strValue, XMP_DateTime* binValue) {
    XMP_CallResult r;
    xmpw_convert_to_date(strValue, binValue, &r);
    xmp_client::CheckResult(r);
  }
  // Works on the caller's structure directly, so copy it first if the original time is still
  // needed.
  static void ConvertToUTCTime(XMP_DateTime* time) {
    XMP_CallResult r;
    xmpw_convert_to_utc_time(time, &r);
    xmp_client::CheckResult(r);
  }

  // The software-agent text that document operations write into history.
  static void SetGlobalText(XMP_StringPtr text) {
    // Not bound to any one metadata object: the text is set for the toolkit as a whole.
    XMP_CallResult r;
    xmpw_set_global_text(text, &r);
    xmp_client::CheckResult(r);
  }

  // ---- JPEG packaging ----

  // Splits the XMP into a standard packet of at most 65000 bytes and, when
  // needed, an extended packet with its digest (both empty otherwise).
  static void PackageForJPEG(const TXMPMeta& xmpObj, tStringObj* standardXMP,
                             tStringObj* extendedXMP, tStringObj* extendedDigest) {
    // The wrapper fills std::string whatever tStringObj is. Going through locals also leaves the
    // caller's strings untouched when packaging fails, since they are assigned only after the
    // check.
    std::string standard, extended, digest;
    XMP_CallResult r;
    xmpw_package_for_jpeg(xmpObj.xmpRef, &standard, &extended, &digest, &r);
    xmp_client::CheckResult(r);
    // Each output is optional. Passing the length keeps zero bytes, which an assignment from a
    // bare pointer would cut off.
    if (standardXMP != nullptr) standardXMP->assign(standard.data(), standard.size());
    if (extendedXMP != nullptr) extendedXMP->assign(extended.data(), extended.size());
    if (extendedDigest != nullptr) extendedDigest->assign(digest.data(), digest.size());
  }

  // Merges the extended part back and removes the marker that named it.
  static void MergeFromJPEG(TXMPMeta* fullXMP, const TXMPMeta& extendedXMP) {
    XMP_CallResult r;
    // A null target is passed on as null instead of being dereferenced, which leaves the verdict
    // to the toolkit. Only fullXMP is meant to change; the extended object is taken as const.
    xmpw_merge_from_jpeg(fullXMP == nullptr ? nullptr : fullXMP->xmpRef, extendedXMP.xmpRef, &r);
    xmp_client::CheckResult(r);
  }

 private:
  // Takes over a reference without adding one, so the caller must own it and give it up, as Clone
  // does. Being explicit, it keeps a raw pointer from turning into an owner by accident.
  explicit TXMPMeta(XMPMeta* ref) : xmpRef(ref) {}

  // For wrappers whose value result is a yes or no. The callable runs before this returns, so the
  // by-reference captures in the lambdas stay valid throughout.
  template <class F>
  static bool Flag(F&& call) {
    XMP_CallResult r;
    call(&r);
    xmp_client::CheckResult(r);
    return r.valueResult != 0;
  }
  // For wrappers whose value result does not matter. Use Flag or a local record when the caller
  // needs the answer, because it is discarded here.
  template <class F>
  static void Call(F&& call) {
    XMP_CallResult r;
    call(&r);
    xmp_client::CheckResult(r);
  }

  // Null until a constructor succeeds, and again after a move. Otherwise it stands for exactly one
  // reference that this object must release.
  XMPMeta* xmpRef = nullptr;
};
