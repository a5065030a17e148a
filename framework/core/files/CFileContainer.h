// A container over a file port.
#pragma once

#include <cstdint>

#include "framework/core/data/CContainer.h"

namespace Tarvo {

class CFile;
class CFilePort;

class CFileContainer : public CContainer {
 public:
  // Over an open port it does not own.
  explicit CFileContainer(CFilePort* port);
  // Opens its own port (see CFilePort) and owns it.
  CFileContainer(const CFile& file, std::int32_t mode, std::int32_t unused = 0, std::uint32_t options = 0);
  CFileContainer(const CFileContainer&) = delete;
  CFileContainer& operator=(const CFileContainer&) = delete;
  ~CFileContainer() override;

  void Flush() override;
  CFilePort& GetPort() { return *fPort; }

 protected:
  void DoSetSize(std::uint64_t size) override;
  void DoSetPosition(std::uint64_t position) override;
  void DoRead(void* buffer, std::uint32_t count) override;
  void DoWrite(const void* buffer, std::uint32_t count) override;

 private:
  void Start();

  CFilePort* fPort;
  bool fOwnsPort;
};

}  // namespace Tarvo
