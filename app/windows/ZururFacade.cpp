#include "app/windows/ZururFacade.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/windows/CalibrationSink.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/ZururCommand.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/TDiduRavaver.h"

namespace kst {

void ZururFacade::Run(CalibrationSink& sink) { ZururCommand::Instance().Run(sink); }

void ZururFacade::Finish(CalibrationSink& sink) { ZururCommand::Instance().Finish(sink); }

void ZururFacade::Reset() { ZururCommand::Instance().ForgetLastWrite(); }

CalibrationTask::Steps ZururFacade::Steps() {
  CalibrationTask::Steps steps;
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

void ZururFacade::ScaleVignetteParams(double k[3], float amount) {
  const double a = amount, k1 = k[0], k2 = k[1], k3 = k[2];
  k[0] = a * k1;
  k[1] = a * ((a - 1) * k1 * k1 / 2 + k2);
  k[2] = a * ((a * a - 3 * a + 2) * k1 * k1 * k1 / 6 + (a - 1) * k1 * k2 + k3);
}

void ZururFacade::ScaleVignetteModel(TDiduRavaver* profile, float amount) {
  if (profile == nullptr || !profile->HasVignetteModel() || profile->VignetteModel() == nullptr) return;
  TVignetteModel& model = *profile->VignetteModel();
  double k[3] = {model.fParam1, model.fParam2, model.fParam3};
  ScaleVignetteParams(k, amount);
  model.fParam1 = k[0];
  model.fParam2 = k[1];
  model.fParam3 = k[2];
}

std::vector<float> ZururFacade::VignetteAmounts(const std::vector<float>& fNumbers, float base) {
  float lowest = 0, highest = 0;
  for (float f : fNumbers) {
    if (!(f > 0)) continue;
    if (lowest == 0 || f < lowest) lowest = f;
    if (f > highest) highest = f;
  }
  std::vector<float> amounts;
  for (float f : fNumbers) {
    float a = base;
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
    fCount = 31;
  }
}

std::string ZururFacade::ConversionFileName(const std::string& camera, const std::string& lens) {
  return ZururCommand::RemoveFileNameCharacters(camera) + " (" + ZururCommand::RemoveFileNameCharacters(lens) +
         ") - RAW.lcp";
}

bool ZururFacade::SaveProfileTextTo(const std::string& folder, const std::string& name, const std::string& text,
                                    std::string& error) {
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
  if (end == creator.c_str() || *end != 0 || !(v > 0) || !std::isfinite(v)) return 0.9f;
  return v;
}

}  // namespace kst
