// Readers of TIFF and EXIF field values at a stream position: text (with
// encoding detection), dates, matrices and vectors. Counts come from files,
// so text readers take only the bytes the stream actually holds.
#pragma once

#include "dng/foundation/dng_date_time.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_stream;

bool dng_check_tag_type(uint32 type, uint32 allowed1, uint32 allowed2 = 0xFFFFFFFF, uint32 allowed3 = 0xFFFFFFFF,
                        uint32 allowed4 = 0xFFFFFFFF);

void dng_parse_string_tag(dng_stream& stream, uint32 count, dng_utf8_string& text, bool trimBlanks = true);
void dng_parse_string_pair_tag(dng_stream& stream, uint32 count, dng_utf8_string& first, dng_utf8_string& second);
// EXIF text with an 8-byte character-code prefix (UserComment and the like).
void dng_parse_encoded_string_tag(dng_stream& stream, uint32 count, dng_utf8_string& text);

bool dng_parse_matrix_tag(dng_stream& stream, uint32 type, uint32 count, uint32 rows, uint32 cols, dng_matrix& matrix);
bool dng_parse_vector_tag(dng_stream& stream, uint32 type, uint32 count, uint32 expectedCount, dng_vector& vector);
bool dng_parse_date_time_tag(dng_stream& stream, uint32 type, uint32 count, dng_calendar_time& dateTime);
