#include "framework/core/text/CStringTable.h"

#include <cstring>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/CContainer.h"
#include "framework/core/text/CModuleResources.h"
#include "platform/WinKernel.h"

namespace Tarvo {

CStringTable::CStringTable() : CStringTable(kBucketCount, true) { LoadModule(GetModuleHandleW(nullptr)); }

CStringTable::CStringTable(HMODULE module) : CStringTable(kBucketCount, true) { LoadModule(module); }

CStringTable::CStringTable(std::int32_t bucketCount, bool) : fTable(bucketCount) {}

CStringTable::CStringTable(const CStringTable& other) : fTable(1) {
  std::lock_guard<std::mutex> lock(other.fMutex);
  fTable = other.fTable;
}

CStringTable& CStringTable::operator=(const CStringTable& other) {
  if (this == &other) return *this;
  std::scoped_lock lock(fMutex, other.fMutex);
  fTable = other.fTable;
  return *this;
}

bool CStringTable::Lookup(const char* key, CString& out) const {
  return Lookup(key, key ? static_cast<std::uint32_t>(std::strlen(key)) : 0, out);
}

bool CStringTable::Lookup(const char* key, std::uint32_t length, CString& out) const {
  std::lock_guard<std::mutex> lock(fMutex);
  const auto* entry = fTable.Find(key, length);
  if (!entry) return false;
  out = entry->value;
  return true;
}

bool CStringTable::Store(const char* key, const CString& value, bool replace) {
  return Store(key, key ? static_cast<std::uint32_t>(std::strlen(key)) : 0, value, replace);
}

bool CStringTable::Store(const char* key, std::uint32_t keyLength, const CString& value, bool replace) {
  std::lock_guard<std::mutex> lock(fMutex);
  return fTable.Insert(key, keyLength, value, replace);
}

void CStringTable::LoadModule(HMODULE module) {
  CModuleResources resources(module, false);
  const std::uint32_t count = resources.CountNames("ZStr");
  for (std::uint32_t i = 0; i < count; ++i) {
    CMemoryBlock block;
    if (resources.LoadByIndex(block, "ZStr", i, true)) LoadStrings(block, true);
  }
}

void CStringTable::LoadStrings(const CBlock& source, bool replace) {
  const std::uint32_t size = source.GetLength();
  if (size < 4) return;
  std::uint32_t units = size / 2;
  // The container reads a copy, so a block shared with the caller stays put.
  CMemoryBlock copy(source);
  CBlockContainer container(&copy);
  std::uint8_t b0 = 0;
  std::uint8_t b1 = 0;
  container.Read(b0).Read(b1);
  if (b0 == 0xFE && b1 == 0xFF) {
    container.SetSwap(true);
    --units;
  } else if (b0 == 0xFF && b1 == 0xFE) {
    container.SetSwap(false);
    --units;
  } else {
    container.SetSwap(true);
    container.SetReadPosition(0);
  }
  if (units == 0) return;

  CMemoryBlock key;
  CTypedBlock<char16_t> value;
  bool keyBegun = false;
  bool afterSeparator = false;
  bool escapePending = false;

  auto finishLine = [&] {
    std::uint32_t n = value.GetCount();
    if (n && value[n - 1] == u'"') --n;
    if (key.GetLength()) {
      CString text(value.Elements(), 0, n);
      text.ExpandEscapes();
      Store(reinterpret_cast<const char*>(key.GetData()), key.GetLength(), text, replace);
    }
    key.Clear();
    value.Clear();
    keyBegun = afterSeparator = escapePending = false;
  };

  for (std::uint32_t i = 0; i < units; ++i) {
    char16_t unit = 0;
    container.Read(unit);
    if (unit == u'\r' || unit == u'\n') {
      finishLine();
    } else if (unit == u'=' && !afterSeparator) {
      keyBegun = afterSeparator = true;
    } else if (afterSeparator) {
      if (unit == u'\\' && !escapePending) {
        escapePending = true;
      } else {
        value.Append(unit);
        escapePending = false;
      }
    } else if (keyBegun || (unit != u'"' && unit != u'$')) {
      const std::uint8_t low = static_cast<std::uint8_t>(unit & 0xFF);
      key.Insert(key.GetLength(), &low, 0, 1);
      keyBegun = true;
    }
  }
  finishLine();
}

namespace {

class CStringTableService : public CServiceT<CStringTable> {};

}  // namespace

CServiceT<CStringTable>& GetStringTableService() {
  static CStringTableService* service = new CStringTableService;  // outlives strings localised at exit
  return *service;
}

CStringTable* GetStringTable(bool create) { return GetStringTableService().Get(create); }

}  // namespace Tarvo
