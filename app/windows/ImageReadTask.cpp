#include "app/windows/ImageReadTask.h"

#include "app/shell/PathUtilities.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_file_fingerprint.h"
#include "raw/pipe/wz_file_system.h"

namespace kst {

int32_t ReadStateOfError(int32_t errorCode) {
  if (errorCode == 0) return kReadStateDone;
  if (errorCode == dng_error_user_cancel) return kReadStateCancelled;
  return kReadStateFailed;
}

namespace {

// Passes the polls of a read to its sniffer while the read runs. Later
// work on the negative (its pyramid levels, made while a draw holds
// priority 1) polls it from the engine's workers: detached, it never waits,
// or a draw would wait for its own workers.
class ReadSniffer : public dng_abort_sniffer {
 public:
  explicit ReadSniffer(dng_abort_sniffer* sniffer) : fSniffer(sniffer) {
    if (sniffer) SetPriority(sniffer->Priority());
  }
  void Sniff() override {
    if (fSniffer) fSniffer->Sniff();
  }
  void Detach() {
    fSniffer = nullptr;
    SetPriority(kNeverWaits);
  }
  static constexpr uint32 kNeverWaits = 2;

 private:
  dng_abort_sniffer* fSniffer;
};

// The host a negative was read with, kept as long as the negative.
struct ReadHost {
  ReadHost(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer)
      : sniffer(sniffer), host(allocator, &this->sniffer) {}
  ReadSniffer sniffer;
  wz_host host;
};

std::shared_ptr<wz_negative> KeepWithHost(std::unique_ptr<wz_negative> negative, std::unique_ptr<ReadHost> read) {
  if (!negative) return nullptr;
  read->sniffer.Detach();
  std::shared_ptr<ReadHost> host(std::move(read));
  // The negative goes first, then its host.
  return std::shared_ptr<wz_negative>(negative.release(), [host](wz_negative* image) { delete image; });
}

}  // namespace

std::shared_ptr<wz_negative> ReadImageFile(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer,
                                           const std::string& path, uint32_t preferredSize, bool digest,
                                           uint32_t streamBuffer) {
  RequireRegularFile(path);
  wz_file_system* files = wz_file_system::Get();
  if (!files) dng_throw_program_error("image read without the engine's file system");
  std::unique_ptr<wz_directory> folder = files->DirectoryForPath(FolderOf(path));
  const std::string name = FileNameOf(path);
  const std::unique_ptr<wz_file> file = folder->File(name, false);

  auto read = std::make_unique<ReadHost>(allocator, sniffer);
  wz_host& host = read->host;
  host.SetForPreview(true);
  host.SetPreferredSize(preferredSize);
  host.NormalizeSizes();
  host.SetSaveLinearDNG(false);
  host.SetSourceDirectory(std::move(folder));
  host.SetSourcePath(name);
  // The preview's and the strip's reads know the file by its fingerprint.
  // The negative disk cache keys by the file itself, with a check of its
  // times and bytes (wz_host::NegativeCacheSource): a file rewritten in
  // place, its time put back or not, is never served what it held before.
  if (digest) host.SetSourceDigest(wz_file_fingerprint(*file, false));
  host.TakeNegativeCacheSource();
  std::unique_ptr<wz_negative> negative;
  {
    std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, streamBuffer);
    stream->SetSniffer(&read->sniffer);
    negative = ReadNegative(host, *stream);
  }
  return KeepWithHost(std::move(negative), std::move(read));
}

std::shared_ptr<wz_negative> ReadImageThroughImport(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer,
                                                    const std::string& path, bool full) {
  RequireRegularFile(path);
  auto read = std::make_unique<ReadHost>(allocator, sniffer);
  if (full)
    SetupFullReadHost(read->host, path);
  else
    SetupPreviewReadHost(read->host, path);
  int32_t type = CurrentProjectImageType();
  if (type == kImageTypeUndefined) type = ImageTypeOfPath(path);
  const dng_image* image = nullptr;
  std::unique_ptr<wz_negative> negative;
  if (!ReadImageForProject(path, image, read->host, negative, type) || !negative)
    dng_throw_bad_format("the image import could not read the file");
  return KeepWithHost(std::move(negative), std::move(read));
}

ImageReadTask::ImageReadTask(PreviewReadTarget* target, std::string path, dng_memory_allocator* allocator,
                             bool correctionsRemoved, bool full)
    : BackgroundTask(allocator, 0),
      fTarget(target),
      fPath(std::move(path)),
      fCorrectionsRemoved(correctionsRemoved),
      fFull(full) {}

void ImageReadTask::Work() {
  // The image import took the lens corrections out of such a file: only
  // its reader gives the image the project works with.
  std::shared_ptr<wz_negative> negative =
      fCorrectionsRemoved ? ReadImageThroughImport(Allocator(), Sniffer(), fPath, fFull)
                          : ReadImageFile(Allocator(), Sniffer(), fPath, fFull ? 0 : PreviewReadTask::kPreferredSize,
                                          !fFull, kImageReadStreamBuffer);
  if (!negative) dng_throw_bad_format("no image in the file");
  // A read cancelled after the engine's last check hands nothing over.
  Checkpoint();
  if (fTarget) fTarget->SetImageData(std::move(negative), fPath);
}

void ImageReadTask::Finish() {
  const int32_t state = ReadStateOfError(GetError());
  if (state == kReadStateCancelled || !fTarget) return;
  fTarget->ReadFinished(state);
}

}  // namespace kst
