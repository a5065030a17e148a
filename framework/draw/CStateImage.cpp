#include "framework/draw/CStateImage.h"

#include <memory>

namespace Tarvo {

namespace {

constexpr double kFade = 0.4;

}  // namespace

void CStateImage::Release(CStateImageRecord* record) {
  if (!record) return;
  if (record->references <= 1) {
    // Pictures go in the order x, d, i, r, p, n.
    record->x.Reset();
    record->d.Reset();
    record->i.Reset();
    record->r.Reset();
    record->p.Reset();
    record->n.Reset();
    delete record;
  } else {
    --record->references;
  }
}

CStateImage::CStateImage() : fRecord(new CStateImageRecord) {}

CStateImage::CStateImage(std::uint16_t id) : fRecord(new CStateImageRecord) {
  try {
    Load(id);
  } catch (...) {
    Release(fRecord);
    throw;
  }
}

CStateImage::CStateImage(const char* name) : fRecord(new CStateImageRecord) {
  try {
    Load(name);
  } catch (...) {
    Release(fRecord);
    throw;
  }
}

CStateImage::CStateImage(const CFile& file) : fRecord(new CStateImageRecord) {
  try {
    LoadFile(file);
  } catch (...) {
    Release(fRecord);
    throw;
  }
}

CStateImage::CStateImage(const CString& path) : fRecord(new CStateImageRecord) {
  try {
    LoadFile(path);
  } catch (...) {
    Release(fRecord);
    throw;
  }
}

CStateImage::CStateImage(const CStateImage& other) : fRecord(other.fRecord) { ++fRecord->references; }

CStateImage& CStateImage::operator=(const CStateImage& other) {
  if (fRecord != other.fRecord) {
    ++other.fRecord->references;
    CStateImageRecord* old = fRecord;
    fRecord = other.fRecord;
    Release(old);
  }
  return *this;
}

CStateImage::~CStateImage() {
  CStateImageRecord* old = fRecord;
  fRecord = nullptr;
  Release(old);
}

void CStateImage::Empty() {
  if (fRecord->references > 1) {
    auto fresh = std::make_unique<CStateImageRecord>();
    --fRecord->references;
    fRecord = fresh.release();
    return;
  }
  fRecord->n.Reset();
  fRecord->p.Reset();
  fRecord->r.Reset();
  fRecord->i.Reset();
  fRecord->d.Reset();
  fRecord->x.Reset();
}

template <class Key>
void CStateImage::LoadResources(Key key) {
  Empty();
  CStateImageRecord& s = *fRecord;
  s.n.Load("PICn", key);
  const bool p = s.p.Load("PICp", key);
  const bool r = s.r.Load("PICr", key);
  const bool i = s.i.Load("PICi", key);
  const bool d = s.d.Load("PICd", key);
  const bool x = s.x.Load("PICx", key);
  Derive(p, r, i, d, x);
}

void CStateImage::Derive(bool pressed, bool rollover, bool inactive, bool disabled, bool disabledInactive) {
  CStateImageRecord& s = *fRecord;
  if (!pressed) s.p = s.n;
  if (!rollover) s.r = s.n;
  if (!inactive) {
    s.i = s.n;
    s.i.MultiplyAlpha(kFade);  // gives the inactive picture its own record
  }
  if (!disabled) s.d = s.i;
  if (!disabledInactive) s.x = s.d;
}

void CStateImage::Load(std::uint16_t id) { LoadResources(id); }

void CStateImage::Load(const char* name) { LoadResources(name); }

void CStateImage::LoadFile(const CFile& file) {
  Empty();
  fRecord->n.LoadFile(file);
  Derive(false, false, false, false, false);
}

void CStateImage::LoadFile(const CString& path) {
  Empty();
  fRecord->n.LoadFile(path);
  Derive(false, false, false, false, false);
}

CPicture CStateImage::GetImage(bool enabled, bool active, bool pressed, bool hot) const {
  if (!enabled) return active ? fRecord->d : fRecord->x;
  if (!active) return fRecord->i;
  if (pressed) return fRecord->p;
  return hot ? fRecord->r : fRecord->n;
}

CPicture CStateImage::GetStateImage(std::int32_t state) const {
  switch (state) {
    case kPressed: return fRecord->p;
    case kRollover: return fRecord->r;
    case kInactive: return fRecord->i;
    case kDisabled: return fRecord->d;
    case kDisabledInactive: return fRecord->x;
    default: return fRecord->n;
  }
}

}  // namespace Tarvo
