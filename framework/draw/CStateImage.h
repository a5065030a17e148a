// The six pictures of a control in its states: normal, pressed, rollover,
// inactive, disabled, and disabled in an inactive window. States missing
// from the resources borrow the normal picture; the inactive one is faded.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/draw/CPicture.h"

namespace Tarvo {

class CFile;
class CString;

struct CStateImageRecord {
  std::uint32_t references = 1;
  CPicture n, p, r, i, d, x;
};

class CStateImage {
 public:
  enum State : std::int32_t {
    kNormal = 0,
    kPressed = 1,
    kRollover = 2,
    kInactive = 3,
    kDisabled = 4,
    kDisabledInactive = 5
  };

  CStateImage();
  // "PICn" ... "PICx" resources of the program module.
  explicit CStateImage(std::uint16_t id);
  explicit CStateImage(const char* name);
  // The normal picture from a file; the other states derived from it.
  explicit CStateImage(const CFile& file);
  explicit CStateImage(const CString& path);
  CStateImage(const CStateImage& other);
  CStateImage& operator=(const CStateImage& other);
  ~CStateImage();

  void Load(std::uint16_t id);
  void Load(const char* name);
  void LoadFile(const CFile& file);
  void LoadFile(const CString& path);

  // Enabled is the control's own state, active its window's.
  CPicture GetImage(bool enabled, bool active, bool pressed, bool hot) const;
  // 1 pressed, 2 rollover, 3 inactive, 4 disabled, 5 disabled-inactive,
  // anything else normal.
  CPicture GetStateImage(std::int32_t state) const;
  CPicture GetFirstImage() const { return fRecord->n; }
  CPicture GetPressedImage() const { return fRecord->p; }
  CPicture GetRolloverImage() const { return fRecord->r; }
  CPicture GetInactiveImage() const { return fRecord->i; }
  CPicture GetDisabledImage() const { return fRecord->d; }
  CPicture GetDisabledInactiveImage() const { return fRecord->x; }

  std::int32_t GetWidth() const { return fRecord->n.GetWidth(); }
  std::int32_t GetHeight() const { return fRecord->n.GetHeight(); }
  void GetSize(CPointL& size) const { fRecord->n.GetSize(size); }
  void GetBounds(CRectL& bounds) const { fRecord->n.GetBounds(bounds); }
  std::uint32_t GetShareCount() const { return fRecord->references; }

 private:
  // A record no other handle shares, with six empty pictures.
  void Empty();
  template <class Key>
  void LoadResources(Key key);
  // Fills in the states the resources lacked.
  void Derive(bool pressed, bool rollover, bool inactive, bool disabled, bool disabledInactive);
  static void Release(CStateImageRecord* record);

  CStateImageRecord* fRecord;
};

}  // namespace Tarvo
