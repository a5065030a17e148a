// The program's two file types, the lens profile ".lcp" and the project
// ".lcpp", named and given document icons for the desktop at every start.
// No program is made their opener: the desktop shows their names and icons,
// nothing more.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kst {

constexpr const char* kLensProfileMimeType = "application/x-kelbo-lens-profile";
constexpr const char* kProjectMimeType = "application/x-kelbo-kestrin-project";

// Writes the icon file of one of the program's group-icon resources, each
// image's size field in its bitmap header written as 0. Failures leave at
// most a partial file and are not reported.
void WriteIconFile(int resource, const std::string& destination);
// The images of a group-icon resource as PNG files, by size; empty when
// the resource is missing or damaged.
std::vector<std::pair<int, std::string>> IconPngs(int resource);

}  // namespace kst
