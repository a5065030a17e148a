// Node-level operations behind property access, shared with the parser and
// its normalisation.
#pragma once

#include "xmp/XMP_Const.h"
#include "xmp/XMP_Node.h"

// Match kinds of ChooseLocalizedText.
enum {
  kXMP_CLT_NoValues = 0,
  kXMP_CLT_SpecificMatch = 1,
  kXMP_CLT_SingleGeneric = 2,
  kXMP_CLT_MultipleGeneric = 3,
  kXMP_CLT_XDefault = 4,
  kXMP_CLT_FirstItem = 5,
};

// Stores a cleaned copy of value: control characters become spaces, the text
// must be UTF-8 without U+FFFE and U+FFFF, xml:lang qualifiers are normalised.
// The node is unchanged when this throws.
void SetNodeValue(XMP_Node* node, XMP_StringPtr value);

// Sets a value (or, with null, a composite form) and merges option bits.
void SetNode(XMP_Node* node, XMP_StringPtr value, XMP_OptionBits options);

// Appends a new item "[]" and sets it; the item is gone again when that fails.
XMP_Node* AppendItemNode(XMP_Node* arrayNode, XMP_StringPtr itemValue, XMP_OptionBits itemOptions);

// Appends an item with an xml:lang qualifier; an x-default item goes first.
void AppendLangItem(XMP_Node* arrayNode, XMP_StringPtr itemLang, XMP_StringPtr itemValue);

int ChooseLocalizedText(const XMP_Node* arrayNode, XMP_StringPtr genericLang,
                        XMP_StringPtr specificLang, const XMP_Node** itemNode);
