// The settings' XMP form of the structured records: the record lives in one
// property of the settings namespace, structures and ordered arrays of
// structures nested under it by composed XMP paths.
#pragma once

#include <string>
#include <vector>

#include "dng/files/dng_xmp.h"
#include "raw/local/wz_structured_reader.h"

// The current XMP path of a reader or writer, one entry per level.
class wz_xmp_path_stack {
 public:
  wz_xmp_path_stack(const char* ns, const char* property) : fNS(ns), fPaths{property} {}

  const char* NS() const { return fNS; }
  const char* Current() const { return fPaths.back().c_str(); }
  // The path of field `name` of the current structure.
  std::string Field(const char* name) const;
  // The path of item `index` (1-based) of the current array.
  std::string Item(uint32 index) const;
  void Push(std::string path) { fPaths.push_back(std::move(path)); }
  void Pop() {
    if (fPaths.size() > 1) fPaths.pop_back();
  }

 private:
  const char* fNS;
  std::vector<std::string> fPaths;
};

// Leaves one level of a path stack.
class wz_xmp_path_stack_pop : public wz_structured_pop {
 public:
  explicit wz_xmp_path_stack_pop(wz_xmp_path_stack& stack) : fStack(stack) {}
  ~wz_xmp_path_stack_pop() override { fStack.Pop(); }
  wz_xmp_path_stack_pop(const wz_xmp_path_stack_pop&) = delete;
  wz_xmp_path_stack_pop& operator=(const wz_xmp_path_stack_pop&) = delete;

 private:
  wz_xmp_path_stack& fStack;
};

class wz_xmp_structured_writer : public wz_structured_writer {
 public:
  // Writes into `property` of namespace `ns` of the packet (not owned).
  wz_xmp_structured_writer(dng_xmp& xmp, const char* ns, const char* property) : fXMP(xmp), fPath(ns, property) {}

  std::unique_ptr<wz_structured_pop> BeginArray(const char* name) override;
  std::unique_ptr<wz_structured_pop> BeginArrayItem(uint32 index) override;
  std::unique_ptr<wz_structured_pop> BeginStruct(const char* name) override;
  void SetString(const char* name, const dng_utf8_string& value) override;
  void SetStringList(const char* name, const dng_string_list& list, bool bag) override;
  void SetText(const char* name, const char* text) override;

 private:
  std::unique_ptr<wz_structured_pop> Enter(std::string path);

  dng_xmp& fXMP;
  wz_xmp_path_stack fPath;
};
