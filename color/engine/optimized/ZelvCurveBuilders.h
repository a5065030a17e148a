// The tone-curve operations the optimised transforms share while they are
// built: a neutral response measured through a transform is made strictly
// increasing, inverted, and read back to place grid nodes or to linearise
// table outputs. Values are engine units (0x8000 = 1.0); the caller owns
// every array.
#pragma once

#include <cstdint>

using ZelvCurve256 = uint16_t[256];
using ZelvCurve1025 = uint16_t[1025];

void ZelvCurveIdentity256(uint16_t curve[256]);
bool ZelvCurveIsMonotone256(const uint16_t curve[256]);
// Steps limited to 129 / n ... 129 n engine units, from 0 to 0x8000.
void ZelvCurveSmooth256(uint16_t curve[256], int32_t n);
uint32_t ZelvCurveLookup256(uint32_t x, const uint16_t curve[256]);
void ZelvCurveResample1025(const uint16_t source[256], uint16_t destination[1025]);
void ZelvCurveMakeMonotone1025(uint16_t curve[1025]);
void ZelvCurveInvert1025(uint16_t curve[1025]);
void ZelvCurveResampleInverse(const uint16_t source[256], uint16_t destination[1025]);
uint32_t ZelvCurveLookup1025(const uint16_t curve[1025], uint32_t x);
