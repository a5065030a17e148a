#pragma once
// Recording and replaying the vignetting solver's input as a text file:
// the image records, then the sample lists, each headed by its count.

#include <vector>

#include "calibration/profiles/VignettingRecords.h"

// Writes the records; a file that cannot be created leaves nothing written.
// Returns false when the file could not be written completely.
bool save_vignette_samples(const char* path, const std::vector<Vignetting::ImageRecord>& images,
                           const std::vector<Vignetting::SampleGroup>& samples);

// Reads a file written by save_vignette_samples. Counts are checked against
// the size of the file before anything is allocated. Throws
// CalibrationException with code 7 when the file cannot be opened, is
// malformed or truncated, or claims more records than it can hold; the
// vectors are then left empty.
void load_vignette_samples(const char* path, std::vector<Vignetting::ImageRecord>& images,
                           std::vector<Vignetting::SampleGroup>& samples);
