// The wrapper functions between the client classes and the toolkit objects.
// Each takes the object's lock, checks its arguments, calls the core and
// reports back in an XMP_CallResult: no exception ever leaves a wrapper.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "xmp/XMP_Const.h"

class XMPMeta;
class XMPIterator;

struct XMP_CallResult {
  XMP_StringPtr message = nullptr;     // null: success; anything else: failure
  const void* objectResult = nullptr;  // a new toolkit object; "XMP" after an XMP_Error
  XMP_Int32 valueResult = 0;           // error id on failure; Boolean or count on success
};

// Runs body as a wrapper does: an XMP_Error keeps its id and text, a standard
// exception becomes id 13 with its text, anything else id 14.
void xmpw_call(XMP_CallResult* wResult, const std::function<void()>& body) noexcept;

using XMP_AllocateProc = void* (*)(std::size_t);
using XMP_DeleteProc = void (*)(void*);

// ---- Start-up, objects, references ----
void xmpw_initialize(XMP_AllocateProc allocProc, XMP_DeleteProc deleteProc,
                     XMP_CallResult* wResult);
void xmpw_terminate();
void xmpw_new_meta(XMP_CallResult* wResult);
void xmpw_new_iterator(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_CallResult* wResult);
void xmpw_add_reference(XMPMeta* xmpObj);
void xmpw_release(XMPMeta* xmpObj);
void xmpw_release(XMPIterator* iter);

// ---- Namespaces, paths, conversions ----
void xmpw_register_namespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                             std::string* registeredPrefix, XMP_CallResult* wResult);
void xmpw_compose_array_item_path(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_Index itemIndex, std::string* fullPath,
                                  XMP_CallResult* wResult);
void xmpw_compose_struct_field_path(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                    std::string* fullPath, XMP_CallResult* wResult);
void xmpw_convert_from_float(double binValue, std::string* strValue, XMP_CallResult* wResult);
void xmpw_convert_to_bool(XMP_StringPtr strValue, XMP_CallResult* wResult);
void xmpw_convert_to_int(XMP_StringPtr strValue, XMP_CallResult* wResult);
void xmpw_convert_to_date(XMP_StringPtr strValue, XMP_DateTime* binValue, XMP_CallResult* wResult);
void xmpw_convert_to_utc_time(XMP_DateTime* time, XMP_CallResult* wResult);

// ---- Metadata object operations ----
void xmpw_get_property(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                       std::string* propValue, XMP_OptionBits* options, XMP_CallResult* wResult);
void xmpw_get_array_item(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                         XMP_Index itemIndex, std::string* itemValue, XMP_OptionBits* options,
                         XMP_CallResult* wResult);
void xmpw_get_struct_field(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                           XMP_StringPtr fieldNS, XMP_StringPtr fieldName, std::string* fieldValue,
                           XMP_OptionBits* options, XMP_CallResult* wResult);
void xmpw_set_property(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                       XMP_StringPtr propValue, XMP_OptionBits options, XMP_CallResult* wResult);
void xmpw_append_array_item(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                            XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                            XMP_OptionBits itemOptions, XMP_CallResult* wResult);
void xmpw_set_struct_field(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr structName,
                           XMP_StringPtr fieldNS, XMP_StringPtr fieldName, XMP_StringPtr fieldValue,
                           XMP_OptionBits options, XMP_CallResult* wResult);
void xmpw_delete_property(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                          XMP_CallResult* wResult);
void xmpw_does_property_exist(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_CallResult* wResult);
void xmpw_get_property_bool(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            bool* propValue, XMP_OptionBits* options, XMP_CallResult* wResult);
void xmpw_get_property_int(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                           XMP_Int32* propValue, XMP_OptionBits* options, XMP_CallResult* wResult);
void xmpw_get_property_float(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             double* propValue, XMP_OptionBits* options, XMP_CallResult* wResult);
void xmpw_get_property_date(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            XMP_DateTime* propValue, XMP_OptionBits* options,
                            XMP_CallResult* wResult);
void xmpw_set_property_bool(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            bool propValue, XMP_OptionBits options, XMP_CallResult* wResult);
void xmpw_set_property_int(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                           XMP_Int32 propValue, XMP_OptionBits options, XMP_CallResult* wResult);
void xmpw_set_property_float(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                             double propValue, XMP_OptionBits options, XMP_CallResult* wResult);
void xmpw_set_property_date(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            const XMP_DateTime& propValue, XMP_CallResult* wResult);
void xmpw_get_localized_text(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                             XMP_StringPtr genericLang, std::string* actualLang,
                             std::string* itemValue, XMP_OptionBits* options,
                             XMP_CallResult* wResult);
void xmpw_set_localized_text(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                             XMP_StringPtr genericLang, XMP_StringPtr itemValue,
                             XMP_CallResult* wResult);
void xmpw_count_array_items(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                            XMP_CallResult* wResult);
void xmpw_parse_from_buffer(XMPMeta* xmpObj, XMP_StringPtr buffer, XMP_StringLen bufferSize,
                            XMP_OptionBits options, XMP_CallResult* wResult);
void xmpw_serialize_to_buffer(XMPMeta* xmpObj, std::string* rdfString, XMP_OptionBits options,
                              XMP_StringLen padding, XMP_StringPtr indent, XMP_CallResult* wResult);
void xmpw_clone(XMPMeta* xmpObj, XMP_CallResult* wResult);

// ---- Iterator ----
void xmpw_iterator_next(XMPIterator* iter, std::string* schemaNS, std::string* propPath,
                        XMP_CallResult* wResult);
