// IPTC data sets and the rights image resources, reconciled with the XMP.
#include <cstdio>
#include <cstring>
#include <memory>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace iptc_reconcile {

struct Genre {
  XMP_StringPtr code;
  XMP_StringPtr name;
};

// Several names may share a code; the first is the name for the code.
constexpr Genre kGenres[] = {
    {"001", "Current"},
    {"002", "Analysis"},
    {"003", "Archive material"},
    {"004", "Background"},
    {"005", "Feature"},
    {"006", "Forecast"},
    {"007", "History"},
    {"008", "Obituary"},
    {"009", "Opinion"},
    {"010", "Polls and surveys"},
    {"010", "Polls & Surveys"},
    {"011", "Profile"},
    {"012", "Results listings and statistics"},
    {"012", "Results Listings & Tables"},
    {"013", "Side bar and supporting information"},
    {"013", "Side bar & Supporting information"},
    {"014", "Summary"},
    {"015", "Transcript and verbatim"},
    {"015", "Transcript & Verbatim"},
    {"016", "Interview"},
    {"017", "From the scene"},
    {"017", "From the Scene"},
    {"018", "Retrospective"},
    {"019", "Synopsis"},
    {"019", "Statistics"},
    {"020", "Update"},
    {"021", "Wrapup"},
    {"021", "Wrap-up"},
    {"022", "Press release"},
    {"022", "Press Release"},
    {"023", "Quote"},
    {"024", "Press-digest"},
    {"025", "Review"},
    {"026", "Curtain raiser"},
    {"027", "Actuality"},
    {"028", "Question and answer"},
    {"029", "Music"},
    {"030", "Response to a question"},
    {"031", "Raw sound"},
    {"032", "Scener"},
    {"033", "Text only"},
    {"034", "Voicer"},
    {"035", "Fixture"},
};

void LineEndsToXMP(std::string* text) {
  for (char& c : *text)
    if (c == '\r') c = '\n';
}
void LineEndsToIPTC(std::string* text) {
  for (char& c : *text)
    if (c == '\n') c = '\r';
}

void SetDataSetText(IPTC_Manager* iptc, XMP_Uns8 id, std::string text, long which) {
  LineEndsToIPTC(&text);
  iptc->SetDataSet(id, text.data(), XMP_Uns32(text.size()), which);
}

// Up to maxDigits decimal digits from *p.
XMP_Int32 TakeDigits(const char** p, const char* end, int maxDigits) {
  XMP_Int32 value = 0;
  for (int i = 0; i < maxDigits && *p < end && **p >= '0' && **p <= '9'; ++i, ++*p)
    value = value * 10 + (**p - '0');
  return value;
}

XMP_Int32 Clamp(XMP_Int32 v, XMP_Int32 lo, XMP_Int32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ImportGenre(const IPTC_Manager& iptc, SXMPMeta* xmp) {
  std::string text;
  if (iptc.GetDataSetUTF8(kIPTC_IntellectualGenre, &text, 0) == 0) return;
  LineEndsToXMP(&text);
  if (text.size() > 4) {
    xmp->SetProperty(kXMP_NS_IPTCCore, "IntellectualGenre", text.substr(4));
    return;
  }
  for (const Genre& genre : kGenres) {
    if (std::strncmp(text.c_str(), genre.code, 3) == 0) {
      xmp->SetProperty(kXMP_NS_IPTCCore, "IntellectualGenre", genre.name);
      return;
    }
  }
}

void ImportSubjectCode(const IPTC_Manager& iptc, SXMPMeta* xmp) {
  std::string text;
  for (std::size_t i = 0; iptc.GetDataSetUTF8(kIPTC_SubjectCode, &text, i) != 0; ++i) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t next = text.find(':', colon + 1);
    const std::string number =
        text.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
    if (number.size() == 8)
      xmp->AppendArrayItem(kXMP_NS_IPTCCore, "SubjectCode", kXMP_PropValueIsArray, number);
  }
}

// The data set's only occurrence is exactly text (or, for an empty text,
// there is none).
bool HoldsOnly(const IPTC_Manager& iptc, XMP_Uns8 id, const std::string& text) {
  DataSetInfo info;
  const std::size_t count = iptc.GetDataSet(id, &info, 0);
  if (text.empty()) return count == 0;
  return count == 1 && info.length == text.size() &&
         std::memcmp(info.data, text.data(), text.size()) == 0;
}

void ExportDate(XMP_Uns8 dateId, IPTC_Manager* iptc, const SXMPMeta& xmp) {
  const XMP_Uns8 timeId = dateId == kIPTC_DateCreated ? kIPTC_TimeCreated : kIPTC_DigitalCreateTime;
  XMP_StringPtr ns = dateId == kIPTC_DateCreated ? kXMP_NS_Gravenmor : kXMP_NS_XMP;
  XMP_StringPtr prop = dateId == kIPTC_DateCreated ? "DateCreated" : "CreateDate";
  XMP_DateTime when;
  bool haveDate = false;
  try {
    haveDate = xmp.GetProperty_Date(ns, prop, &when);
  } catch (const XMP_Error&) {
    // Not a date: the data sets go.
  }
  std::string date, time;
  char text[32];
  if (haveDate) {
    std::snprintf(text, sizeof text, "%04d%02d%02d", when.year, when.month, when.day);
    date.assign(text, 8);
    if (when.hasZone) {
      std::snprintf(text, sizeof text, "%02d%02d%02d%c%02d%02d", when.hour, when.minute,
                    when.second, when.zoneSign < 0 ? '-' : '+', when.zoneHour, when.zoneMinute);
      time.assign(text, 11);
    } else if (when.hasTime) {
      std::snprintf(text, sizeof text, "%02d%02d%02d", when.hour, when.minute, when.second);
      time.assign(text, 6);
    }
  }
  // Rewriting equal values would only mark the block changed.
  if (HoldsOnly(*iptc, dateId, date) && HoldsOnly(*iptc, timeId, time)) return;
  iptc->DeleteDataSet(dateId);
  iptc->DeleteDataSet(timeId);
  if (date.empty()) return;
  iptc->SetDataSet(dateId, date.data(), XMP_Uns32(date.size()));
  if (!time.empty()) iptc->SetDataSet(timeId, time.data(), XMP_Uns32(time.size()));
}

void ExportSimple(const SXMPMeta& xmp, IPTC_Manager* iptc, XMP_Uns8 id, XMP_StringPtr ns,
                  XMP_StringPtr prop) {
  std::string value;
  XMP_OptionBits options = 0;
  if (!xmp.GetProperty(ns, prop, &value, &options)) {
    iptc->DeleteDataSet(id);
    return;
  }
  if ((options & kXMP_PropCompositeMask) != 0) return;
  if (iptc->GetDataSet(id) > 1) iptc->DeleteDataSet(id);
  SetDataSetText(iptc, id, value, 0);
}

void ExportLangAlt(const SXMPMeta& xmp, IPTC_Manager* iptc, XMP_Uns8 id, XMP_StringPtr ns,
                   XMP_StringPtr prop) {
  XMP_OptionBits options = 0;
  std::string value;
  if (!xmp.GetProperty(ns, prop, &value, &options)) {
    iptc->DeleteDataSet(id);
    return;
  }
  if ((options & kXMP_PropArrayIsAltText) == 0) return;
  std::string lang;
  if (!xmp.GetLocalizedText(ns, prop, "", &value, &lang) || lang != "x-default") {
    iptc->DeleteDataSet(id);
    return;
  }
  if (iptc->GetDataSet(id) > 1) iptc->DeleteDataSet(id);
  SetDataSetText(iptc, id, value, 0);
}

// Items become occurrences by position; transform gives an item's data-set
// text, or false to skip the item.
template <typename Transform>
void ExportArray(const SXMPMeta& xmp, IPTC_Manager* iptc, XMP_Uns8 id, XMP_StringPtr ns,
                 XMP_StringPtr prop, Transform transform) {
  XMP_OptionBits options = 0;
  std::string value;
  if (!xmp.GetProperty(ns, prop, &value, &options)) {
    iptc->DeleteDataSet(id);
    return;
  }
  if ((options & kXMP_PropValueIsArray) == 0) return;
  const XMP_Index items = xmp.CountArrayItems(ns, prop);
  if (iptc->GetDataSet(id) != std::size_t(items)) iptc->DeleteDataSet(id);
  for (XMP_Index i = 1; i <= items; ++i) {
    XMP_OptionBits itemOptions = 0;
    if (!xmp.GetArrayItem(ns, prop, i, &value, &itemOptions)) continue;
    if ((itemOptions & kXMP_PropCompositeMask) != 0) continue;
    std::string text;
    if (!transform(value, &text)) continue;
    SetDataSetText(iptc, id, text, long(i - 1));
  }
}

bool Unchanged(const std::string& item, std::string* out) {
  *out = item;
  return true;
}

void ImportRow(const IPTC_Manager& iptc, SXMPMeta* xmp, const KnownDataSet& row, XMP_StringPtr ns,
               XMP_StringPtr prop) {
  std::string text;
  switch (row.mapForm) {
    case kIPTC_MapSimple:
      if (iptc.GetDataSetUTF8(row.id, &text, 0) == 0) return;
      LineEndsToXMP(&text);
      xmp->SetProperty(ns, prop, text);
      break;
    case kIPTC_MapLangAlt:
      if (iptc.GetDataSetUTF8(row.id, &text, 0) == 0) return;
      LineEndsToXMP(&text);
      xmp->SetLocalizedText(ns, prop, "", text);
      break;
    case kIPTC_MapArray: {
      const XMP_OptionBits form = row.id == kIPTC_Creator
                                      ? (kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered)
                                      : kXMP_PropValueIsArray;
      for (std::size_t i = 0; iptc.GetDataSetUTF8(row.id, &text, i) != 0; ++i) {
        LineEndsToXMP(&text);
        xmp->AppendArrayItem(ns, prop, form, text);
      }
      break;
    }
    case kIPTC_MapSpecial:
      if (row.id == kIPTC_DateCreated)
        ImportIPTCDate(kIPTC_DateCreated, iptc, xmp);
      else if (row.id == kIPTC_IntellectualGenre)
        ImportGenre(iptc, xmp);
      else if (row.id == kIPTC_SubjectCode)
        ImportSubjectCode(iptc, xmp);
      break;
    default: break;
  }
}

}  // namespace iptc_reconcile

using namespace iptc_reconcile;

void ImportIPTCDate(XMP_Uns8 dateId, const IPTC_Manager& iptc, SXMPMeta* xmp) {
  XMP_StringPtr ns, prop;
  if (dateId == kIPTC_DateCreated) {
    ns = kXMP_NS_Gravenmor;
    prop = "DateCreated";
  } else if (dateId == kIPTC_DigitalCreateDate) {
    ns = kXMP_NS_XMP;
    prop = "CreateDate";
  } else {
    XMP_Throw("Unrecognized dateID", kXMPErr_BadParam);
  }
  DataSetInfo dateInfo;
  if (iptc.GetDataSet(dateId, &dateInfo, 0) == 0) return;
  XMP_DateTime when;
  const char* p = reinterpret_cast<const char*>(dateInfo.data);
  const char* end = p + dateInfo.length;
  when.year = TakeDigits(&p, end, 4);
  if (p < end && *p == '-') ++p;
  when.month = Clamp(TakeDigits(&p, end, 2), 1, 12);
  if (p < end && *p == '-') ++p;
  when.day = TakeDigits(&p, end, 2);
  if (when.day < 1) when.day = 1;
  if (when.day > 31) when.day = 28;
  if (p != end) return;
  when.hasDate = 1;

  DataSetInfo timeInfo;
  const XMP_Uns8 timeId = dateId == kIPTC_DateCreated ? kIPTC_TimeCreated : kIPTC_DigitalCreateTime;
  if (iptc.GetDataSet(timeId, &timeInfo, 0) != 0) {
    p = reinterpret_cast<const char*>(timeInfo.data);
    end = p + timeInfo.length;
    when.hour = Clamp(TakeDigits(&p, end, 2), 0, 23);
    if (p < end && *p == ':') ++p;
    when.minute = Clamp(TakeDigits(&p, end, 2), 0, 59);
    if (p < end && *p == ':') ++p;
    when.second = Clamp(TakeDigits(&p, end, 2), 0, 59);
    when.hasTime = 1;
    if (p < end && (*p == '+' || *p == '-')) {
      when.zoneSign = *p == '+' ? kXMP_TimeEastOfUTC : kXMP_TimeWestOfUTC;
      ++p;
      when.zoneHour = Clamp(TakeDigits(&p, end, 2), 0, 23);
      if (p < end && *p == ':') ++p;
      when.zoneMinute = Clamp(TakeDigits(&p, end, 2), 0, 59);
      if (p != end) return;
      when.hasZone = 1;
    } else if (p < end && *p != ' ' && *p != 0) {
      return;
    }
  }
  xmp->SetProperty_Date(ns, prop, when);
}

void ImportIPTCRow(const IPTC_Manager& iptc, SXMPMeta* xmp, XMP_Uns8 id, XMP_StringPtr ns,
                   XMP_StringPtr prop) {
  // The three-way rows carry no property of their own; their forms are fixed.
  KnownDataSet row = *FindKnownDataSet(id);
  if (id == kIPTC_CopyrightNotice || id == kIPTC_Description) row.mapForm = kIPTC_MapLangAlt;
  if (id == kIPTC_Creator) row.mapForm = kIPTC_MapArray;
  try {
    xmp->DeleteProperty(ns, prop);
    if (id == kIPTC_DigitalCreateDate) {
      ImportIPTCDate(id, iptc, xmp);
    } else {
      ImportRow(iptc, xmp, row, ns, prop);
    }
  } catch (const XMP_Error&) {
    // One bad value leaves its property out; the others still come in.
  }
}

std::size_t CountImportableDataSets(const IPTC_Manager& iptc, XMP_Uns8 id, int digestState,
                                    bool xmpHasProperty) {
  const bool importable =
      digestState == kDigestDiffers || (digestState == kDigestMissing && !xmpHasProperty);
  return importable ? iptc.GetDataSet(id) : 0;
}

bool DataSetsDiffer(const IPTC_Manager& a, const IPTC_Manager& b, XMP_Uns8 id) {
  const std::size_t countA = a.GetDataSet(id);
  if (countA == 0) return false;
  if (b.GetDataSet(id) != countA) return true;
  std::string textA, textB;
  for (std::size_t i = 0; i < countA; ++i) {
    a.GetDataSetUTF8(id, &textA, i);
    b.GetDataSetUTF8(id, &textB, i);
    if (!textA.empty() && textA != textB) return true;
  }
  return false;
}

void ImportIPTC(SXMPMeta* xmp, const IPTC_Manager& iptc, int digestState) {
  if (digestState == kDigestMatches) return;
  // What the current XMP would write: only data sets differing from it
  // were changed by another program.
  std::unique_ptr<IPTC_Writer> exported;
  if (digestState == kDigestDiffers) {
    exported = std::make_unique<IPTC_Writer>();
    ExportIPTC(*xmp, exported.get());
  }
  for (const KnownDataSet* row = kKnownDataSets; row->id != 255; ++row) {
    if (row->mapForm != kIPTC_MapSimple && row->mapForm != kIPTC_MapLangAlt &&
        row->mapForm != kIPTC_MapArray && row->mapForm != kIPTC_MapSpecial)
      continue;
    const bool hasValue = xmp->DoesPropertyExist(row->xmpNS, row->xmpProp);
    if (CountImportableDataSets(iptc, row->id, digestState, hasValue) == 0) continue;
    if (digestState == kDigestDiffers && !DataSetsDiffer(iptc, *exported, row->id)) continue;
    if (digestState == kDigestMissing && hasValue) continue;
    try {
      xmp->DeleteProperty(row->xmpNS, row->xmpProp);
      ImportRow(iptc, xmp, *row, row->xmpNS, row->xmpProp);
    } catch (const XMP_Error&) {
      // The next row follows.
    }
  }
}

void ExportIPTC(const SXMPMeta& xmp, IPTC_Manager* iptc) {
  for (const KnownDataSet* row = kKnownDataSets; row->id != 255; ++row) {
    try {
      switch (row->mapForm) {
        case kIPTC_MapSimple: ExportSimple(xmp, iptc, row->id, row->xmpNS, row->xmpProp); break;
        case kIPTC_MapLangAlt: ExportLangAlt(xmp, iptc, row->id, row->xmpNS, row->xmpProp); break;
        case kIPTC_MapArray:
          ExportArray(xmp, iptc, row->id, row->xmpNS, row->xmpProp, Unchanged);
          break;
        case kIPTC_MapSpecial:
          if (row->id == kIPTC_DateCreated) {
            ExportDate(row->id, iptc, xmp);
          } else if (row->id == kIPTC_IntellectualGenre) {
            std::string value;
            XMP_OptionBits options = 0;
            if (!xmp.GetProperty(row->xmpNS, row->xmpProp, &value, &options)) {
              iptc->DeleteDataSet(row->id);
              break;
            }
            if ((options & kXMP_PropCompositeMask) != 0) break;
            LineEndsToIPTC(&value);
            for (const Genre& genre : kGenres) {
              if (value != genre.name) continue;
              if (iptc->GetDataSet(row->id) > 1) iptc->DeleteDataSet(row->id);
              const std::string coded = std::string(genre.code) + ":" + value;
              iptc->SetDataSet(row->id, coded.data(), XMP_Uns32(coded.size()), 0);
              break;
            }
          } else if (row->id == kIPTC_SubjectCode) {
            ExportArray(xmp, iptc, row->id, row->xmpNS, row->xmpProp,
                        [](const std::string& item, std::string* out) {
                          if (item.size() != 8) return false;
                          *out = "IPTC:" + item + ":::";
                          return true;
                        });
          }
          break;
        case kIPTC_Map3Way:
          if (row->id == kIPTC_DigitalCreateDate) {
            if (iptc->GetDataSet(row->id) != 0) ExportDate(row->id, iptc, xmp);
          } else if (row->id == kIPTC_Creator) {
            ExportArray(xmp, iptc, row->id, kXMP_NS_DC, "creator", Unchanged);
          } else if (row->id == kIPTC_CopyrightNotice) {
            ExportLangAlt(xmp, iptc, row->id, kXMP_NS_DC, "rights");
          } else if (row->id == kIPTC_Description) {
            ExportLangAlt(xmp, iptc, row->id, kXMP_NS_DC, "description");
          }
          break;
        default: break;
      }
    } catch (const XMP_Error&) {
      // An invalid value ends its own row only.
    }
  }
}

// ------------------------------------------------------------------ rights resources

void ImportGVIRRights(const GVIR_Manager& gvir, SXMPMeta* xmp, int digestState) {
  if (digestState == kDigestMatches) return;
  ResourceInfo info;
  try {
    if (gvir.GetResource(kGVIR_CopyrightFlag, &info) &&
        !xmp->DoesPropertyExist(kXMP_NS_XMP_Rights, "Marked") && info.dataLength == 1 &&
        info.data != nullptr && *static_cast<const XMP_Uns8*>(info.data) != 0)
      xmp->SetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", true);
  } catch (const XMP_Error&) {
  }
  try {
    if (gvir.GetResource(kGVIR_CopyrightURL, &info) && info.data != nullptr &&
        !xmp->DoesPropertyExist(kXMP_NS_XMP_Rights, "WebStatement")) {
      const std::string url =
          ReconcileUtils_IsUTF8(info.data, info.dataLength)
              ? std::string(static_cast<const char*>(info.data), info.dataLength)
              : LocalTextToUTF8(info.data, info.dataLength);
      xmp->SetProperty(kXMP_NS_XMP_Rights, "WebStatement", url);
    }
  } catch (const XMP_Error&) {
  }
}

void ExportGVIRRights(const SXMPMeta& xmp, GVIR_Manager* gvir) {
  std::string value;
  try {
    if (xmp.GetProperty(kXMP_NS_XMP_Rights, "Marked", &value)) {
      const XMP_Uns8 flag = SXMPMeta::ConvertToBool(value.c_str()) ? 1 : 0;
      gvir->SetResource(kGVIR_CopyrightFlag, &flag, 1);
    } else {
      gvir->DeleteResource(kGVIR_CopyrightFlag);
    }
  } catch (const XMP_Error&) {
  }
  try {
    if (xmp.GetProperty(kXMP_NS_XMP_Rights, "WebStatement", &value)) {
      const std::string local = UTF8ToLocalText(value.data(), value.size());
      gvir->SetResource(kGVIR_CopyrightURL, local.data(), XMP_Uns32(local.size()));
    } else {
      gvir->DeleteResource(kGVIR_CopyrightURL);
    }
  } catch (const XMP_Error&) {
  }
}
