#include "framework/core/files/CFileContainer.h"

#include <memory>

#include "framework/core/files/CFilePort.h"

namespace Tarvo {

CFileContainer::CFileContainer(CFilePort* port) : fPort(port), fOwnsPort(false) { Start(); }

CFileContainer::CFileContainer(const CFile& file, std::int32_t mode, std::int32_t unused, std::uint32_t options)
    : fPort(nullptr), fOwnsPort(true) {
  auto port = std::make_unique<CFilePort>(file, mode, unused, options);
  fPort = port.get();
  Start();
  port.release();
}

CFileContainer::~CFileContainer() {
  if (fOwnsPort) delete fPort;
}

void CFileContainer::Start() {
  fSize = fPort->GetSize();
  fPosition = 0;
  fPort->SetReadPosition(0);
}

void CFileContainer::Flush() { fPort->Flush(); }
void CFileContainer::DoSetSize(std::uint64_t size) { fPort->SetSize(size); }
void CFileContainer::DoSetPosition(std::uint64_t position) { fPort->SetReadPosition(position); }
void CFileContainer::DoRead(void* buffer, std::uint32_t count) { fPort->ReadAt(buffer, count, fPosition); }
void CFileContainer::DoWrite(const void* buffer, std::uint32_t count) { fPort->WriteAt(buffer, count, fPosition); }

}  // namespace Tarvo
