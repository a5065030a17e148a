#include "app/shell/Archive.h"

// The library's text-archive machinery, instantiated for the bounded reader
// (as the library does for its own archives).
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost::archive {
template class detail::archive_serializer_map<kst::BoundedTextIArchive>;
template class basic_text_iarchive<kst::BoundedTextIArchive>;
template class text_iarchive_impl<kst::BoundedTextIArchive>;
}  // namespace boost::archive

#include <algorithm>
#include <fstream>

#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/serialization/extended_type_info.hpp>

namespace kst {

void RefuseNewerClassVersion(unsigned version, unsigned known) {
  if (version > known)
    throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
}

bool ReadArchiveFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.clear();
  char block[1 << 16];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    bytes.append(block, static_cast<size_t>(file.gcount()));
    if (bytes.size() > kMaxArchiveBytes) return false;
  }
  return !file.bad();
}

BoundedTextIArchive::BoundedTextIArchive(std::istream& stream, std::uint64_t size)
    : text_iarchive_impl(stream, boost::archive::no_header), fStream(stream) {
  const std::streampos start = stream.tellg();
  fEnd = start < 0 ? 0 : static_cast<std::uint64_t>(start) + size;
  // Only now, with the bound known: the header is read through load().
  init();
}

std::uint64_t BoundedTextIArchive::Left() {
  const std::streampos at = fStream.tellg();
  if (at < 0) return 0;
  const auto position = static_cast<std::uint64_t>(at);
  return position < fEnd ? fEnd - position : 0;
}

void BoundedTextIArchive::load(std::string& text) {
  // A new class's exported name stands between its number and its flag.
  const bool afterClassId = fAfterClassId;
  std::size_t size = 0;
  text_iarchive_impl::load(size);
  if (!fStream || size > Left())
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  fStream.get();  // the separating space
  text.resize(size);
  if (size > 0) fStream.read(text.data(), static_cast<std::streamsize>(size));
  if (!fStream) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  fAfterClassId = afterClassId;
  if (!afterClassId || !fNewClassNamed) return;
  // The new class the name gives must be one the library would number
  // next; a class it has already keeps its own number, and the library
  // would index past its table with the file's.
  fNewClassNamed = false;
  const boost::serialization::extended_type_info* type =
      text.empty() ? nullptr : boost::serialization::extended_type_info::find(text.c_str());
  if (!type) return;  // the library refuses the name itself
  const auto* serializer = fPointerReads.empty() ? nullptr : fPointerReads.back().finder(*type);
  if (!serializer ||
      std::find(fClasses.begin(), fClasses.end(), &serializer->get_basic_serializer().get_eti()) != fClasses.end())
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
  Register(serializer->get_basic_serializer());
}

void BoundedTextIArchive::Register(const boost::archive::detail::basic_iserializer& serializer) {
  const boost::serialization::extended_type_info* type = &serializer.get_eti();
  if (std::find(fClasses.begin(), fClasses.end(), type) == fClasses.end()) fClasses.push_back(type);
}

void BoundedTextIArchive::register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer) {
  Register(serializer);
  text_iarchive_impl::register_basic_serializer(serializer);
}

void BoundedTextIArchive::load_object(void* object, const boost::archive::detail::basic_iserializer& serializer) {
  Register(serializer);
  text_iarchive_impl::load_object(object, serializer);
}

const boost::archive::detail::basic_pointer_iserializer* BoundedTextIArchive::load_pointer(
    void*& object, const boost::archive::detail::basic_pointer_iserializer* serializer,
    const boost::archive::detail::basic_pointer_iserializer* (*finder)(
        const boost::serialization::extended_type_info&)) {
  fPointerReads.push_back({serializer, finder});
  struct Pop {
    std::vector<PointerRead>& reads;
    ~Pop() { reads.pop_back(); }
  } pop{fPointerReads};
  return text_iarchive_impl::load_pointer(object, serializer, finder);
}

void BoundedTextIArchive::load(boost::serialization::collection_size_type& count) {
  RefuseUnknownPointerClass();
  fAfterClassId = false;
  std::size_t value = 0;
  text_iarchive_impl::load(value);
  // Every element takes at least one byte of text.
  if (value > Left()) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  count = boost::serialization::collection_size_type(value);
}

int BoundedTextIArchive::LoadClassId() {
  // More classes than any file of ours stores.
  constexpr int kMaxClassId = 255;
  int value = 0;
  text_iarchive_impl::load(value);
  if (value < -1 || value > kMaxClassId)
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
  return value;
}

void BoundedTextIArchive::load(boost::archive::class_id_type& id) {
  // A pointer before it ends without an object number: its class is
  // untracked, which only a class read by value can be.
  RefuseUnknownPointerClass();
  if (fPendingPointer != -1)
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  const int value = LoadClassId();
  id = boost::archive::class_id_type(value);
  fAfterClassId = value != -1;
  fNewClassNamed = false;
  if (!fAfterClassId) return;
  fPendingPointer = value;
  if (fPointerReads.empty() || size_t(value) > fClasses.size())
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
  if (size_t(value) < fClasses.size()) return;
  // A new class: the library takes the declared class for a pointer of a
  // class without virtual functions, which it has numbered already, and
  // reads the name of the class held for the others.
  const auto* declared = fPointerReads.back().serializer;
  if (declared && !declared->get_basic_serializer().is_polymorphic())
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
  fNewClassNamed = true;
}

void BoundedTextIArchive::load(boost::archive::tracking_type& tracking) {
  const bool pointer = fAfterClassId;
  fAfterClassId = false;
  bool value = false;
  text_iarchive_impl::load(value);
  if (pointer && !value) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  if (pointer && fPendingPointer >= 0) {
    if (fPointerClasses.size() <= size_t(fPendingPointer)) fPointerClasses.resize(size_t(fPendingPointer) + 1);
    fPointerClasses[size_t(fPendingPointer)] = true;
  }
  tracking = boost::archive::tracking_type(value);
}

void BoundedTextIArchive::RefuseUnknownPointerClass() {
  if (fPendingPointer == -1) return;
  if (size_t(fPendingPointer) >= fPointerClasses.size() || !fPointerClasses[size_t(fPendingPointer)])
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
}

void BoundedTextIArchive::load(boost::archive::object_id_type& id) {
  RefuseUnknownPointerClass();
  const int pointer = fPendingPointer;
  fPendingPointer = -1;
  fAfterClassId = false;
  unsigned value = 0;
  text_iarchive_impl::load(value);
  id = boost::archive::object_id_type(value);
  if (value >= fObjects.size()) {
    // A new object: the library numbers it next, whatever the file says.
    fObjects.push_back(pointer);
    return;
  }
  // Read by value, a known number only leaves the object unread.
  if (pointer != -1 && fObjects[value] != pointer)
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

void BoundedTextIArchive::load(boost::archive::class_id_optional_type& id) {
  id = boost::archive::class_id_optional_type(boost::archive::class_id_type(LoadClassId()));
}

void BoundedTextIArchive::load(boost::archive::class_id_reference_type& id) {
  id = boost::archive::class_id_reference_type(boost::archive::class_id_type(LoadClassId()));
}

}  // namespace kst
