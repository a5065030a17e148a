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

std::unique_ptr<wz_negative> ReadImageFile(dng_host& parent, const std::string& path, uint32_t preferredSize,
                                           bool digest, uint32_t streamBuffer) {
  RequireRegularFile(path);
  wz_file_system* files = wz_file_system::Get();
  if (!files) dng_throw_program_error("image read without the engine's file system");
  std::unique_ptr<wz_directory> folder = files->DirectoryForPath(FolderOf(path));
  const std::string name = FileNameOf(path);
  const std::unique_ptr<wz_file> file = folder->File(name, false);

  wz_host host(&parent.Allocator(), parent.Sniffer());
  host.SetForPreview(true);
  host.SetPreferredSize(preferredSize);
  host.NormalizeSizes();
  host.SetSaveLinearDNG(false);
  host.SetSourceDirectory(std::move(folder));
  host.SetSourcePath(name);
  if (digest) host.SetSourceDigest(wz_file_fingerprint(*file, false));
  std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, streamBuffer);
  stream->SetSniffer(parent.Sniffer());
  std::unique_ptr<wz_negative> negative = ReadNegative(host, *stream);
  // The stream goes before the host it was read for.
  stream.reset();
  return negative;
}

ImageReadTask::ImageReadTask(PreviewReadTarget* target, std::string path, dng_memory_allocator* allocator,
                             bool correctionsRemoved, bool full)
    : BackgroundTask(allocator, 0),
      fTarget(target),
      fPath(std::move(path)),
      fCorrectionsRemoved(correctionsRemoved),
      fFull(full) {}

void ImageReadTask::Work() {
  wz_host parent(Allocator(), Sniffer());
  std::unique_ptr<wz_negative> negative;
  if (fCorrectionsRemoved) {
    // The image import took the lens corrections out of this file: only
    // its reader gives the image the project works with.
    RequireRegularFile(fPath);
    if (fFull)
      SetupFullReadHost(parent, fPath);
    else
      SetupPreviewReadHost(parent, fPath);
    int32_t type = CurrentProjectImageType();
    if (type == kImageTypeUndefined) type = ImageTypeOfPath(fPath);
    const dng_image* image = nullptr;
    if (!ReadImageForProject(fPath, image, parent, negative, type) || !negative)
      dng_throw_bad_format("the image import could not read the file");
  } else {
    negative =
        ReadImageFile(parent, fPath, fFull ? 0 : PreviewReadTask::kPreferredSize, !fFull, kImageReadStreamBuffer);
  }
  if (!negative) dng_throw_bad_format("no image in the file");
  // A read cancelled after the engine's last check hands nothing over.
  Checkpoint();
  if (fTarget) fTarget->SetImageData(std::shared_ptr<wz_negative>(std::move(negative)), fPath);
}

void ImageReadTask::Finish() {
  const int32_t state = ReadStateOfError(GetError());
  if (state == kReadStateCancelled || !fTarget) return;
  fTarget->ReadFinished(state);
}

}  // namespace kst
