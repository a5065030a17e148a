// The text archives the application keeps its preferences and projects in,
// and the serialisation of the framework types they hold: strings as UTF-8,
// points as x then y.
//
// Archives are outside input. BoundedTextIArchive reads the library's text
// format but refuses any string length or element count larger than the
// bytes left in the stream, so a damaged file ends in an exception instead of
// a huge allocation.
#pragma once

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "framework/core/messaging/CPointL.h"
#include "framework/core/text/CString.h"

namespace kst {

class BoundedTextIArchive : public boost::archive::text_iarchive_impl<BoundedTextIArchive> {
 public:
  // `size` is the number of bytes the stream holds from its current position.
  BoundedTextIArchive(std::istream& stream, std::uint64_t size);

  // Reached through the base's primitive loading; the others pass on.
  template <class T>
  void load(T& value) {
    RefuseUnknownPointerClass();
    fAfterClassId = false;
    text_iarchive_impl::load(value);
  }
  void load(std::string& text);
  void load(boost::serialization::collection_size_type& count);
  // The library indexes its class table with these unchecked: anything but
  // the null-pointer tag (-1), a class it has and the one it would number
  // next for a new class is refused.
  void load(boost::archive::class_id_type& id);
  void load(boost::archive::class_id_optional_type& id);
  void load(boost::archive::class_id_reference_type& id);
  // The library takes a class's tracking flag from the file. A class read
  // through a pointer (its number, a new class's exported name, then the
  // flag) is always tracked by our writer: untracked, the object numbers that
  // follow name other objects, and the library then follows a null
  // serializer.
  void load(boost::archive::tracking_type& tracking);
  // The library takes an object number below the count of objects it has
  // made as a reference to that object, and hands its address to the
  // pointer being read whatever class the object has. A reference must name
  // an object made through a pointer of the pointer's own class.
  void load(boost::archive::object_id_type& id);

  // The library's own calls on this archive type reach these before the
  // base's: they keep a copy of its class table, numbered as it numbers
  // classes, so that a class number from the file is checked against it.
  void register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer);
  void load_object(void* object, const boost::archive::detail::basic_iserializer& serializer);
  const boost::archive::detail::basic_pointer_iserializer* load_pointer(
      void*& object, const boost::archive::detail::basic_pointer_iserializer* serializer,
      const boost::archive::detail::basic_pointer_iserializer* (*finder)(
          const boost::serialization::extended_type_info&));

 private:
  friend class boost::archive::detail::interface_iarchive<BoundedTextIArchive>;
  friend class boost::archive::load_access;

  // Bytes not yet consumed; a count can never exceed it.
  std::uint64_t Left();
  int LoadClassId();

  std::istream& fStream;
  std::uint64_t fEnd;
  // The last thing read was a pointer's class number (and perhaps the name
  // of its class).
  bool fAfterClassId = false;
  // The library's class table: the type of each class, in its numbering.
  std::vector<const boost::serialization::extended_type_info*> fClasses;
  void Register(const boost::archive::detail::basic_iserializer& serializer);
  // The pointers being read, innermost last: their declared class's
  // serializer (null for an abstract class) and the library's finder.
  struct PointerRead {
    const boost::archive::detail::basic_pointer_iserializer* serializer;
    const boost::archive::detail::basic_pointer_iserializer* (*finder)(const boost::serialization::extended_type_info&);
  };
  std::vector<PointerRead> fPointerReads;
  // A pointer's class number was the next new one: its exported name
  // follows.
  bool fNewClassNamed = false;
  // The library's object table as the read has made it so far: for each
  // object, the class number of the pointer that made it, or -1 for an
  // object read by value.
  std::vector<int> fObjects;
  // Classes that came in behind a pointer (with a tracked flag); only these
  // may stand behind a pointer whose class is not new.
  std::vector<bool> fPointerClasses;
  // The class number of the pointer being read, until its object number.
  int fPendingPointer = -1;
  void RefuseUnknownPointerClass();
};

// Largest preferences or project archive read (bytes).
constexpr std::uint64_t kMaxArchiveBytes = 64u << 20;

// A class stored by a newer program: its meaning is unknown, so the read
// fails rather than guess.
void RefuseNewerClassVersion(unsigned version, unsigned known);

// The whole file, when it can be read and holds at most kMaxArchiveBytes.
bool ReadArchiveFile(const std::string& path, std::string& bytes);

}  // namespace kst

BOOST_SERIALIZATION_REGISTER_ARCHIVE(kst::BoundedTextIArchive)

namespace boost::serialization {

template <class Archive>
void save(Archive& archive, const Tarvo::CString& text, unsigned) {
  const std::string utf8 = text.ToUTF8String();
  archive << utf8;
}

template <class Archive>
void load(Archive& archive, Tarvo::CString& text, unsigned) {
  std::string utf8;
  archive >> utf8;
  text = Tarvo::CString::FromUTF8(utf8);
}

template <class Archive>
void serialize(Archive& archive, Tarvo::CString& text, unsigned version) {
  split_free(archive, text, version);
}

template <class Archive>
void serialize(Archive& archive, Tarvo::CPointL& point, unsigned) {
  archive& point.x;
  archive& point.y;
}

}  // namespace boost::serialization

BOOST_CLASS_IMPLEMENTATION(Tarvo::CString, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(Tarvo::CString, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(Tarvo::CPointL, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(Tarvo::CPointL, boost::serialization::track_never)
