#include "raw/input/wz_camera_models.h"

#include <cstring>

#include "dng/files/dng_exif.h"
#include "raw/input/wz_shared.h"

namespace {

struct IdCode {
  uint32 id;
  int32 code;
};

constexpr IdCode kCanonIds[] = {
    {0x80000001, 0},  {0x80000174, 1},  {0x80000232, 2},  {0x80000169, 3},  {0x80000281, 4},  {0x80000167, 5},
    {0x80000188, 6},  {0x80000215, 7},  {0x80000269, 8},  {0x80000213, 9},  {0x80000218, 10}, {0x80000285, 11},
    {0x80000250, 12}, {0x80000168, 13}, {0x80000175, 14}, {0x80000234, 16}, {0x80000190, 17}, {0x80000261, 18},
    {0x80000287, 19}, {0x80000170, 21}, {0x80000189, 22}, {0x80000236, 23}, {0x80000176, 24}, {0x80000252, 25},
    {0x80000270, 26}, {0x80000286, 27}, {0x80000301, 28}, {0x80000254, 29}, {0x80000288, 30}, {0x01140000, 31},
    {0x01668000, 32}, {0x02230000, 41}, {0x02490000, 42}, {0x02700000, 43}, {0x02920000, 44}, {0x03080000, 45},
    {0x02720000, 54}, {0x02950000, 55}, {0x03110000, 56}, {0x03320000, 56}, {0x02460000, 58},
};

constexpr IdCode kSonyIds[] = {
    {257, 336}, {258, 331}, {259, 332}, {260, 335}, {261, 334}, {262, 336}, {263, 343}, {264, 338},
    {265, 337}, {266, 333}, {269, 345}, {270, 345}, {273, 340}, {274, 339}, {275, 346}, {278, 348},
    {279, 347}, {280, 354}, {281, 357}, {282, 341}, {283, 342}, {284, 349}, {285, 355}, {286, 359},
    {287, 360}, {288, 351}, {289, 353}, {290, 352}, {291, 356}, {292, 358}, {293, 350}, {297, 361},
};

// How an entry's text is compared with the model (or make) text, ASCII case
// ignored: the whole text, a prefix, a suffix, or the whole text optionally
// followed by a blank and more.
enum Match : uint8 { kEquals, kBegins, kEnds, kWord };

struct Entry {
  const char* text;
  Match match;
  int32 code;
};

struct MakeRow {
  const char* make;
  Match match;
  const Entry* entries;
  uint32 count;
};

constexpr Entry kCanon[] = {
    {"Canon PowerShot 600", kEquals, 33},
    {"Canon PowerShot A5", kEquals, 34},
    {"Canon PowerShot A5 Zoom", kEquals, 34},
    {"Canon PowerShot A50", kEquals, 35},
    {"Canon PowerShot G1", kEquals, 36},
    {"Canon PowerShot G2", kEquals, 37},
    {"Canon PowerShot G3", kEquals, 38},
    {"Canon PowerShot G5", kEquals, 39},
    {"Canon PowerShot G6", kEquals, 40},
    {"Canon PowerShot Pro70", kEquals, 46},
    {"Canon PowerShot Pro90 IS", kEquals, 47},
    {"Canon PowerShot S30", kEquals, 48},
    {"Canon PowerShot S40", kEquals, 49},
    {"Canon PowerShot S45", kEquals, 50},
    {"Canon PowerShot S50", kEquals, 51},
    {"Canon PowerShot S60", kEquals, 52},
    {"Canon PowerShot S70", kEquals, 53},
    {"Canon PowerShot Pro1", kEquals, 57},
    {"EOS D2000C", kEquals, 59},
    {"EOS D6000C", kEquals, 60},
};
constexpr Entry kEpson[] = {{"R-D1", kEquals, 62}, {"R-D1s", kEquals, 63}, {"R-D1x", kEquals, 64}};
constexpr Entry kFuji[] = {
    {"FinePixS2Pro", kEquals, 65},
    {"FinePix F700", kEquals, 66},
    {"FinePix S5000", kEquals, 67},
    {"FinePix S5100", kEquals, 68},
    {"FinePix S5500", kEquals, 69},
    {"FinePix S7000", kEquals, 70},
    {"FinePix S20Pro", kEquals, 71},
    {"FinePix F710", kEquals, 72},
    {"FinePix E550", kEquals, 73},
    {"FinePix F810", kEquals, 74},
    {"FinePix S3Pro", kEquals, 75},
    {"FinePix E900", kEquals, 76},
    {"FinePix S5200", kEquals, 77},
    {"FinePix S5600", kEquals, 77},
    {"FinePix S9000", kEquals, 78},
    {"FinePix S9500", kEquals, 78},
    {"FinePix S9100", kEquals, 79},
    {"FinePix S9600", kEquals, 79},
    {"IS-1", kEquals, 80},
    {"FinePix S6000fd", kEquals, 81},
    {"FinePix S6500fd", kEquals, 81},
    {"FinePix S5Pro", kEquals, 82},
    {"IS Pro", kEquals, 83},
    {"FinePix S100FS", kEquals, 84},
    {"FinePix HS10 HS11", kEquals, 85},
    {"FinePix HS20EXR", kEquals, 86},
    {"FinePix HS30EXR", kEquals, 87},
    {"FinePix HS33EXR", kEquals, 87},
    {"FinePix F505EXR", kEquals, 88},
    {"FinePix F550EXR", kEquals, 88},
    {"FinePix F600EXR", kEquals, 89},
    {"FinePix F605EXR", kEquals, 89},
    {"FinePix F770EXR", kEquals, 90},
    {"FinePix F775EXR", kEquals, 90},
    {"FinePix X100", kEquals, 91},
    {"X10", kEquals, 92},
    {"X-Pro1", kEquals, 93},
    {"X-S1", kEquals, 94},
    {"FinePix S200EXR", kEquals, 95},
};
constexpr Entry kKodak[] = {
    {"DCS315C", kWord, 128},         {"DCS330C", kWord, 129},        {"DCS420", kBegins, 130},
    {"DCS460", kBegins, 131},        {"EOSDCS1", kBegins, 133},      {"EOSDCS3", kBegins, 135},
    {"NC2000", kBegins, 136},        {"DCS520C", kWord, 137},        {"DCS560C", kWord, 138},
    {"DCS620C", kWord, 139},         {"DCS620X", kWord, 140},        {"DCS660C", kWord, 141},
    {"DCS660M", kWord, 142},         {"DCS720X", kWord, 143},        {"DCS760C", kWord, 144},
    {"DCS760M", kWord, 145},         {"ProBack", kWord, 146},        {"ProBack645", kWord, 147},
    {"DCS Pro 14n", kWord, 148},     {"DCS Pro 14nx", kEquals, 149}, {"DCS Pro SLR/n", kEquals, 150},
    {"DCS Pro SLR/c", kEquals, 151},
};
constexpr Entry kPhotoControl[] = {{"Camerz ZDS 14", kEquals, 148}};
constexpr Entry kEastmanKodak[] = {
    {"KODAK P850 ZOOM DIGITAL CAMERA", kEquals, 152},      {"KODAK P880 ZOOM DIGITAL CAMERA", kEquals, 153},
    {"KODAK P712 ZOOM DIGITAL CAMERA", kEquals, 154},      {"KODAK EASYSHARE Z1015 IS DIGITAL CAMERA", kEquals, 155},
    {"KODAK EasyShare Z980 Digital Camera", kEquals, 156}, {"KODAK EasyShare Z981 Digital Camera", kEquals, 157},
    {"KODAK EasyShare Z990 Digital Camera", kEquals, 158},
};
constexpr Entry kLeaf[] = {{"Credo 80", kEquals, 124}, {"Credo 40", kEquals, 122}, {"Credo 60", kEquals, 123}};
constexpr Entry kLeica[] = {
    {"DIGILUX 2", kEquals, 125}, {"D-LUX2", kEquals, 126},  {"DIGILUX3", kEquals, 257}, {"DIGILUX 3", kEquals, 257},
    {"D-LUX 3", kEquals, 256},   {"D-LUX 4", kEquals, 263}, {"D-LUX 5", kEquals, 264},  {"V-LUX 1", kEquals, 254},
    {"V-LUX 2", kEquals, 277},   {"V-LUX 3", kEquals, 278},
};
constexpr Entry kMamiya[] = {
    {"MAMIYA ZD", kEquals, 159}, {"M18", kEquals, 306}, {"M22", kEquals, 307}, {"M31", kEquals, 308}};
constexpr Entry kMinolta[] = {
    {"DiMAGE 5", kEquals, 160},
    {"DiMAGE 7", kEquals, 161},
    {"DiMAGE 7i", kEquals, 162},
    {"DiMAGE 7Hi", kEquals, 163},
    {"DiMAGE A1", kEquals, 164},
    {"DiMAGE A2", kEquals, 165},
    {"DiMAGE A200", kEquals, 166},
    {"MAXXUM 5D", kEquals, 167},
    {"DYNAX 5D", kEquals, 167},
    {"ALPHA-5 DIGITAL", kEquals, 167},
    {"ALPHA SWEET DIGITAL", kEquals, 167},
    {"MAXXUM 7D", kEquals, 168},
    {"DYNAX 7D", kEquals, 168},
    {"ALPHA-7 DIGITAL", kEquals, 168},
};
constexpr Entry kNikon[] = {
    {"E5000", kEquals, 169},         {"E5400", kEquals, 170},         {"E5700", kEquals, 171},
    {"E8400", kEquals, 172},         {"E8700", kEquals, 173},         {"E8800", kEquals, 174},
    {"COOLPIX P6000", kEquals, 175}, {"COOLPIX P7000", kEquals, 176}, {"COOLPIX P7100", kEquals, 177},
    {"NIKON D1", kEquals, 178},      {"NIKON D1H", kEquals, 179},     {"NIKON D1X", kEquals, 180},
    {"NIKON D100", kEquals, 181},    {"NIKON D2H", kEquals, 182},     {"NIKON D2Hs", kEquals, 183},
    {"NIKON D50", kEquals, 184},     {"NIKON D70", kEquals, 185},     {"NIKON D70S", kEquals, 186},
    {"NIKON D2X", kEquals, 187},     {"NIKON D2Xs", kEquals, 188},    {"NIKON D200", kEquals, 189},
    {"NIKON D80", kEquals, 190},     {"NIKON D40", kEquals, 191},     {"NIKON D40X", kEquals, 192},
    {"NIKON D3", kEquals, 193},      {"NIKON D3S", kEquals, 194},     {"NIKON D3X", kEquals, 195},
    {"NIKON D300", kEquals, 196},    {"NIKON D4", kEquals, 197},      {"NIKON D800", kEquals, 198},
    {"NIKON D800E", kEquals, 199},   {"NIKON D60", kEquals, 200},     {"NIKON D700", kEquals, 201},
    {"NIKON D90", kEquals, 202},     {"NIKON D5000", kEquals, 203},   {"NIKON D3000", kEquals, 204},
    {"NIKON D300S", kEquals, 205},   {"NIKON D3100", kEquals, 206},   {"NIKON D3200", kEquals, 207},
    {"NIKON D5100", kEquals, 209},   {"NIKON D7000", kEquals, 208},   {"NIKON 1 J1", kEquals, 210},
    {"NIKON 1 V1", kEquals, 211},
};
constexpr Entry kOlympus[] = {
    {"E-10", kEquals, 217},    {"E-20", kBegins, 218},    {"C5050Z", kEquals, 212},  {"C5060WZ", kEquals, 213},
    {"C8080WZ", kEquals, 216}, {"E-1", kEquals, 219},     {"E-300", kEquals, 220},   {"C70Z,C7000Z", kEquals, 214},
    {"C70Z", kEquals, 214},    {"C7000Z", kEquals, 214},  {"C7070WZ", kEquals, 215}, {"SP310", kEquals, 221},
    {"SP320", kEquals, 222},   {"SP350", kEquals, 223},   {"SP500UZ", kEquals, 224}, {"SP510UZ", kEquals, 225},
    {"SP550UZ", kEquals, 226}, {"SP560UZ", kEquals, 227}, {"SP565UZ", kEquals, 228}, {"SP570UZ", kEquals, 229},
    {"E-500", kEquals, 230},   {"E-330", kEquals, 231},   {"E-400", kEquals, 232},   {"E-410", kEquals, 233},
    {"E-510", kEquals, 234},   {"E-3", kEquals, 235},     {"E-420", kEquals, 236},   {"E-450", kEquals, 237},
    {"E-520", kEquals, 238},   {"E-30", kBegins, 239},    {"E-600", kBegins, 240},   {"E-620", kBegins, 240},
    {"E-P1", kBegins, 241},    {"E-P2", kBegins, 242},    {"E-P3", kBegins, 243},    {"E-PL1", kEquals, 244},
    {"E-PL1s", kEquals, 245},  {"E-PL2", kEquals, 246},   {"E-PL3", kEquals, 247},   {"E-PM1", kEquals, 248},
    {"E-5", kEquals, 249},     {"XZ-1", kEquals, 251},    {"E-M5", kEquals, 250},
};
constexpr Entry kPanasonic[] = {
    {"DMC-LC1", kEquals, 252},   {"DMC-FZ30", kEquals, 253},  {"DMC-FZ50", kEquals, 254}, {"DMC-LX1", kEquals, 255},
    {"DMC-LX2", kEquals, 256},   {"DMC-L1", kEquals, 257},    {"DMC-FZ8", kEquals, 258},  {"DMC-FZ18", kEquals, 259},
    {"DMC-L10", kEquals, 260},   {"DMC-LX3", kEquals, 263},   {"DMC-LX5", kEquals, 264},  {"DMC-FZ28", kEquals, 262},
    {"DMC-FX150", kEquals, 261}, {"DMC-FX180", kEquals, 261}, {"DMC-G1", kEquals, 265},   {"DMC-G2", kEquals, 266},
    {"DMC-G3", kEquals, 267},    {"DMC-G10", kEquals, 268},   {"DMC-GH1", kEquals, 269},  {"DMC-GH2", kEquals, 270},
    {"DMC-FZ35", kEquals, 271},  {"DMC-FZ38", kEquals, 271},  {"DMC-FZ40", kEquals, 276}, {"DMC-FZ45", kEquals, 276},
    {"DMC-FZ100", kEquals, 277}, {"DMC-FZ150", kEquals, 278}, {"DMC-GF1", kEquals, 272},  {"DMC-GF2", kEquals, 273},
    {"DMC-GF3", kEquals, 274},   {"DMC-GF5", kEquals, 275},   {"DMC-GX1", kEquals, 279},
};
constexpr Entry kPentax[] = {
    {"PENTAX *ist D", kEquals, 280},      {"PENTAX *ist DS", kEquals, 281},  {"PENTAX *ist DL", kEquals, 282},
    {"PENTAX *ist DS2", kEquals, 283},    {"PENTAX *ist DL2", kEquals, 284}, {"PENTAX K100D", kEquals, 285},
    {"PENTAX K100D Super", kEquals, 286}, {"PENTAX K110D", kEquals, 287},    {"PENTAX K10D", kEquals, 288},
    {"PENTAX K20D", kEquals, 289},        {"PENTAX K200D", kEquals, 290},    {"PENTAX K2000", kEquals, 291},
    {"PENTAX K-m", kEquals, 292},         {"PENTAX K-7", kEquals, 293},      {"PENTAX K-5", kEquals, 294},
    {"PENTAX K-x", kEquals, 295},         {"PENTAX K-r", kEquals, 296},      {"PENTAX 645D", kEquals, 297},
};
constexpr Entry kPhaseOne[] = {
    {"H20", kEquals, 298},   {"H 20", kEquals, 298},  {"H25", kEquals, 299},   {"H 25", kEquals, 299},
    {"P20", kEquals, 300},   {"P 20", kEquals, 300},  {"P20+", kEquals, 305},  {"P 20+", kEquals, 305},
    {"P21", kEquals, 301},   {"P 21", kEquals, 301},  {"P21+", kEquals, 306},  {"P 21+", kEquals, 306},
    {"P25", kEquals, 302},   {"P 25", kEquals, 302},  {"P25+", kEquals, 307},  {"P 25+", kEquals, 307},
    {"P30", kEquals, 303},   {"P 30", kEquals, 303},  {"P30+", kEquals, 308},  {"P 30+", kEquals, 308},
    {"P40+", kEquals, 309},  {"P 40+", kEquals, 309}, {"P45", kEquals, 304},   {"P 45", kEquals, 304},
    {"P45+", kEquals, 310},  {"P 45+", kEquals, 310}, {"P65+", kEquals, 311},  {"P 65+", kEquals, 311},
    {"IQ140", kEquals, 312}, {"IQ160", kEquals, 313}, {"IQ180", kEquals, 314},
};
constexpr Entry kSamsung[] = {
    {"GX-1S", kEquals, 316}, {" GX-1S", kEnds, 316},   {"GX-1L", kEquals, 317}, {" GX-1L", kEnds, 317},
    {"NX10", kEquals, 319},  {"NX11", kEquals, 320},   {"NX100", kEquals, 322}, {"NX5", kEquals, 318},
    {"NX200", kEquals, 323}, {"NX20", kEquals, 321},   {"NX210", kEquals, 324}, {"NX1000", kEquals, 325},
    {"EX1", kEquals, 315},   {"WB2000", kEquals, 326},
};
constexpr Entry kSony[] = {{"DSC-F828", kEquals, 327},
                           {"DSC-V3", kEquals, 328},
                           {"DSLR-A100", kEquals, 330},
                           {"DSC-R1", kEquals, 329},
                           {"DSC-", kEquals, 329}};

#define ROW(make, match, table) \
  { make, match, table, uint32(sizeof(table) / sizeof(table[0])) }

constexpr MakeRow kMakes[] = {
    ROW("Canon", kBegins, kCanon),
    ROW("SEIKO EPSON", kBegins, kEpson),
    ROW("FUJIFILM", kBegins, kFuji),
    ROW("Kodak", kBegins, kKodak),
    ROW("Photo Control", kEquals, kPhotoControl),
    ROW("EASTMAN KODAK", kBegins, kEastmanKodak),
    ROW("Leaf", kBegins, kLeaf),
    ROW("Leica", kBegins, kLeica),
    ROW("Mamiya", kBegins, kMamiya),
    ROW("Minolta", kBegins, kMinolta),
    ROW("Konica Minolta", kBegins, kMinolta),
    ROW("NIKON", kBegins, kNikon),
    ROW("OLYMPUS", kBegins, kOlympus),
    ROW("Panasonic", kBegins, kPanasonic),
    ROW("PENTAX", kBegins, kPentax),
    ROW("Phase One", kBegins, kPhaseOne),
    ROW("Samsung", kBegins, kSamsung),
    ROW("SONY", kBegins, kSony),
};

#undef ROW

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool Test(const char* text, const char* pattern, Match match) {
  const size_t n = std::strlen(text), p = std::strlen(pattern);
  switch (match) {
    case kEquals: return n == p && SameNoCase(text, pattern, n);
    case kBegins: return n >= p && SameNoCase(text, pattern, p);
    case kEnds: return n >= p && SameNoCase(text + n - p, pattern, p);
    case kWord: return n >= p && SameNoCase(text, pattern, p) && (n == p || text[p] == ' ');
  }
  return false;
}

}  // namespace

int32 wz_find_model_code(uint32 canonModelID, uint32 sonyModelID, const char* make, const char* model) {
  make = make ? make : "";
  model = model ? model : "";
  if (canonModelID != 0) {
    for (const IdCode& e : kCanonIds) {
      if (e.id == canonModelID) return e.code;
    }
  }
  if (sonyModelID == 263) return Test(model, "DSLR-A390", kEquals) ? 344 : 343;
  for (const IdCode& e : kSonyIds) {
    if (e.id == sonyModelID) return e.code;
  }
  for (const MakeRow& row : kMakes) {
    if (!Test(make, row.make, row.match)) continue;
    for (uint32 i = 0; i < row.count; ++i) {
      if (Test(model, row.entries[i].text, row.entries[i].match)) return row.entries[i].code;
    }
    return kWZUnknownModel;
  }
  return kWZUnknownModel;
}

int32 wz_find_model_code(const dng_exif& exif, const wz_shared& shared) {
  return wz_find_model_code(shared.fCanonModelID, shared.fSonyModelID, exif.fMake.Get(), exif.fModel.Get());
}
