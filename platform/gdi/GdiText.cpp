// Fonts and text: faces found through fontconfig, glyphs from FreeType,
// rendered monochrome with fixed hinting so that pixels are the same on
// every machine with the same font package.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_DRIVER_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {

// The default state, no advance and no ink, is also what control characters and glyphs that fail
// to load are given.
struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // ink origin from the pen position, y up
  int width = 0, rows = 0;
  std::vector<std::uint8_t> ink;  // one byte per pixel, 0 or 1
};

// Owns one FreeType face set to one pixel size, together with the glyphs rendered from it so far.
// The destructor closes the face, so a copy would close it twice; fonts share it through
// shared_ptr instead.
struct FontFace {
  FT_Face face = nullptr;
  std::string family;
  // The synth flags record a style that was asked for but that the font file lacks, so GlyphOf has
  // to imitate it.
  bool synthBold = false, synthItalic = false, fixedPitch = false;
  // Pixels throughout; descent is positive below the baseline, so that Height is a plain sum.
  int ppem = 0, ascent = 0, descent = 0, externalLeading = 0, aveWidth = 0, maxWidth = 0;
  int underlineOffset = 1, underlineThickness = 1, strikeOffset = 0;
  // Filled on demand. References to elements of an unordered_map survive later insertions, which
  // lets GlyphOf hand them out.
  std::unordered_map<char32_t, Glyph> glyphs;
  ~FontFace() {
    if (face) FT_Done_Face(face);
  }
  int Height() const { return ascent + descent; }
  const Glyph& GlyphOf(char32_t c);
};

namespace text_detail {
namespace {

// Text calls share one FreeType library and the face cache.
std::mutex& TextMutex() {
  static std::mutex mutex;
  return mutex;
}

// Set up on first use. A failed start is remembered as null, and OpenFace then gives up.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
    // One interpreter whatever FREETYPE_PROPERTIES says.
    FT_UInt version = TT_INTERPRETER_VERSION_40;
    FT_Property_Set(lib, "truetype", "interpreter-version", &version);
    return lib;
  }();
  return library;
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Stops at the terminator or after max units, so a name filling its whole array is read no
// further. U+00E9 becomes the bytes C3 A9.
std::string Utf8(const WCHAR* text, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < max && text[i]; ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kSerif = "DejaVu Serif";

// The desktop faces the program asks for, by family.
const std::map<std::string, const char*>& Substitutes() {
  // Keys are lower case because OpenFace lowers the requested name before looking it up.
  static const std::map<std::string, const char*> table = {
      {"system", kSans},
      {"ms shell dlg", kSans},
      {"ms shell dlg 2", kSans},
      {"ms sans serif", kSans},
      {"microsoft sans serif", kSans},
      {"tahoma", kSans},
      {"segoe ui", kSans},
      {"arial", kSans},
      {"verdana", kSans},
      {"helvetica", kSans},
      {"courier", kMono},
      {"courier new", kMono},
      {"consolas", kMono},
      {"lucida console", kMono},
      {"terminal", kMono},
      {"fixedsys", kMono},
      {"times new roman", kSerif},
      {"times", kSerif},
      {"georgia", kSerif},
      {"ms serif", kSerif},
  };
  return table;
}

const char* ByFamily(BYTE pitchAndFamily) {
  // The low two bits hold the pitch and the high four the family. Fixed pitch is tested first, so
  // it wins over FF_ROMAN.
  if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return kMono;
  if ((pitchAndFamily & 0xF0) == FF_ROMAN) return kSerif;
  return kSans;
}

// The layer's own fontconfig setup, loaded once and kept.
FcConfig* FontConfig() {
  static FcConfig* config = [] {
    FcConfig* loaded = FcInitLoadConfigAndFonts();
    // Loading keeps memory that only finalising gives back.
    if (loaded)
      std::atexit([] {
        // The lambda captures nothing: config is static, and has its value by the time exit
        // handlers run. The configuration goes before the library itself is finalised.
        FcConfigDestroy(config);
        FcFini();
      });
    return loaded;
  }();
  return config;
}

struct Match {
  std::string file, family;
  int index = 0;
  bool bold = false, italic = false;
};

// Fontconfig's best file for a family; false unless the family is the one asked for.
bool FindFamily(const std::string& family, bool bold, bool italic, Match& match) {
  // Fontconfig answers with its nearest font even when the family is not installed, so the name it
  // found is compared, ignoring case, with the one wanted. Without that check OpenFace could not
  // move on to its own fallbacks.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitution steps have to come before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(FontConfig(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(FontConfig(), pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return false;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int weight = 0, slant = 0;
  bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch &&
            Lower(reinterpret_cast<const char*>(name)) == Lower(family);
  if (ok) {
    // The strings belong to the found pattern, so they are copied before it is destroyed.
    match.file = reinterpret_cast<const char*>(file);
    match.family = reinterpret_cast<const char*>(name);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &match.index) != FcResultMatch) match.index = 0;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    // Semi-bold files count as bold, in line with OpenFace, which asks for bold from FW_SEMIBOLD
    // up. A file without a weight counts as not bold.
    match.bold = weight >= FC_WEIGHT_DEMIBOLD;
    match.italic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(found);
  return ok;
}

// Font design units to whole pixels, rounded: 1901 units at 16 pixels per em of 2048 units are
// 14.85, so 15.
int Scale(long units, int ppem, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(units) * ppem / unitsPerEm));
}

// Faces shared by every font of the same file, size and style.
std::map<std::string, std::shared_ptr<FontFace>>& FaceCache() {
  // Allocated and never deleted, so no static destructor closes cached faces at exit.
  static auto* cache = new std::map<std::string, std::shared_ptr<FontFace>>;
  return *cache;
}

// Turns a requested font into a shared face: choose a family, find its file, derive the pixel size
// from the file's own metrics, then reuse or build the FontFace. Null means that no usable file
// was found or FreeType refused it.
std::shared_ptr<FontFace> OpenFace(const LOGFONTW& log) {
  if (!Library() || !FontConfig()) return nullptr;
  const bool bold = log.lfWeight >= FW_SEMIBOLD;
  const bool italic = log.lfItalic != 0;
  const std::string asked = Utf8(log.lfFaceName, LF_FACESIZE);
  const auto substitute = Substitutes().find(Lower(asked));
  // An empty name leaves the choice to pitch and family; a name in the table is replaced; anything
  // else is looked up as it stands.
  std::string family = asked.empty()                       ? ByFamily(log.lfPitchAndFamily)
                       : substitute != Substitutes().end() ? substitute->second
                                                           : asked;
  Match match;
  // Each fallback is tried only when the one before fails, so an unknown name with FF_ROMAN gets
  // the serif face before the sans one.
  if (!FindFamily(family, bold, italic, match) && !FindFamily(ByFamily(log.lfPitchAndFamily), bold, italic, match) &&
      !FindFamily(kSans, bold, italic, match))
    return nullptr;

  FT_Face face = nullptr;
  // Opened even when the result is cached already, because the cache key needs the size worked out
  // from this face's metrics.
  if (FT_New_Face(Library(), match.file.c_str(), match.index, &face) != 0) return nullptr;
  // A face without an em size would otherwise divide by zero further down.
  const int unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
  // FreeType gives the descender as a negative number; winDescent is positive like usWinDescent,
  // while hheaDescent keeps its sign.
  long winAscent = face->ascender, winDescent = -face->descender, lineGap = 0;
  long hheaAscent = face->ascender, hheaDescent = face->descender;
  // Version 0xFFFF is how FreeType marks an absent OS/2 table; the face's general metrics then
  // stay in use.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    lineGap = hhea->Line_Gap;
    hheaAscent = hhea->Ascender;
    hheaDescent = hhea->Descender;
  }
  // Keeps the divisor of the cell calculation above zero.
  if (winAscent + winDescent <= 0) winAscent = unitsPerEm;
  // A negative height is the em, a positive one the cell (ascent + descent).
  // Glyph images grow with the square of the size; larger ones are refused.
  constexpr int kMaxPixelsPerEm = 2048;
  // Zero here means that the height named the em. A height of 0 asks for the default, a cell of 16
  // pixels.
  const long cell = log.lfHeight > 0 ? std::min<long>(log.lfHeight, 4 * kMaxPixelsPerEm) : log.lfHeight == 0 ? 16 : 0;
  // With 2048 units per em and 2384 for ascent plus descent, height 20 gives 17.18, so 17 pixels
  // per em; height -12 gives 12 directly.
  int ppem = cell ? static_cast<int>(std::lround(static_cast<double>(cell) * unitsPerEm / (winAscent + winDescent)))
                  : static_cast<int>(std::min<long>(-static_cast<long>(log.lfHeight), 100000));
  ppem = std::clamp(ppem, 1, kMaxPixelsPerEm);
  // The cell belongs in the key because the descent depends on it: with those metrics heights 10
  // and 11 both give 9 pixels per em, yet differ in descent. The style does too, as one file may
  // serve both real and imitated styles.
  const std::string key = match.file + "#" + std::to_string(match.index) + "@" + std::to_string(ppem) + "/" +
                          std::to_string(cell) + (bold ? "b" : "") + (italic ? "i" : "");
  if (auto cached = FaceCache().find(key); cached != FaceCache().end()) {
    FT_Done_Face(face);
    return cached->second;
  }
  // The size must be set before any glyph is loaded, which can happen below for the average width.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto result = std::make_shared<FontFace>();
  // From here the FontFace owns the face, and an early return would close it.
  result->face = face;
  result->family = match.family;
  result->synthBold = bold && !match.bold;
  result->synthItalic = italic && !match.italic;
  result->fixedPitch = FT_IS_FIXED_WIDTH(face);
  result->ppem = ppem;
  result->ascent = Scale(winAscent, ppem, unitsPerEm);
  // For a cell height the descent is whatever the ascent leaves, so rounding cannot make the line
  // taller or shorter than asked, provided the ascent fits the cell. Cell 11 with ascent 8 gets
  // descent 3.
  result->descent = cell ? std::max(0, static_cast<int>(cell) - result->ascent) : Scale(winDescent, ppem, unitsPerEm);
  // The line gap counts only beyond what the Windows box already adds to the hhea box: gap 200,
  // boxes 2384 and 2300, leaves 116 units. A negative result becomes 0.
  result->externalLeading =
      std::max(0, Scale(lineGap - ((winAscent + winDescent) - (hheaAscent - hheaDescent)), ppem, unitsPerEm));
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  result->aveWidth = os2 ? Scale(os2->xAvgCharWidth, ppem, unitsPerEm) : 0;
  // GlyphOf caches what it renders, so this call has to follow the size and both synth flags.
  if (result->aveWidth <= 0) result->aveWidth = result->GlyphOf(U'x').advance;
  result->maxWidth = Scale(face->max_advance_width, ppem, unitsPerEm);
  // The position is negative below the baseline; negated, and at least 1, it keeps the line off
  // the baseline at small sizes.
  result->underlineOffset = std::max(1, Scale(-face->underline_position, ppem, unitsPerEm));
  result->underlineThickness = std::max(1, Scale(face->underline_thickness, ppem, unitsPerEm));
  result->strikeOffset = std::max(1, result->ascent / 3);
  // Only a finished face is stored, so a failed attempt is made again next time.
  FaceCache().emplace(key, result);
  return result;
}

}  // namespace
}  // namespace text_detail

// Renders a character once and answers from the map afterwards. Loading, slanting, emboldening and
// rendering must keep this order, since the styles alter the outline before it becomes pixels.
const Glyph& FontFace::GlyphOf(char32_t c) {
  auto found = glyphs.find(c);
  if (found != glyphs.end()) return found->second;
  // The entry exists before anything can fail, so a failing character is remembered as blank or
  // advance-only and not retried.
  Glyph& glyph = glyphs[c];
  // Control characters take no room and draw nothing.
  if (c < 0x20 || !face) return glyph;
  // A character the font lacks gets index 0, the font's own missing-glyph picture.
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return glyph;
  FT_GlyphSlot slot = face->glyph;
  if (synthItalic) FT_GlyphSlot_Oblique(slot);
  if (synthBold) FT_GlyphSlot_Embolden(slot);
  // Advances are in 64ths of a pixel and are rounded: 437 becomes 7. Reading it after emboldening
  // includes the added width, and reading it before rendering keeps the spacing if rendering
  // fails.
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  glyph.ink.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
  for (int y = 0; y < glyph.rows; ++y) {
    // Rows are pitch bytes apart, padding included, so the width cannot be used to step.
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    // Eight pixels share a byte, the leftmost in the highest bit: x = 10 reads bit 5 of byte 1.
    for (int x = 0; x < glyph.width; ++x)
      glyph.ink[static_cast<std::size_t>(y) * glyph.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1u;
  }
  return glyph;
}

namespace text_detail {
namespace {

// A character on a line with its advance; `mark` underlines it ('&' prefix).
struct Cell {
  char32_t c;
  // Starts as the glyph's own advance, but tab expansion and the caller's spacing in ExtTextOutW
  // replace it, so layout reads it from here and not from the glyph.
  int advance;
  bool mark = false;
};
using Run = std::vector<Cell>;

// Sums the advances in [begin, end). An end past the run is cut to its size, and an empty or
// reversed range is 0.
int Width(const Run& run, std::size_t begin = 0, std::size_t end = std::string::npos) {
  end = std::min(end, run.size());
  int w = 0;
  if (begin >= end) return w;
  for (auto it = run.begin() + static_cast<std::ptrdiff_t>(begin); it != run.begin() + static_cast<std::ptrdiff_t>(end);
       ++it)
    w += it->advance;
  return w;
}

// UTF-16 to characters; `units` gets the first code unit of each.
std::u32string Decode(LPCWSTR text, std::size_t count, std::vector<std::size_t>* units = nullptr) {
  std::u32string out;
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = text[i];
    // Recorded before the second half of a pair is skipped, so units has one entry for each
    // character and callers can spread or gather per-unit spacing.
    if (units) units->push_back(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D followed by DE00 gives 0x1F600. A half without its partner becomes the replacement
      // character instead.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    out += c;
  }
  return out;
}

// Borrowed pointers for the length of one call; the DC, the font object and the face stay owned
// elsewhere.
struct TextTarget {
  Dc* dc = nullptr;
  Bitmap* bitmap = nullptr;
  FontFace* face = nullptr;
  const LOGFONTW* log = nullptr;
};

// The DC, its surface (when `needSurface`) and its selected font's face.
bool Resolve(HDC handle, bool needSurface, TextTarget& t) {
  // Fails at the first part that cannot be found. Without needSurface the bitmap may be null, so
  // measuring works where drawing would not.
  t.dc = DcOf(handle);
  if (!t.dc) return false;
  t.bitmap = SurfaceOf(*t.dc);
  if (needSurface && !t.bitmap) return false;
  Object* font = Find(t.dc->state.font, Kind::Font);
  if (!font) return false;
  // The face is opened on first use and kept by the font object. A failure is not kept, so the
  // next call tries again.
  if (!font->font.face) font->font.face = OpenFace(font->font.log);
  if (!font->font.face) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // no font file at all
    return false;
  }
  t.face = font->font.face.get();
  t.log = &font->font.log;
  return true;
}

Run MakeRun(FontFace& face, const std::u32string& text) {
  Run run;
  run.reserve(text.size());
  // Measuring renders too: GlyphOf produces the image along with the advance, ready for drawing.
  for (char32_t c : text) run.push_back(Cell{c, face.GlyphOf(c).advance});
  return run;
}

void FillDevice(Bitmap& target, const Region& visible, RECT r, std::uint32_t value) {
  // Clipping first confines the writes to visible pixels. They go through Put, so a surface that
  // tracks damage notes them.
  const Region area = Combine(RectRegion(r), visible, RGN_AND);
  for (const RECT& a : area.rects)
    for (int y = a.top; y < a.bottom; ++y)
      for (int x = a.left; x < a.right; ++x) target.Put(x, y, value);
}

// Draws a run with its top-left cell corner at device (x, top).
void DrawRun(const TextTarget& t, const Region& visible, int x, int top, const Run& run, bool opaque,
             bool marksOnly = false, bool showMarks = true) {
  // Paints in layers: background, then glyphs and their marks, then underline and strikeout. The
  // background has to come first or it would cover the ink.
  Bitmap& target = *t.bitmap;
  FontFace& face = *t.face;
  // The background covers the advances, not the ink, so a slanted glyph may reach beyond it.
  const int width = Width(run);
  if (opaque && width > 0)
    FillDevice(target, visible, RECT{x, top, x + width, top + face.Height()}, target.FromColor(t.dc->state.bkColor));
  const std::uint32_t ink = target.FromColor(t.dc->state.textColor);
  const int baseline = top + face.ascent;
  const RECT box = visible.Box();
  int pen = x;
  for (const Cell& cell : run) {
    const Glyph& glyph = face.GlyphOf(cell.c);
    const int gx = pen + glyph.left, gy = baseline - glyph.top;
    // Glyphs wholly outside the visible box are skipped here, which saves a Contains search for
    // every inked pixel.
    if (!marksOnly && gx < box.right && gx + glyph.width > box.left && gy < box.bottom && gy + glyph.rows > box.top) {
      for (int y = 0; y < glyph.rows; ++y)
        for (int x2 = 0; x2 < glyph.width; ++x2)
          if (glyph.ink[static_cast<std::size_t>(y) * glyph.width + x2] && visible.Contains(gx + x2, gy + y))
            target.Put(gx + x2, gy + y, ink);
    }
    if (cell.mark && showMarks)
      FillDevice(target, visible,
                 RECT{pen, baseline + face.underlineOffset, pen + cell.advance, baseline + face.underlineOffset + 1},
                 ink);
    // The pen moves even when just the marks are drawn, or later marks would land under the wrong
    // characters.
    pen += cell.advance;
  }
  if (marksOnly) return;
  if (t.log->lfUnderline)
    FillDevice(
        target, visible,
        RECT{x, baseline + face.underlineOffset, x + width, baseline + face.underlineOffset + face.underlineThickness},
        ink);
  if (t.log->lfStrikeOut)
    FillDevice(target, visible,
               RECT{x, baseline - face.strikeOffset, x + width, baseline - face.strikeOffset + face.underlineThickness},
               ink);
}

RECT DeviceRectOf(const Dc& dc, const RECT& r) {
  const POINT a = DevicePoint(dc, r.left, r.top), b = DevicePoint(dc, r.right, r.bottom);
  // Takes smallest and largest, so a rectangle with reversed corners still has left before right
  // and top before bottom.
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace
}  // namespace text_detail
}  // namespace kestrin::gdi

using namespace kestrin::gdi;
using namespace kestrin::gdi::text_detail;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the description is stored. The font file is looked for when a DC with this font first
  // needs it, so an unknown face name does not fail here.
  auto object = std::make_unique<Object>();
  object->kind = Kind::Font;
  object->font.log = *font;
  // The caller's array may have no terminator.
  object->font.log.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(std::move(object)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW log{height,
               width,
               escapement,
               orientation,
               weight,
               static_cast<BYTE>(italic),
               static_cast<BYTE>(underline),
               static_cast<BYTE>(strikeOut),
               static_cast<BYTE>(charSet),
               static_cast<BYTE>(outPrecision),
               static_cast<BYTE>(clipPrecision),
               static_cast<BYTE>(quality),
               static_cast<BYTE>(pitchAndFamily),
               {}};
  // Stops one short of the array, leaving the last unit zero. A null face leaves the name empty,
  // and OpenFace then chooses by pitch and family.
  for (std::size_t i = 0; face && face[i] && i + 1 < LF_FACESIZE; ++i) log.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&log);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  std::lock_guard lock(TextMutex());
  TextTarget t;
  if (!metrics || !Resolve(dc, false, t)) return FALSE;
  FontFace& f = *t.face;
  TEXTMETRICW m{};
  m.tmHeight = f.Height();
  m.tmAscent = f.ascent;
  m.tmDescent = f.descent;
  // What the cell has beyond the em: a cell of 20 at 17 pixels per em has 3.
  m.tmInternalLeading = std::max(0, f.Height() - f.ppem);
  m.tmExternalLeading = f.externalLeading;
  m.tmAveCharWidth = f.aveWidth;
  m.tmMaxCharWidth = f.maxWidth;
  m.tmWeight = t.log->lfWeight ? t.log->lfWeight : FW_NORMAL;
  m.tmDigitizedAspectX = 96;
  m.tmDigitizedAspectY = 96;
  m.tmFirstChar = 0x20;
  m.tmLastChar = 0xFFFC;
  m.tmDefaultChar = 0x1F;
  m.tmBreakChar = 0x20;
  m.tmItalic = t.log->lfItalic ? 1 : 0;
  m.tmUnderlined = t.log->lfUnderline ? 1 : 0;
  m.tmStruckOut = t.log->lfStrikeOut ? 1 : 0;
  const BYTE family = t.log->lfPitchAndFamily & 0xF0;
  // Despite its name, TMPF_FIXED_PITCH is set for fonts of variable pitch. A family the caller
  // gave is reported back unchanged.
  m.tmPitchAndFamily = static_cast<BYTE>((f.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                         (family ? family : (f.fixedPitch ? FF_MODERN : FF_SWISS)));
  m.tmCharSet = t.log->lfCharSet;
  *metrics = m;
  return TRUE;
}

int GetTextFaceW(HDC dc, int count, LPWSTR face) {
  std::lock_guard lock(TextMutex());
  TextTarget t;
  if (!Resolve(dc, false, t)) return 0;
  std::u16string name;
  for (unsigned char c : t.face->family) name += static_cast<char16_t>(c);
  // Without a buffer the answer is the size needed, terminator included.
  if (!face) return static_cast<int>(name.size() + 1);
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One unit is kept for the terminator, which the result counts: "DejaVu Sans" into 5 units
  // writes "Deja" and answers 5.
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(count - 1));
  std::copy_n(name.begin(), n, face);
  face[n] = 0;
  return static_cast<int>(n + 1);
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, SIZE* size) {
  std::lock_guard lock(TextMutex());
  TextTarget t;
  if (!size || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Resolve(dc, false, t)) return FALSE;
  std::vector<std::size_t> units;
  const std::u32string chars = Decode(text, static_cast<std::size_t>(count), &units);
  int width = 0, fitted = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    width += t.face->GlyphOf(chars[i]).advance;
    // Both units of a surrogate pair get the total after the whole character, so fit never ends
    // between them.
    const std::size_t last = i + 1 < chars.size() ? units[i + 1] : static_cast<std::size_t>(count);
    for (std::size_t u = units[i]; u < last; ++u) {
      if (dx) dx[u] = width;
      // With advances of 7, 7 and 7 and a limit of 15, dx holds 7, 14 and 21 and fit is 2. The
      // size covers the whole text whatever the limit.
      if (width <= maxExtent) fitted = static_cast<int>(u + 1);
    }
  }
  if (fit) *fit = fitted;
  *size = SIZE{width, t.face->Height()};
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  // The limit of 0 has no effect, because it governs just the fit count, which is not requested.
  return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

UINT SetTextAlign(HDC handle, UINT align) {
  Dc* dc = DcOf(handle);
  if (!dc) return GDI_ERROR;
  const UINT previous = dc->state.textAlign;
  // TA_CENTER and TA_BASELINE contain the bits of TA_RIGHT and TA_BOTTOM, so this mask keeps these
  // alignments as well and drops the rest.
  dc->state.textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
  return previous;
}

UINT GetTextAlign(HDC handle) {
  Dc* dc = DcOf(handle);
  return dc ? dc->state.textAlign : GDI_ERROR;
}

BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  std::lock_guard lock(TextMutex());
  if (count > 0 && !text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TextTarget t;
  if (!Resolve(handle, true, t)) return FALSE;
  Dc& dc = *t.dc;
  Region visible = VisibleRegion(dc);
  RECT deviceRect{};
  if (rect) deviceRect = DeviceRectOf(dc, *rect);
  // The rectangle is filled before the text, and on its own: it happens even for an empty string
  // and whatever the background mode.
  if (rect && (options & ETO_OPAQUE)) FillDevice(*t.bitmap, visible, deviceRect, t.bitmap->FromColor(dc.state.bkColor));
  // Narrowed only now, so that the run's own background is clipped along with its glyphs.
  if (rect && (options & ETO_CLIPPED)) visible = Combine(visible, RectRegion(deviceRect), RGN_AND);

  std::vector<std::size_t> units;
  const std::u32string chars = Decode(text, count, &units);
  Run run = MakeRun(*t.face, chars);
  if (dx) {
    for (std::size_t i = 0; i < run.size(); ++i) {
      const std::size_t last = i + 1 < run.size() ? units[i + 1] : count;
      run[i].advance = 0;
      // Spacing comes per UTF-16 unit, so a pair takes the sum of its two entries: 5 and 3 advance
      // 8.
      for (std::size_t u = units[i]; u < last; ++u) run[i].advance += dx[u];
    }
  }
  const UINT align = dc.state.textAlign;
  // The current position replaces the x and y passed in.
  if (align & TA_UPDATECP) {
    x = dc.state.position.x;
    y = dc.state.position.y;
  }
  const int width = Width(run);
  const UINT horizontal = align & TA_CENTER;
  // Compared for equality, because TA_CENTER includes the bit of TA_RIGHT. Width 21 centred on 100
  // starts at 90.
  const int left = horizontal == TA_CENTER ? x - width / 2 : horizontal == TA_RIGHT ? x - width : x;
  const UINT vertical = align & TA_BASELINE;
  const int top = vertical == TA_BASELINE ? y - t.face->ascent : vertical == TA_BOTTOM ? y - t.face->Height() : y;
  const POINT origin = DevicePoint(dc, left, top);
  DrawRun(t, visible, origin.x, origin.y, run, dc.state.bkMode == OPAQUE);
  if (align & TA_UPDATECP) {
    // Moves in logical units past the text, to the side it was drawn on; centred text leaves the
    // position alone.
    if (horizontal == TA_LEFT) dc.state.position.x += width;
    if (horizontal == TA_RIGHT) dc.state.position.x -= width;
  }
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  // Unchecked, a negative count would turn into a huge unsigned one.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

namespace kestrin::gdi::text_detail {
namespace {

constexpr char32_t kEllipsis[] = U"...";

// Tabs are not break points, so they stay inside a word.
bool IsBreakSpace(char32_t c) { return c == U' '; }

// Wraps one paragraph at spaces into lines no wider than `maxWidth`; a word
// wider than a line is broken between characters.
void Wrap(const Run& paragraph, int maxWidth, std::vector<Run>& lines) {
  std::size_t start = 0;
  const std::size_t end = paragraph.size();
  if (end == 0) {
    // An empty paragraph still takes up a line.
    lines.emplace_back();
    return;
  }
  // Each turn takes at least one cell, even when maxWidth is smaller than that cell, so the loop
  // ends.
  while (start < end) {
    int width = 0;
    std::size_t j = start;
    std::size_t lastBreak = std::string::npos;
    for (; j < end; ++j) {
      const Cell& cell = paragraph[j];
      if (IsBreakSpace(cell.c)) {
        // Remembers the first space after a word, which keeps a run of spaces off the end of the
        // line. Spaces never force a break themselves, so they may hang past the edge.
        if (j > start && !IsBreakSpace(paragraph[j - 1].c)) lastBreak = j;
      } else if (width + cell.advance > maxWidth && j > start) {
        break;
      }
      width += cell.advance;
    }
    if (j == end) {
      // Spaces hanging past the edge are dropped, like those at a break.
      std::size_t stop = end;
      while (stop > start && IsBreakSpace(paragraph[stop - 1].c) && Width(paragraph, start, stop) > maxWidth) --stop;
      lines.emplace_back(paragraph.begin() + static_cast<std::ptrdiff_t>(start),
                         paragraph.begin() + static_cast<std::ptrdiff_t>(stop));
      return;
    }
    std::size_t lineEnd = j, next = j;
    // With advances of 10 and maxWidth 40, "ab cd" overflows at 'd', goes back to the space and
    // gives "ab" and "cd". Without a usable space the line ends at the cell that did not fit.
    if (lastBreak != std::string::npos && lastBreak > start) {
      lineEnd = lastBreak;
      next = lastBreak;
    }
    while (next < end && IsBreakSpace(paragraph[next].c)) ++next;
    lines.emplace_back(paragraph.begin() + static_cast<std::ptrdiff_t>(start),
                       paragraph.begin() + static_cast<std::ptrdiff_t>(lineEnd));
    // The spaces at the break are in neither line.
    start = next;
  }
}

// The longest head of `line` that fits `room`.
std::size_t FittingHead(const Run& line, int room) {
  std::size_t n = 0;
  int width = 0;
  while (n < line.size() && width + line[n].advance <= room) width += line[n++].advance;
  return n;
}

void EndEllipsis(FontFace& face, Run& line, int maxWidth) {
  if (Width(line) <= maxWidth) return;
  const Run dots = MakeRun(face, kEllipsis);
  // The dots are added even when they are wider than maxWidth; the head is then empty.
  line.resize(FittingHead(line, std::max(0, maxWidth - Width(dots))));
  line.insert(line.end(), dots.begin(), dots.end());
}

// Keeps the last path component and as much of the head as fits.
void PathEllipsis(FontFace& face, Run& line, int maxWidth) {
  // The tail starts at the last slash or backslash, so C:\folder\name.txt can become
  // C:\fo...\name.txt.
  if (Width(line) <= maxWidth) return;
  std::size_t separator = line.size();
  for (std::size_t i = line.size(); i-- > 0;)
    if (line[i].c == U'\\' || line[i].c == U'/') {
      separator = i;
      break;
    }
  const Run dots = MakeRun(face, kEllipsis);
  Run tail(line.begin() + static_cast<std::ptrdiff_t>(separator), line.end());
  const int room = maxWidth - Width(dots) - Width(tail);
  // With no separator, or a last component too wide to keep whole, the line is shortened at its
  // end instead.
  if (separator == line.size() || room < 0) {
    EndEllipsis(face, line, maxWidth);
    return;
  }
  // The whole line is wider than maxWidth, so a head fitting this room stops before the tail and
  // repeats nothing.
  Run head(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(FittingHead(line, room)));
  head.insert(head.end(), dots.begin(), dots.end());
  head.insert(head.end(), tail.begin(), tail.end());
  line = std::move(head);
}

// Tabs advance to the next stop counted from the line's start.
void ExpandTabs(Run& line, int tabWidth) {
  int x = 0;
  for (Cell& cell : line) {
    // With stops every 48 pixels, a tab at 60 advances 36 to reach 96; one already on a stop moves
    // a full 48.
    if (cell.c == U'\t' && tabWidth > 0) cell.advance = tabWidth - x % tabWidth;
    x += cell.advance;
  }
}

}  // namespace
}  // namespace kestrin::gdi::text_detail

// Lays out first and draws second: prefixes are resolved, the text is split into lines, the lines
// are shortened, and then they are measured or painted. DT_CALCRECT shares all the layout steps,
// so measured and drawn sizes agree.
int DrawTextW(HDC handle, LPCWSTR text, int count, LPRECT rect, UINT format) {
  std::lock_guard lock(TextMutex());
  if (!rect || (count != 0 && !text) || count < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int tabChars = 8;
  if (format & DT_TABSTOP) {
    // The tab stop shares its byte with the flags it replaces.
    tabChars = static_cast<int>((format >> 8) & 0xFF);
    // Must happen before other flags are read: a tab stop of 4 sets the same bit as DT_CALCRECT.
    format &= ~0xFF00u;
  }
  const bool calc = (format & DT_CALCRECT) != 0;
  TextTarget t;
  // Measuring needs a font but no surface.
  if (!Resolve(handle, !calc, t)) return 0;
  FontFace& face = *t.face;
  const std::size_t length = count == -1 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(count);
  const std::u32string chars = Decode(text, length);

  // '&' marks the next character; "&&" is one '&'.
  Run all;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    bool mark = false;
    if (c == U'&' && !(format & DT_NOPREFIX)) {
      // A single '&' at the very end is dropped.
      if (++i == chars.size()) break;
      c = chars[i];
      mark = c != U'&';
    }
    all.push_back(Cell{c, face.GlyphOf(c).advance, mark});
  }

  const int maxWidth = rect->right - rect->left;
  const int tabWidth = tabChars * face.aveWidth;
  std::vector<Run> lines;
  if (format & DT_SINGLELINE) {
    Run line;
    for (const Cell& cell : all)
      if (cell.c != U'\r' && cell.c != U'\n') line.push_back(cell);
    lines.push_back(std::move(line));
  } else {
    Run paragraph;
    // The extra turn at the end flushes the last paragraph, so empty text gives one empty line and
    // a final line end adds another.
    for (std::size_t i = 0; i <= all.size(); ++i) {
      const bool endOfText = i == all.size();
      if (!endOfText && all[i].c != U'\r' && all[i].c != U'\n') {
        paragraph.push_back(all[i]);
        continue;
      }
      // Before wrapping, which measures these advances; tab stops are therefore counted from the
      // start of the paragraph.
      if (format & DT_EXPANDTABS) ExpandTabs(paragraph, tabWidth);
      if (format & DT_WORDBREAK)
        Wrap(paragraph, maxWidth, lines);
      else
        lines.push_back(paragraph);
      paragraph.clear();
      // A carriage return with its line feed ends one line, not two.
      if (!endOfText && all[i].c == U'\r' && i + 1 < all.size() && all[i + 1].c == U'\n') ++i;
    }
  }
  for (Run& line : lines) {
    // Multi-line text had its tabs expanded above.
    if ((format & DT_EXPANDTABS) && (format & DT_SINGLELINE)) ExpandTabs(line, tabWidth);
    if (format & DT_PATH_ELLIPSIS)
      PathEllipsis(face, line, maxWidth);
    else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
      EndEllipsis(face, line, maxWidth);
  }

  const int lineHeight = face.Height() + ((format & DT_EXTERNALLEADING) ? face.externalLeading : 0);
  const int height = lineHeight * static_cast<int>(lines.size());
  int widest = 0;
  // Taken after shortening, so DT_CALCRECT reports the width with the ellipsis.
  for (const Run& line : lines) widest = std::max(widest, Width(line));
  if (calc) {
    // Left and top stay as given; the vertical alignment flags play no part in measuring.
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }

  Dc& dc = *t.dc;
  int top = rect->top;
  // Vertical placement applies to single lines: height 16 in a rectangle 30 tall starts 7 below
  // its top when centred.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - height) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - height;
  }
  Region visible = VisibleRegion(dc);
  if (!(format & DT_NOCLIP)) visible = Combine(visible, RectRegion(DeviceRectOf(dc, *rect)), RGN_AND);
  const bool opaque = dc.state.bkMode == OPAQUE;
  int y = top;
  for (const Run& line : lines) {
    const int width = Width(line);
    const int x = (format & DT_CENTER)  ? rect->left + (maxWidth - width) / 2
                  : (format & DT_RIGHT) ? rect->right - width
                                        : rect->left;
    const POINT origin = DevicePoint(dc, x, y);
    // DT_PREFIXONLY draws the marks alone, so the background is left out too; painting it would
    // wipe the text already there.
    DrawRun(t, visible, origin.x, origin.y, line, opaque && !(format & DT_PREFIXONLY), (format & DT_PREFIXONLY) != 0,
            !(format & DT_HIDEPREFIX));
    y += lineHeight;
  }
  // A line centred or set at the bottom answers the distance from the rectangle's top to the
  // text's bottom: 7 + 16 = 23 in that example.
  return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + height : height;
}
