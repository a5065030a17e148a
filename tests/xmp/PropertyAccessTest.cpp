// Property access on the metadata object: values, composite forms, arrays,
// deletion, language alternatives and typed values.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMPMeta.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own meta
// object.
class PropertyAccessTest : public XMPToolkitTest {
 protected:
  // Gives "<missing>" when the property doesn't exist, which keeps that case apart from an empty
  // value. The options are passed through only if the caller asks for them.
  std::string Value(const char* ns, const char* path, XMP_OptionBits* options = nullptr) {
    XMP_StringPtr v = nullptr;
    XMP_StringLen len = 0;
    if (!meta.GetProperty(ns, path, &v, &len, options)) return "<missing>";
    return std::string(v, len);
  }
  // Starts with all bits set, so a result of 0 can only have been written by GetProperty and isn't
  // a leftover initial value.
  XMP_OptionBits Options(const char* ns, const char* path) {
    XMP_OptionBits o = 0xFFFFFFFF;
    meta.GetProperty(ns, path, nullptr, nullptr, &o);
    return o;
  }

  XMPMeta meta;
};

TEST_F(PropertyAccessTest, ValuesAreCleanedWhenSet) {
  // Control characters that XML doesn't allow, here \f and \x01, each become a space, while tab
  // and line feed stay. The literal is split because the c after \x01 would otherwise be read as a
  // hex digit.
  meta.SetProperty(kXMP_NS_XMP, "Label",
                   "a\fb\x01"
                   "c\td\n",
                   0);
  EXPECT_EQ(Value(kXMP_NS_XMP, "Label"), "a b c\td\n");

  // The bytes are the UTF-8 form of U+FFFF. Unlike control characters it is refused, not replaced,
  // and the old value must survive.
  EXPECT_TRUE(RaisesXMPError([&] { meta.SetProperty(kXMP_NS_XMP, "Label", "x\xEF\xBF\xBF", 0); }, kXMPErr_BadXML,
                             "U+FFFE and U+FFFF are not allowed in XML"));
  EXPECT_EQ(Value(kXMP_NS_XMP, "Label"), "a b c\td\n");
  // Malformed UTF-8 is refused too: first a lead byte with nothing after it, then a continuation
  // byte without a lead.
  EXPECT_THROW(meta.SetProperty(kXMP_NS_XMP, "Label", "bad \xC3", 0), XMP_Error);
  EXPECT_THROW(meta.SetProperty(kXMP_NS_XMP, "Label", "bad \x80", 0), XMP_Error);
  EXPECT_EQ(Value(kXMP_NS_XMP, "Label"), "a b c\td\n");

  // A refused value creates nothing on its way.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"Nickname", [&] { meta.SetProperty(kXMP_NS_XMP, "Nickname", "bad \xC3", 0); }},
      {"Title", [&] { meta.SetLocalizedText(kXMP_NS_XMP, "Title", "", "bad \x80"); }},
      {"Identifier", [&] { meta.AppendArrayItem(kXMP_NS_XMP, "Identifier", kXMP_PropArrayIsOrdered, "bad \xC3", 0); }},
  };
  // Covers the three ways to create a property: as a simple value, as a language alternative and
  // as an array item. None may leave an empty node or array behind after the throw.
  for (const auto& [name, set] : refused) {
    EXPECT_THROW(set(), XMP_Error) << name;
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_XMP, name)) << name;
  }

  meta.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropArrayIsAltText, "t", 0);
  // Language tags are normalised when set: the language goes to lower case and the region to upper
  // case.
  meta.SetProperty(kXMP_NS_DC, "title[1]/?xml:lang", "EN-us", 0);
  EXPECT_EQ(Value(kXMP_NS_DC, "title[1]/?xml:lang"), "en-US");
}

TEST_F(PropertyAccessTest, CompositeForms) {
  // A null value with a form flag creates an empty composite.
  meta.SetProperty(kXMP_NS_XMP, "A", nullptr, kXMP_PropValueIsArray);
  EXPECT_EQ(Options(kXMP_NS_XMP, "A"), kXMP_PropValueIsArray);
  meta.AppendArrayItem(kXMP_NS_XMP, "A", 0, "i", 0);
  // Asking for a struct or a simple value on an existing array is refused, and the item appended
  // above must still be there afterwards.
  for (XMP_OptionBits bad : {XMP_OptionBits(kXMP_PropValueIsStruct), XMP_OptionBits(0)}) {
    EXPECT_TRUE(RaisesXMPError([&] { meta.SetProperty(kXMP_NS_XMP, "A", nullptr, bad); }, kXMPErr_BadXPath,
                               "Requested and existing composite form mismatch"));
  }
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_XMP, "A"), 1);
  // Another array form is no mismatch. The call succeeds, adds the ordered flag and empties the
  // array, so the count drops from 1 to 0.
  meta.SetProperty(kXMP_NS_XMP, "A", nullptr, kXMP_PropArrayIsOrdered);
  EXPECT_EQ(Options(kXMP_NS_XMP, "A"), kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_XMP, "A"), 0);

  EXPECT_TRUE(RaisesXMPError([&] { meta.SetProperty(kXMP_NS_XMP, "A", "v", 0); }, kXMPErr_BadXPath,
                             "Composite nodes can't have values"));
  // Replacing a composite by a simple value needs this explicit flag. The array bits go as well,
  // which leaves options of 0.
  meta.SetProperty(kXMP_NS_XMP, "A", "v", kXMP_DeleteExisting);
  EXPECT_EQ(Value(kXMP_NS_XMP, "A"), "v");
  EXPECT_EQ(Options(kXMP_NS_XMP, "A"), 0u);

  // Relies on the step above: A is a simple value by now, so it can't be indexed.
  EXPECT_TRUE(RaisesXMPError([&] { meta.SetProperty(kXMP_NS_XMP, "A[3]", "v", 0); }, kXMPErr_BadXPath,
                             "Indexing applied to non-array"));
  meta.SetProperty(kXMP_NS_XMP, "B", nullptr, kXMP_PropValueIsArray);
  // B is an array but empty, and setting item 2 doesn't grow it.
  EXPECT_TRUE(RaisesXMPError([&] { meta.SetProperty(kXMP_NS_XMP, "B[2]", "v", 0); }, kXMPErr_BadXPath,
                             "Specified property does not exist"));
}

TEST_F(PropertyAccessTest, ArraysAndDeletion) {
  // The array form must be given when the append has to create the array. Once it exists, 0 is
  // enough, as the append of "b" shows.
  EXPECT_TRUE(RaisesXMPError([&] { meta.AppendArrayItem(kXMP_NS_DC, "creator", 0, "a", 0); }, kXMPErr_BadOptions,
                             "Explicit arrayOptions required to create new array"));
  EXPECT_TRUE(RaisesXMPError([&] { meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropValueIsStruct, "a", 0); },
                             kXMPErr_BadOptions, "Only array form flags allowed for arrayOptions"));
  meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "a", 0);
  EXPECT_EQ(Options(kXMP_NS_DC, "creator"), kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
  meta.AppendArrayItem(kXMP_NS_DC, "creator", 0, "b", 0);
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "creator"), 2);

  XMP_StringPtr v = nullptr;
  XMP_StringLen len = 0;
  // kXMP_ArrayLastItem stands in for an index and picks the last item, whatever the count.
  ASSERT_TRUE(meta.GetArrayItem(kXMP_NS_DC, "creator", kXMP_ArrayLastItem, &v, &len, nullptr));
  EXPECT_EQ(std::string(v, len), "b");
  // Indices start at 1. Zero is an error, whereas an index past the end, such as 5 of 2 items,
  // just returns false.
  EXPECT_TRUE(RaisesXMPError([&] { meta.GetArrayItem(kXMP_NS_DC, "creator", 0, &v, &len, nullptr); }, kXMPErr_BadXPath,
                             "Array index must be larger than zero"));
  EXPECT_FALSE(meta.GetArrayItem(kXMP_NS_DC, "creator", 5, &v, &len, nullptr));

  meta.SetProperty(kXMP_NS_DC, "format", "f", 0);
  EXPECT_TRUE(RaisesXMPError([&] { meta.CountArrayItems(kXMP_NS_DC, "format"); }, kXMPErr_BadXPath,
                             "The named property is not an array"));
  EXPECT_TRUE(RaisesXMPError([&] { meta.AppendArrayItem(kXMP_NS_DC, "format", 0, "x", 0); }, kXMPErr_BadXPath,
                             "The named property is not an array"));

  // The same path twice removes both items: once "a" is gone, "b" moves up to index 1.
  meta.DeleteProperty(kXMP_NS_DC, "creator[1]");
  meta.DeleteProperty(kXMP_NS_DC, "creator[1]");
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "creator"));  // an emptied array stays
  meta.DeleteProperty(kXMP_NS_DC, "creator");
  // Deleting a property that doesn't exist does nothing and doesn't throw.
  meta.DeleteProperty(kXMP_NS_DC, "nothing");
  meta.SetProperty(kXMP_NS_DC, "format/?xml:lang", "en", 0);
  // A language qualifier sets two flags on its owner, the general one and the one for xml:lang.
  // Deleting the qualifier must clear both.
  EXPECT_EQ(Options(kXMP_NS_DC, "format"), kXMP_PropHasQualifiers | kXMP_PropHasLang);
  meta.DeleteProperty(kXMP_NS_DC, "format/?xml:lang");
  EXPECT_EQ(Options(kXMP_NS_DC, "format"), 0u);
  meta.DeleteProperty(kXMP_NS_DC, "format");
  EXPECT_TRUE(meta.tree.children.empty());  // the emptied schema goes
}

TEST_F(PropertyAccessTest, StructFields) {
  // The struct doesn't exist yet: setting a field creates it, with the struct flag as its only
  // option.
  meta.SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", "True", 0);
  EXPECT_EQ(Options(kXMP_NS_EXIF, "Flash"), kXMP_PropValueIsStruct);
  XMP_StringPtr v = nullptr;
  XMP_StringLen len = 0;
  ASSERT_TRUE(meta.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", &v, &len, nullptr));
  EXPECT_EQ(std::string(v, len), "True");
  // A field missing from an existing struct returns false instead of raising an error.
  EXPECT_FALSE(meta.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", &v, &len, nullptr));
}

TEST_F(PropertyAccessTest, LocalizedText) {
  const char* kAlt = "title";
  meta.SetLocalizedText(kXMP_NS_DC, kAlt, "x-default", "a");
  // The new array has every array form bit set, not just the one for alternative text.
  EXPECT_EQ(Options(kXMP_NS_DC, kAlt), kXMP_PropArrayFormMask);
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, kAlt), 1);

  // x-default a, en a, de b; setting c for x-default updates the mirrors.
  XMPMeta other;
  // Built item by item, so that the order, the texts and the languages are exactly those listed
  // above.
  other.AppendArrayItem(kXMP_NS_DC, kAlt, kXMP_PropArrayIsAltText, "a", 0);
  other.SetProperty(kXMP_NS_DC, "title[1]/?xml:lang", "x-default", 0);
  other.AppendArrayItem(kXMP_NS_DC, kAlt, 0, "a", 0);
  other.SetProperty(kXMP_NS_DC, "title[2]/?xml:lang", "en", 0);
  other.AppendArrayItem(kXMP_NS_DC, kAlt, 0, "b", 0);
  other.SetProperty(kXMP_NS_DC, "title[3]/?xml:lang", "de", 0);
  // A mirror is an item with the same text as the old x-default. The en item held "a" too and
  // becomes "c"; the de item held "b" and keeps it.
  other.SetLocalizedText(kXMP_NS_DC, kAlt, "x-default", "c");
  XMP_StringPtr v = nullptr;
  XMP_StringLen len = 0;
  const char* expected[] = {"c", "c", "b"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(other.GetArrayItem(kXMP_NS_DC, kAlt, i + 1, &v, &len, nullptr));
    EXPECT_EQ(std::string(v, len), expected[i]);
  }

  // A lone fr item is updated and mirrored into a new x-default item first.
  XMPMeta fr;
  fr.AppendArrayItem(kXMP_NS_DC, kAlt, kXMP_PropArrayIsAltText, "old", 0);
  fr.SetProperty(kXMP_NS_DC, "title[1]/?xml:lang", "fr", 0);
  // The count goes from 1 to 2 because an x-default item with the new text is added.
  fr.SetLocalizedText(kXMP_NS_DC, kAlt, "fr", "new");
  ASSERT_EQ(fr.CountArrayItems(kXMP_NS_DC, kAlt), 2);
  XMP_StringPtr lang = nullptr;
  XMP_StringLen langLen = 0;
  // The empty generic language finds x-default here, which shows that the mirror carries the new
  // text and not "old".
  ASSERT_TRUE(fr.GetLocalizedText(kXMP_NS_DC, kAlt, "", &lang, &langLen, &v, &len, nullptr));
  EXPECT_EQ(std::string(lang, langLen), "x-default");
  EXPECT_EQ(std::string(v, len), "new");

  // Without x-default an empty generic language picks the first item.
  XMPMeta deFr;
  deFr.AppendArrayItem(kXMP_NS_DC, kAlt, kXMP_PropArrayIsAltText, "D", 0);
  deFr.SetProperty(kXMP_NS_DC, "title[1]/?xml:lang", "de", 0);
  deFr.AppendArrayItem(kXMP_NS_DC, kAlt, 0, "F", 0);
  deFr.SetProperty(kXMP_NS_DC, "title[2]/?xml:lang", "fr", 0);
  ASSERT_TRUE(deFr.GetLocalizedText(kXMP_NS_DC, kAlt, "", &lang, &langLen, &v, &len, nullptr));
  EXPECT_EQ(std::string(lang, langLen), "de");
  // A missing array gives false, but writing localized text to the simple property below throws.
  EXPECT_FALSE(meta.GetLocalizedText(kXMP_NS_DC, "missing", "", &lang, &langLen, &v, &len, nullptr));

  meta.SetProperty(kXMP_NS_DC, "format", "f", 0);
  EXPECT_THROW(meta.SetLocalizedText(kXMP_NS_DC, "format", "", "x"), XMP_Error);
}

TEST_F(PropertyAccessTest, TypedValues) {
  meta.SetProperty_Bool(kXMP_NS_XMP, "B", true, 0);
  meta.SetProperty_Int(kXMP_NS_XMP, "I", -17, 0);
  // Floats are written with six decimals. 4000 has an exact binary form, so the value read back
  // can be compared with == below.
  meta.SetProperty_Float(kXMP_NS_XMP, "F", 4000.0, 0);
  XMP_DateTime date;
  date.year = 2009;
  date.month = 3;
  date.day = 4;
  // Only the date part is flagged as present, so the text is 2009-03-04 with no time after it.
  date.hasDate = 1;
  meta.SetProperty_Date(kXMP_NS_XMP, "D", date, 0);
  EXPECT_EQ(Value(kXMP_NS_XMP, "B"), "True");
  EXPECT_EQ(Value(kXMP_NS_XMP, "I"), "-17");
  EXPECT_EQ(Value(kXMP_NS_XMP, "F"), "4000.000000");
  EXPECT_EQ(Value(kXMP_NS_XMP, "D"), "2009-03-04");

  // The starting values differ from the expected ones, so a getter that returns true without
  // writing its output fails the checks.
  bool b = false;
  XMP_Int32 i = 0;
  double f = 0;
  XMP_DateTime d;
  EXPECT_TRUE(meta.GetProperty_Bool(kXMP_NS_XMP, "B", &b, nullptr));
  EXPECT_TRUE(meta.GetProperty_Int(kXMP_NS_XMP, "I", &i, nullptr));
  EXPECT_TRUE(meta.GetProperty_Float(kXMP_NS_XMP, "F", &f, nullptr));
  EXPECT_TRUE(meta.GetProperty_Date(kXMP_NS_XMP, "D", &d, nullptr));
  EXPECT_TRUE(b);
  EXPECT_EQ(i, -17);
  EXPECT_EQ(f, 4000.0);
  EXPECT_EQ(d.day, 4);
  EXPECT_FALSE(meta.GetProperty_Int(kXMP_NS_XMP, "Missing", &i, nullptr));

  // Typed getters tell three cases apart: a missing property returns false, a composite raises an
  // error, and so does text that doesn't convert, such as "True" read as an integer.
  meta.SetProperty(kXMP_NS_XMP, "S", nullptr, kXMP_PropValueIsStruct);
  EXPECT_TRUE(RaisesXMPError([&] { meta.GetProperty_Int(kXMP_NS_XMP, "S", &i, nullptr); }, kXMPErr_BadXPath,
                             "Property must be simple"));
  EXPECT_THROW(meta.GetProperty_Int(kXMP_NS_XMP, "B", &i, nullptr), XMP_Error);
}

}  // namespace
