// The engine's two nonlinear encodings of the unit range and their inverses.
// Every table and stage that works on encoded data derives from these, so
// their constants fix the encoded values everywhere. None of them clamps.
#pragma once

// Square-root-like encoding: 0 encodes to 0, 1 to 1 within single precision.
float sqrt_encode_unit(float x);
float sqrt_decode_unit(float y);

// Logarithmic encoding, evaluated in double precision.
double log_encode_unit(double x);
double log_decode_unit(double y);
