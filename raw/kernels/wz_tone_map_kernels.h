// Reference kernels of the local tone map (slots 196, 197 and 202): each
// pixel's log2 luminance moves by an amount built from the upsampled mask
// (how far an edge-preserving smoothing moved it), the shadow, highlight and
// clarity amounts and where the pixel lies in the picture's histogram; its
// three channels are scaled alike. All arithmetic in single precision.
#pragma once

#include <cstdint>

// A line y = slope x + intercept.
struct wz_line32 {
  float slope = 0.0f;
  float intercept = 0.0f;
  float operator()(float x) const { return slope * x + intercept; }
};

struct wz_tone_map_kernel_args {
  float epsilon = 1.0f / 4096.0f;  // floor added before the log
  float logEpsilon = -12.0f;       // log2 epsilon
  float flareEpsilon = 1.0f / 65536.0f;
  float shadows = 0.0f;     // s: Shadows2012 x 0.01
  float highlights = 0.0f;  // h: Highlights2012 x 0.01
  // Slot 196: the clarity weighted by the shadow/highlight balance; slot
  // 197: the plain clarity amount.
  float clarity = 0.0f;
  // Slot 196: the global amount; slot 197: the white shift times the skew
  // strength, from which each pixel's global amount is formed.
  float amount = 0.0f;
  float pivot = 0.0f;
  wz_line32 positionLow, positionHigh;  // histogram position below / above the pivot
  wz_line32 black, white;               // remap lines below / above the pivot
  float headroom = 1.0f;                // weight of the highlight roll-off
  bool toneMapOnly = false;             // slot 197: write the new luminance as grey
};

// Slot 196: in place on three planes sharing rowStep, with the mask plane.
void RefToneMap32(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep, uint32_t rows,
                  uint32_t cols, const wz_tone_map_kernel_args& args);
// Slot 197: the same with local shadow, highlight and clarity planes (null
// when absent; each value in stops, clamped to +-16); no channel comes out
// below 0.
void RefToneMapMasked32(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                        const float* localShadows, int32_t shadowsStep, const float* localHighlights,
                        int32_t highlightsStep, const float* localClarity, int32_t clarityStep, uint32_t rows,
                        uint32_t cols, const wz_tone_map_kernel_args& args);

// Slot 202: each full-resolution pixel at (row0 + r, col0 + c) sits at
// mask-grid position (rowMap[r], colMap[c]) (already clamped inside the 4 x
// 4 neighbourhood's reach); it takes the mean of the 4 x 4 mask values
// around it weighted by the spatial weight of its phase (weights: 32
// phases x 4 taps, per axis) times max((max(0, 1 - 0.05 d^2))^4, floor),
// d the difference of the neighbour's low-resolution log luminance to the
// pixel's own. The mask and low-resolution planes share maskStep and are
// addressed from the mask grid's origin. A pixel whose weights sum to 0
// (only possible with floor 0) takes its own log luminance.
void RefEdgeAwareUpsample32(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                            int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                            const float* rowMap, const float* colMap, const float* weights, float floor);
