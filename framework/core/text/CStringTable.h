// The process-wide table of localised texts, built from the module's
// "ZStr" resources and extended with every default resolved at run time.
#pragma once

#include <cstdint>
#include <mutex>

#include "framework/core/data/CNameTable.h"
#include "framework/core/messaging/CService.h"
#include "framework/core/text/CString.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CBlock;

class CStringTable {
 public:
  static constexpr std::int32_t kBucketCount = 1021;

  // Built from every "ZStr" resource of the program module.
  CStringTable();
  // Built from the "ZStr" resources of the given module.
  explicit CStringTable(HMODULE module);
  // An empty table of the given bucket count.
  CStringTable(std::int32_t bucketCount, bool);
  CStringTable(const CStringTable& other);
  CStringTable& operator=(const CStringTable& other);

  bool Lookup(const char* key, CString& out) const;
  bool Lookup(const char* key, std::uint32_t keyLength, CString& out) const;
  bool Store(const char* key, const CString& value, bool replace);
  bool Store(const char* key, std::uint32_t keyLength, const CString& value, bool replace);
  // Parses one "ZStr" text and stores every entry with the replace flag.
  void LoadStrings(const CBlock& block, bool replace);
  void LoadModule(HMODULE module);

 private:
  // The table is used from worker threads too; this keeps it whole.
  mutable std::mutex fMutex;
  CNameTableT<CString> fTable;
};

// The string-table service: Dispose, Create and Reset (the rebuild that drops
// every cached default).
CServiceT<CStringTable>& GetStringTableService();
CStringTable* GetStringTable(bool create);

}  // namespace Tarvo
