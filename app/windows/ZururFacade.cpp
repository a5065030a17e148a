/*
 * Runs profile generation for the calibration task by passing its calls on to the ZururCommand
 * singleton, and carries out batch commands that turn lens files into new profile text. Each
 * command gets its input through a BatchDialogs, appends profiles to a packet string with
 * WriteToPacket, and writes that string through SaveProfileTextTo. The commands that edit existing
 * profiles parse them into the process-wide TCameraProfiles list, so they take its lock before
 * reading a file and hold it while they use the list. The conversion of design data builds its own
 * profiles and leaves that list alone. A cancelled command returns without saving the packet it
 * was building.
 */
#include "app/windows/ZururFacade.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/shell/ExifData.h"
#include "app/shell/PathUtilities.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/windows/BatchDialogs.h"
#include "app/windows/CalibrationSink.h"
#include "app/windows/ChartCalibration.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/ZururCommand.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/PointFileFit.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "calibration/profiles/TDiduRavaver.h"

namespace kst {

namespace {

Tarvo::CString FacadeText(const char* text) {
  Tarvo::CString localized(text);
  localized.Localize();
  return localized;
}

// The error_code overload makes a missing file or a failed query come back as false instead of an
// exception.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Parses a lens-profile file into the process-wide collection; false for
// an unreadable file or one that does not hold exactly one kind.
bool ReadProfilesFrom(const std::string& path) {
  std::string text, error;
  bool exists = false;
  // All three tests come before the parse, so a missing or empty file never reaches
  // ReadFromPacket.
  if (!LensProfileWriter::ReadProfileFile(path, &text, &exists, &error) || !exists || text.empty()) return false;
  return TCameraProfiles::Instance()->ReadFromPacket(text.data(), text.size());
}

void ShowErrorList(BatchDialogs& dialogs, const ZururFacade::ErrorList& errors) {
  // An empty list means that nothing failed, so no alert appears.
  if (errors.Text().empty()) return;
  dialogs.Alert(FacadeText("$$$/Project/ZururFacade/ConvertError/Message=Error occurs when processing the following "
                           "files:") +
                Tarvo::CString("\n") + Tarvo::CString(errors.Text().c_str()));
}

// The profile dialog of the lens information update and the vignette
// reduction, in the profile folder.
bool ChooseProfile(BatchDialogs& dialogs, std::string& path) {
  return dialogs.OpenOneFile(FacadeText("$$$/Project/ZururFacade/OpenFiles/TitleLCP=Please select one input lens "
                                        "profile"),
                             dialogs.ProfileFolder(), true, path);
}

const Tarvo::CString& ImageTitle() {
  // Localized once, on the first call, and kept for the life of the process; the returned
  // reference therefore stays valid.
  static const Tarvo::CString title = FacadeText(
      "$$$/Project/ZururFacade/OpenFiles/Title=Please select one input image file that was shot with a "
      "compatible camera with the same lens");
  return title;
}

const Tarvo::CString& InvalidProfileText() {
  static const Tarvo::CString text =
      FacadeText("$$$/Project/ZururFacade/LensMetaError/Message=Input lens profile not valid.");
  return text;
}

// An image's identification as a profile; false when it has none.
bool ProfileFromImage(const std::string& path, TCameraProfile& profile) {
  ExifData exif;
  // Anything thrown while reading the metadata becomes a plain false, so callers need no try block
  // for a bad image.
  try {
    ReadImageMetadata(exif, path);
  } catch (...) {
    return false;
  }
  // Either name alone is enough to go on; only when both are empty is the image refused, and then
  // `profile` is left as the caller passed it.
  if (exif.Make.IsEmpty() && exif.Model.IsEmpty()) return false;
  FillProfileFromExif(profile, exif);
  return true;
}

}  // namespace

void ZururFacade::Run(CalibrationSink& sink) { ZururCommand::Instance().Run(sink); }

void ZururFacade::Finish(CalibrationSink& sink) { ZururCommand::Instance().Finish(sink); }

void ZururFacade::Reset() { ZururCommand::Instance().ForgetLastWrite(); }

CalibrationTask::Steps ZururFacade::Steps() {
  CalibrationTask::Steps steps;
  // Neither lambda captures anything, so the returned steps depend on no object here. Each builds
  // its sink from the task's pane for the length of one call, and work and finish share no sink.
  steps.work = [](CalibrationTask& task) {
    PaneCalibrationSink sink(task.GetPane());
    Run(sink);
  };
  steps.finish = [](CalibrationTask& task) {
    PaneCalibrationSink sink(task.GetPane());
    Finish(sink);
  };
  return steps;
}

// Expands (1 + k1 x + k2 x^2 + k3 x^3)^a with x = r^2 as a binomial series and drops the terms
// above x^3. With k = {0.4, 0, 0} and a = 0.5 the result is {0.2, -0.02, 0.004}, the start of the
// series for sqrt(1 + 0.4 x). An amount of 1 returns the input and 0 clears all three.
void ZururFacade::ScaleVignetteParams(double k[3], float amount) {
  // The old values are copied first because k is overwritten in place and the later terms still
  // need the original k1 and k2.
  const double a = amount, k1 = k[0], k2 = k[1], k3 = k[2];
  k[0] = a * k1;
  k[1] = a * ((a - 1) * k1 * k1 / 2 + k2);
  k[2] = a * ((a * a - 3 * a + 2) * k1 * k1 * k1 / 6 + (a - 1) * k1 * k2 + k3);
}

// Changes the profile's own model, so calls add up: two calls with 0.9 act about like one with
// 0.81.
void ZururFacade::ScaleVignetteModel(TDiduRavaver* profile, float amount) {
  if (profile == nullptr || !profile->HasVignetteModel() || profile->VignetteModel() == nullptr) return;
  TVignetteModel& model = *profile->VignetteModel();
  double k[3] = {model.fParam1, model.fParam2, model.fParam3};
  ScaleVignetteParams(k, amount);
  model.fParam1 = k[0];
  model.fParam2 = k[1];
  model.fParam3 = k[2];
}

// Works in two passes, since the range of the f-numbers must be known before any amount can be
// set. The result has one entry per input in the same order, which lets callers index it like
// their profile list. For {2, 4, 10} and base 0.9 it gives 0.9, 0.9 + 2 * 0.1 / 8 = 0.925, and 1.
std::vector<float> ZururFacade::VignetteAmounts(const std::vector<float>& fNumbers, float base) {
  float lowest = 0, highest = 0;
  for (float f : fNumbers) {
    // Written as a negated test so that a NaN is skipped along with zero and negative values.
    if (!(f > 0)) continue;
    // Zero can stand for "none yet" because only positive values get this far.
    if (lowest == 0 || f < lowest) lowest = f;
    if (f > highest) highest = f;
  }
  std::vector<float> amounts;
  for (float f : fNumbers) {
    float a = base;
    // With a single aperture, or a spread of 0.01 or less, there is nothing to interpolate over
    // and the division could be by zero, so each profile keeps `base`.
    if (lowest > 0 && highest > 0 && std::fabs(highest - lowest) > 0.01f && f > 0)
      a = base + (f - lowest) * (1 - base) / (highest - lowest);
    amounts.push_back(a);
  }
  return amounts;
}

void ZururFacade::ErrorList::Add(const std::string& fileName) {
  if (!fileName.empty() && fCount < 30) {
    ++fCount;
    fText += fileName + "\n";
  }
  if (fCount == 30) {
    fText += "...";
    // A count of 31 fails both tests above, so the dots are added once and later names leave the
    // text unchanged.
    fCount = 31;
  }
}

std::string ZururFacade::ConversionFileName(const std::string& camera, const std::string& lens) {
  return ZururCommand::RemoveFileNameCharacters(camera) + " (" + ZururCommand::RemoveFileNameCharacters(lens) +
         ") - RAW.lcp";
}

bool ZururFacade::SaveProfileTextTo(const std::string& folder, const std::string& name, const std::string& text,
                                    std::string& error) {
  // Joining an empty name would give the folder's own path, so it is refused before anything is
  // written.
  if (name.empty()) {
    error = "no file name";
    return false;
  }
  return LensProfileWriter::WriteFileAtomically((std::filesystem::path(folder) / name).string(), text, &error);
}

float ZururFacade::BaseVignetteAmount(const std::string& creator) {
  if (creator.empty()) return 0.9f;
  char* end = nullptr;
  const float v = std::strtof(creator.c_str(), &end);
  // The text must be a number to its very end: "0.8" gives 0.8, while "0.8x" stops at the x and
  // gives 0.9. A value too large for a float becomes infinity and also falls back to 0.9, as do
  // zero, negatives and NaN.
  if (end == creator.c_str() || *end != 0 || !(v > 0) || !std::isfinite(v)) return 0.9f;
  return v;
}

// ------------------------------------------------------------ batch commands

void ZururFacade::ConvertLensDesignData() {
  AppBatchDialogs dialogs;
  ConvertLensDesignData(dialogs);
}

void ZururFacade::UpdateLensInfo() {
  AppBatchDialogs dialogs;
  UpdateLensInfo(dialogs);
}

void ZururFacade::UpdateProfileNames() {
  AppBatchDialogs dialogs;
  UpdateProfileNames(dialogs);
}

void ZururFacade::ReduceVignetteCorrection() {
  AppBatchDialogs dialogs;
  ReduceVignetteCorrection(dialogs);
}

bool ZururFacade::ListFilesByExtension(const std::string& folder, const std::string& extension,
                                       std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  // Cleared before the first test, so a failed search never leaves the names of an earlier one
  // behind.
  files.clear();
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  const std::string wanted = lower("." + extension);
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return false;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return false;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code kind;
    if (it->is_directory(kind)) {
      // Hidden folders, and links to folders that could lead in circles.
      if (name.starts_with(".") || it->is_symlink(kind)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(kind) && lower(path.extension().string()) == wanted) files.push_back(path.string());
  }
  // Directory order is unspecified, so sorting makes runs repeatable. It compares whole path
  // strings by character, which puts "10.txt" before "2.txt".
  std::sort(files.begin(), files.end());
  return true;
}

const char* ZururFacade::DefaultWebsite() { return "https://www.kestrin-lenses.example/"; }

// False covers an empty name, a cancelled dialog and a failed write, but only the failed write
// raises an alert.
bool ZururFacade::SaveProfileText(BatchDialogs& dialogs, const std::string& text, const std::string& name) {
  if (name.empty()) return false;
  std::string path;
  if (!dialogs.ChooseSaveFile(name, path) || path.empty()) return false;
  std::string error;
  if (!SaveProfileTextTo(FolderOf(path), FileNameOf(path), text, error)) {
    dialogs.Alert(FacadeText("$$$/Project/ZururFacade/SaveFileError/Message=Save file error."));
    return false;
  }
  return true;
}

void ZururFacade::ConvertLensDesignData(BatchDialogs& dialogs) {
  const Tarvo::CString prompt = FacadeText(
      "$$$/Project/ZururFacade/ChooseFolder/Message=Please select the containing folder for the input lens "
      "design data files (*.txt) for a single lens");
  std::string folder;
  std::vector<std::string> files;
  // Asks again until a folder holds at least one matching file; cancelling the dialog is the way
  // out.
  for (;;) {
    if (!dialogs.ChooseFolder(prompt, folder)) return;
    if (ListFilesByExtension(folder, "txt", files) && !files.empty()) break;
    dialogs.Alert(FacadeText("$$$/Project/ZururFacade/NoTxtFiles/Message=There is no txt files under this folder."));
  }
  std::string image;
  if (!dialogs.OpenOneFile(ImageTitle(), folder, false, image) || image.empty()) return;
  TCameraProfile base;
  // The result is not needed: an image without identification leaves `base` as constructed, and
  // the conversion goes on from that.
  ProfileFromImage(image, base);
  // Listed again because the image dialog was open in between and the folder may have changed.
  if (!ListFilesByExtension(folder, "txt", files)) return;

  std::string packet;
  ErrorList errors;
  const Tarvo::CString message =
      FacadeText("$$$/Project/ZururFacade/ProgressText/Message=Processing the lens design data file: ");
  dialogs.BeginProgress(FacadeText("$$$/Project/ZururFacade/ProgressText/Title=Batch Convert Lens Design Data"),
                        message);
  for (size_t i = 0; i < files.size(); ++i) {
    // Cancelling drops the packet gathered so far, and the progress display has to be closed on
    // this path too.
    if (dialogs.IsCancelled()) {
      dialogs.EndProgress();
      return;
    }
    const std::string name = FileNameOf(files[i]);
    try {
      bool converted = false;
      if (FileExists(files[i])) {
        TDiduRavaver profile;
        PointFileFit fit(files[i]);
        if (fit.BuildProfile(profile, base) && profile.WriteToPacket(packet)) {
          // Done only after a successful write, so a file that fails does not alter the starting
          // point of the next one.
          base.CopyFrom(profile);
          converted = true;
        }
      }
      if (!converted) errors.Add(name);
    } catch (...) {
      // One file that throws is listed as failed and the loop carries on with the rest.
      errors.Add(name);
    }
    dialogs.SetProgressMessage(message + Tarvo::CString(name.c_str()));
    dialogs.SetProgress(static_cast<double>(i), static_cast<double>(files.size()));
  }
  dialogs.EndProgress();
  ShowErrorList(dialogs, errors);
  if (packet.empty()) return;
  // By now `base` is a copy of the last converted profile, so the proposed name comes from that
  // one and not from the image.
  SaveProfileText(dialogs, packet, ConversionFileName(base.CameraPrettyName(), base.LensPrettyName()));
}

void ZururFacade::UpdateLensInfo(BatchDialogs& dialogs) {
  std::string profilePath, image;
  if (!ChooseProfile(dialogs, profilePath) || profilePath.empty()) return;
  if (!dialogs.OpenOneFile(ImageTitle(), FolderOf(profilePath), false, image) || image.empty()) return;
  TCameraProfiles& profiles = *TCameraProfiles::Instance();
  // Taken before the read and held to the end of the function, since the list used below belongs
  // to the shared collection and must not be replaced meanwhile.
  auto lock = profiles.Lock();
  if (!ReadProfilesFrom(profilePath)) {
    dialogs.Alert(InvalidProfileText());
    return;
  }
  TCameraProfile lens;
  if (!ProfileFromImage(image, lens)) {
    dialogs.Alert(
        FacadeText("$$$/Project/ZururFacade/ReadImageExifError/Message=No EXIF info found in the input "
                   "image."));
    return;
  }
  TCameraProfiles::ProfileList& list = profiles.CurrentList();
  // Only the first profile's make is compared with the image's, and the match must be exact. The
  // empty test has to come first, as front() on an empty list is undefined.
  if (list.empty() || list.front()->Make() != lens.Make()) {
    dialogs.Alert(
        FacadeText("$$$/Project/ZururFacade/IncompatibleLensMountError/Message=Lens mounts of the input "
                   "profile and the image do not match."));
    return;
  }
  std::string packet;
  dialogs.BeginProgress(
      FacadeText("$$$/Project/ZururFacade/ProgressText/UpdateLensInfoTitle=Update Lens Profiles"),
      FacadeText("$$$/Project/ZururFacade/ProgressText/UpdateLensInfoMessage=Update lens EXIF metadata..."));
  try {
    for (size_t i = 0; i < list.size(); ++i) {
      if (dialogs.IsCancelled()) {
        dialogs.EndProgress();
        return;
      }
      TDiduRavaver& profile = *list[i];
      profile.SetLens(lens.Lens());
      profile.SetLensID(lens.LensID());
      profile.SetLensInfo(lens.LensInfo());
      // A failed write ends the loop, and a packet that already holds text goes on to the save
      // dialog.
      if (!profile.WriteToPacket(packet)) break;
      dialogs.SetProgress(static_cast<double>(i), static_cast<double>(list.size()));
    }
  } catch (...) {
    // What was appended so far is still offered.
  }
  dialogs.EndProgress();
  if (!packet.empty()) SaveProfileText(dialogs, packet, FileNameOf(profilePath));
}

void ZururFacade::UpdateProfileNames(BatchDialogs& dialogs) {
  const Tarvo::CString prompt = FacadeText(
      "$$$/Project/ZururFacade/ChooseFolder/MessageLCP=Please select the containing folder for the lens profiles");
  std::string folder;
  std::vector<std::string> files;
  for (;;) {
    if (!dialogs.ChooseFolder(prompt, folder)) return;
    if (ListFilesByExtension(folder, "lcp", files) && !files.empty()) break;
    dialogs.Alert(FacadeText("$$$/Project/ZururFacade/NoLCPFiles/Message=There is no LCP files under this folder."));
  }
  std::string author = dialogs.Creator();
  if (author.empty()) author = "Kelbo";
  std::string website = dialogs.Website();
  if (website.empty()) website = DefaultWebsite();

  ErrorList errors;
  const Tarvo::CString message =
      FacadeText("$$$/Project/ZururFacade/ProgressText/MessageLCP=Processing the lens profile: ");
  dialogs.BeginProgress(FacadeText("$$$/Project/ZururFacade/ProgressText/TitleLCP=Batch Update Profile Names"),
                        message);
  TCameraProfiles& profiles = *TCameraProfiles::Instance();
  for (size_t i = 0; i < files.size(); ++i) {
    if (dialogs.IsCancelled()) {
      dialogs.EndProgress();
      return;
    }
    // A file that vanished after the listing is passed over without being counted as an error.
    if (!FileExists(files[i])) continue;
    const std::string name = FileNameOf(files[i]);
    dialogs.SetProgressMessage(message + Tarvo::CString(name.c_str()));
    dialogs.SetProgress(static_cast<double>(i), static_cast<double>(files.size()));
    try {
      // Locked anew for each file and released at the end of the iteration, so other users of the
      // collection can get in between files.
      auto lock = profiles.Lock();
      if (!ReadProfilesFrom(files[i])) {
        errors.Add(name);
        continue;
      }
      std::string packet;
      bool written = true;
      for (const auto& profile : profiles.CurrentList()) {
        std::string shown = profile->LensPrettyName();
        if (shown.empty()) shown = profile->CameraPrettyName();
        if (shown.empty()) continue;
        std::string profileName = author + " (" + shown;
        // With author "Lab" and lens "50mm" the name is "Lab (50mm)"; a profile that is not usable
        // also shows its make, as in "Lab (50mm, Make)".
        if (!profile->IsUsable()) profileName += ", " + profile->Make();
        profileName += ")";
        profile->SetAuthor(author);
        profile->SetAuthorDetail(website);
        profile->SetProfileName(profileName);
        // One failed profile marks the whole file as failed, and the file on disk is then not
        // replaced.
        if (!profile->WriteToPacket(packet)) written = false;
      }
      std::string error;
      if (!written) {
        errors.Add(name);
      } else if (!packet.empty() && !SaveProfileTextTo(FolderOf(files[i]), name, packet, error)) {
        errors.Add(name);
      }
    } catch (...) {
      errors.Add(name);
    }
  }
  dialogs.EndProgress();
  ShowErrorList(dialogs, errors);
}

void ZururFacade::ReduceVignetteCorrection(BatchDialogs& dialogs) {
  std::string profilePath;
  if (!ChooseProfile(dialogs, profilePath) || profilePath.empty()) return;
  TCameraProfiles& profiles = *TCameraProfiles::Instance();
  // Held through the save dialog as well, because `list` refers to the shared collection.
  auto lock = profiles.Lock();
  if (!ReadProfilesFrom(profilePath)) {
    dialogs.Alert(InvalidProfileText());
    return;
  }
  TCameraProfiles::ProfileList& list = profiles.CurrentList();
  dialogs.BeginProgress(
      FacadeText("$$$/Project/ZururFacade/ProgressText/ReduceAmountOfVignetteCorrectionTitle=Reduce Amount of "
                 "Vignette Correction"),
      FacadeText("$$$/Project/ZururFacade/ProgressText/ReduceAmountOfVignetteCorrection=Reduce Amount of Vignette "
                 "Correction..."));
  std::string packet;
  try {
    std::vector<float> fNumbers;
    for (const auto& profile : list) fNumbers.push_back(profile->StandardFNumber());
    // The creator text from the dialogs serves here as the base amount when it is a number. The
    // amounts are worked out before the loop because each depends on the f-numbers of the whole
    // list.
    const std::vector<float> amounts = VignetteAmounts(fNumbers, BaseVignetteAmount(dialogs.Creator()));
    for (size_t i = 0; i < list.size(); ++i) {
      if (dialogs.IsCancelled()) {
        dialogs.EndProgress();
        return;
      }
      // Scales the profile in memory only; the source file changes only if the user picks it in
      // the save dialog.
      ScaleVignetteModel(list[i].get(), amounts[i]);
      if (!list[i]->WriteToPacket(packet)) break;
      dialogs.SetProgress(static_cast<double>(i), static_cast<double>(list.size()));
    }
  } catch (...) {
    // What was appended so far is still offered.
  }
  dialogs.EndProgress();
  if (!packet.empty()) SaveProfileText(dialogs, packet, FileNameOf(profilePath));
}

}  // namespace kst
