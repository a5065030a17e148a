/*
 * Holds the program's table of raw kernels and decides which implementation each slot calls. A
 * slot number is a position, shared by the table's members, the list of names and the entries of
 * the SSE2 list. The active table starts as a copy of the constant reference table; the install
 * function resets it and then, when allowed and supported, overwrites the slots that have an SSE2
 * entry. Slots without a kernel hold a placeholder that stops the program with the slot's number
 * and name. The accessors below treat the table as a plain run of function pointers, which lets
 * one loop work on kernels of differing signatures.
 */
#include "raw/kernels/wz_raw_kernel_table.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/kernels/wz_clarity_kernels.h"
#include "raw/kernels/wz_color_area_kernels.h"
#include "raw/kernels/wz_fuji_kernels.h"
#include "raw/kernels/wz_heal_kernels.h"
#include "raw/kernels/wz_blur_kernels.h"
#include "raw/kernels/wz_copy_area_fast.h"
#include "raw/kernels/wz_edge_aware_kernels.h"
#include "raw/kernels/wz_edge_direction_kernels.h"
#include "raw/kernels/wz_hue_kernels.h"
#include "raw/kernels/wz_label_kernels.h"
#include "raw/kernels/wz_lateral_ca_kernels.h"
#include "raw/kernels/wz_mask_count_kernels.h"
#include "raw/kernels/wz_mask_kernels.h"
#include "raw/kernels/wz_plane_pair_kernels.h"
#include "raw/kernels/wz_radial_warp_kernels.h"
#include "raw/kernels/wz_rank_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/kernels/wz_smooth_kernels.h"
#include "raw/kernels/wz_render_kernels.h"
#include "raw/kernels/wz_resample_kernels.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/kernels/wz_coordinate_kernels.h"
#include "raw/kernels/wz_warp_kernels.h"
#include "raw/kernels/wz_warp_table_kernels.h"
#include "raw/simd/wz_cpu.h"
#include "raw/simd/wz_area_kernels_sse2.h"
#include "raw/simd/wz_bayer_kernels_sse2.h"
#include "raw/simd/wz_bilateral_kernels_sse2.h"
#include "raw/simd/wz_blur_kernels_sse2.h"
#include "raw/simd/wz_camera_kernels_sse2.h"
#include "raw/simd/wz_color_spread_kernels_sse2.h"
#include "raw/simd/wz_coordinate_kernels_sse2.h"
#include "raw/simd/wz_demosaic_kernels_sse2.h"
#include "raw/simd/wz_detail_kernels_sse2.h"
#include "raw/simd/wz_edge_aware_kernels_sse2.h"
#include "raw/simd/wz_exposure_kernels_sse2.h"
#include "raw/simd/wz_gray_kernels_sse2.h"
#include "raw/simd/wz_heal_kernels_sse2.h"
#include "raw/simd/wz_hue_kernels_sse2.h"
#include "raw/simd/wz_hue_sat_map_kernels_sse2.h"
#include "raw/simd/wz_label_kernels_sse2.h"
#include "raw/simd/wz_lateral_ca_kernels_sse2.h"
#include "raw/simd/wz_mask_kernels_sse2.h"
#include "raw/simd/wz_plane_pair_kernels_sse2.h"
#include "raw/simd/wz_radial_warp_kernels_sse2.h"
#include "raw/simd/wz_matrix_kernels_sse2.h"
#include "raw/simd/wz_rank_clamp_kernels_sse2.h"
#include "raw/simd/wz_rank_kernels_sse2.h"
#include "raw/simd/wz_resample_kernels_sse2.h"
#include "raw/simd/wz_sharpen_kernels_sse2.h"
#include "raw/simd/wz_smooth_kernels_sse2.h"
#include "raw/simd/wz_three_tap_kernels_sse2.h"
#include "raw/simd/wz_tone_kernels_sse2.h"
#include "raw/simd/wz_tone_map_kernels_sse2.h"
#include "raw/simd/wz_warp_kernels_sse2.h"
#include "raw/simd/wz_wavelet_kernels_sse2.h"

namespace {

// Indexed by slot, so the order must stay in step with the reference table below. A name belongs
// to the slot and not to the function in it: slot 62 is named Resample32Taps but holds
// RefResampleRows32, and slot 90 is named VignetteThreePlanesS16 but holds RefLightenByMask16. An
// entry too many fails to compile, but one too few only leaves a null pointer at the end, and one
// dropped from the middle shifts the names of all later slots by one.
const char* const kNames[kRawKernelCount] = {
    "MapRow16",
    "MapRowS16",
    "RepairDefectPixelsRow16",
    "FixHotDeadPixelsRow16",
    "InterpolateGreenRow16",
    "InterpolateColorDifferenceRow16",
    "InterpolateRedBlueRow16",
    "DemosaicFujiPassE16",
    "ClassifyEdgeDirectionRow16",
    "BlendByMaskCountRow16",
    "MeasureBayerGradients32",
    "MeasureGradientSpread32",
    "FilterBayerDirectional32",
    "InterpolateColorDifferences32",
    "RefineBayerColors32",
    "RefineBayerColorsCross32",
    "ApplyBayerGains16",
    "ApplyPlaneGains16",
    "DemosaicFujiPassA16",
    "DemosaicFujiPassB16",
    "DemosaicFujiPassC16",
    "DemosaicFujiPassD16",
    "DemosaicFujiPassF16",
    "DemosaicFujiPassG16",
    "DemosaicFujiPassH16",
    "SmoothFujiRow16",
    "SharpenFujiRow16",
    "DemosaicSquarePassA16",
    "DemosaicSquarePassB16",
    "DemosaicSquarePassC16",
    "DemosaicSquarePassD16",
    "InterpolateDoubleHeightRow16",
    "MaxArea8",
    "FindAreaMax16",
    "MaxAreaU32",
    "ApplyColorMatrixS16",
    "ConvertColorArea8To16",
    "ApplyColorMatrix32",
    "MedianFilterRowsS16",
    "MedianFilterColumnsS16",
    "LimitDeviationS16",
    "FlipSignArea16",
    "PinArea32",
    "ConvertArea8ToS16",
    "ConvertArea8To16",
    "ConvertAreaS16To8",
    "ConvertArea16To8",
    "DitherAreaS16To8",
    "DitherArea16To8",
    "ConvertArea8To32",
    "ConvertAreaS16To32",
    "ConvertArea16To32",
    "ConvertArea32To8",
    "DitherArea32To8",
    "ConvertArea32ToS16",
    "ConvertArea32To16",
    "DitherArea32To16",
    "EncodeAreaS16",
    "DecodeAreaS16",
    "DownsampleAreaS16",
    "ResampleRowsS16",
    "FilterColumnsS16",
    "Resample32Taps",
    "FilterColumns32",
    "ResampleNearestS16",
    "InterleaveThreePlanes8",
    "InterleaveThreePlanes16",
    "DeinterleaveThreePlanes8",
    "DeinterleaveThreePlanes16",
    "CopyTransposedS16",
    "MixThreePlanesS16",
    "ResampleRowPlanesS16",
    "SumBelowThreshold16",
    "SumNeutralCandidates16",
    "SumBelowThresholdNeighbors16",
    "ConvertABCtoRGBS16",
    "ConvertABCtoRGB32",
    "ConvertABCtoRGBBlend32",
    "ConvertABCtoRGBLocal32",
    "ConvertABCDtoRGBS16",
    "ConvertABCDtoRGB32",
    "ApplyRampTableS16",
    "ApplyRGBToneS16",
    "ConvertRGBtoYCCS16",
    "ConvertYCCtoRGBS16",
    "ThresholdAreaS16",
    "ClipWarningS16",
    "ConvolveRowsS16",
    "ConvolveColumnsS16",
    "AttenuateDifferenceRowS16",
    "VignetteThreePlanesS16",
    "FilterMinRowsS16",
    "FilterMaxRowsS16",
    "FilterMinColumnsS16",
    "FilterMaxColumnsS16",
    "MinAreaS16",
    "MaxAreaS16",
    "ConvertRGBToHueRange32",
    "ConvertHueRangeToRGB32",
    "AdjustHueSatLum32",
    "IncreaseSaturation32",
    "DecreaseSaturation32",
    "ApplySplitToneTableS16",
    "BlendThreePlanesS16",
    "MixGray32",
    "MarkShadowClipS16",
    "MarkHighlightClipS16",
    "SplatBilateralGrid32",
    "SliceBilateralGrid32",
    "FilterRowSymmetric32",
    "FilterColumnSymmetric32",
    "FilterColumnTaps32",
    "ConvertCameraToGray16",
    "ConvertCameraToGray4Plane16",
    "HistogramAreaRows16",
    "CopyMaskedArea32",
    "BlendHealRatio32",
    "RelaxBiharmonic32",
    "RelaxHarmonicMasked32",
    "RelaxBiharmonicMasked32",
    "SmoothEdgeAware32",
    "SmoothEdgeAwareJoint32",
    "SmoothEdgeAwareDiagonal32",
    "SmoothEdgeAwareChecker32",
    "ForwardWaveletRows32",
    "ForwardWaveletColumns32",
    "InverseWaveletColumns32",
    "InverseWaveletRows32",
    "FilterRankClamp3x3S16",
    "RankFilterRows32",
    "SmoothRowPairs32",
    "SmoothRows3Tap32",
    "SmoothColumns3Tap32",
    "LumaS16",
    "ApplyLocalContrastS16",
    "SharpenLightnessS16",
    "ApplyContrastCurveS16",
    "ApplyHueSatMap32",
    "ApplyHueSatMap3D32",
    "AdjustLuminanceByHue32",
    "AdjustContrastByHue32",
    "RenderEllipseMask32",
    "RenderEllipseRangeMask32",
    "RenderEllipseMaskMax32",
    "RenderEllipseRangeMaskMax32",
    "WeightByDistance32",
    "BlendScreenSigned32",
    "CombineMask32",
    "BlendTowardValue32",
    "RaiseTowardLevel32",
    "LowerTowardLevel32",
    "RenderGradientMask32",
    "AddPlanes32",
    "AddConstantArea32",
    "MultiplyArea32",
    "ScalePlane32",
    "AccumulateScaledPlane32",
    "FillLightLocal32",
    "MultiplyPlanesByGain32",
    "ColorToneChroma32",
    "LocalizedDetailS16",
    "MixPlanes32",
    "WarpRadialS16",
    "WarpRadial32",
    "SharpenRGBS16",
    "SharpenHaloLimitedS16",
    "AddScaledDifferenceS16",
    "SharpenDetailS16",
    "BlendOverlayDetailS16",
    "SmoothEdgeAwareRows32",
    "SmoothEdgeAwareColumns32",
    "SmoothEdgeAwareRowsSpatial32",
    "SmoothEdgeAwareColumnsSpatial32",
    "AddScaledPairS16",
    "SubtractScaledPairS16",
    "BlendPlanesS16",
    "ClassifyNeighborContrastS16",
    "CleanLabelMapS16",
    "MeasureLabelRadiusS16",
    "ClearNearLabelsS16",
    "GrowLabelS16",
    "ChooseDirectionS16",
    "FillCoordinates32",
    "ResampleAtCoordinatesS16",
    "ProjectCoordinates32",
    "DistortCoordinatesRadial32",
    "ScaleCoordinates32",
    "WarpCoordinatesByTable32",
    "MeasureColorSpread32",
    "FilterRow3Tap32",
    "FilterColumn3Tap32",
    "AccumulateLateralCAFit32",
    "AccumulateLateralCASums32",
    "ToneMapRGB32",
    "ToneMapRGBCurves32",
    "ToneMapRGBMasked32",
    "MapLogTone32",
    "MapLogToneMasked32",
    "BoxFilterRows32",
    "BoxFilterColumns32",
    "InvertMaskArea16",
    "AnyOverlapS16",
    "UpsampleEdgeAware32",
};

// A slot whose kernel comes with its first caller. Reaching it is a fault in
// the program, never something to pass over.
template <uint32_t Slot>
[[noreturn]] void MissingKernel() {
  // The slot is a template argument because the function is called through a table pointer and
  // gets nothing that would tell it where it sits; each slot therefore has its own instance that
  // knows its number. Slot 57, for example, reports itself as 57 and EncodeAreaS16. The cast gives
  // %u exactly the type it expects.
  std::fprintf(stderr, "raw kernel slot %u (%s) has no kernel\n", unsigned(Slot), kNames[Slot]);
  // The function is declared noreturn, so it must not reach its closing brace; that would be
  // undefined behaviour. Ending here also keeps a caller from going on with a destination that no
  // kernel has filled.
  std::abort();
}

// Initialised by position: the n-th entry goes to the n-th member of the table type. The compiler
// rejects a kernel whose signature differs from its member's, but two neighbours of the same
// signature can be swapped unnoticed. The number in a placeholder must equal its position, or the
// wrong slot is reported and wz_raw_kernel_is_missing no longer recognises it. Because a
// placeholder takes no arguments, a slot that gains a real kernel with parameters also needs its
// member type changed. One kernel may serve several slots, as RefApplyRampTableS16 does in 81 and
// 102.
constexpr wz_raw_kernel_table kReferenceKernels = {
    RefMapRow16,
    RefMapRowS16,
    MissingKernel<2>,
    RefFixHotDeadPixelsRow16,
    MissingKernel<4>,
    MissingKernel<5>,
    MissingKernel<6>,
    RefDemosaicFujiPassE16,
    RefClassifyEdgeDirectionRow16,
    RefBlendByMaskCountRow16,
    RefMeasureBayerGradients32,
    RefMeasureGradientSpread32,
    RefFilterBayerDirectional32,
    RefInterpolateColorDifferences32,
    RefRefineBayerColors32,
    RefRefineBayerColorsCross32,
    RefApplyBayerGains16,
    RefApplyPlaneGains16,
    RefDemosaicFujiPassA16,
    RefDemosaicFujiPassB16,
    RefDemosaicFujiPassC16,
    RefDemosaicFujiPassD16,
    RefDemosaicFujiPassF16,
    RefDemosaicFujiPassG16,
    RefDemosaicFujiPassH16,
    RefSmoothFujiRow16,
    RefSharpenFujiRow16,
    RefDemosaicSquarePassA16,
    RefDemosaicSquarePassB16,
    RefDemosaicSquarePassC16,
    RefDemosaicSquarePassD16,
    RefInterpolateDoubleHeightRow16,
    RefMaxArea8,
    RefFindAreaMax16,
    RefMaxAreaU32,
    RefApplyColorMatrixS16,
    RefConvertColorArea8To16,
    RefApplyColorMatrix32,
    RefMedianFilterRowsS16,
    RefMedianFilterColumnsS16,
    RefLimitDeviationS16,
    RefFlipSignArea16,
    RefPinArea32,
    RefConvertArea8ToS16,
    RefConvertArea8To16,
    RefConvertAreaS16To8,
    RefConvertArea16To8,
    RefDitherAreaS16To8,
    RefDitherArea16To8,
    RefConvertArea8To32,
    RefConvertAreaS16To32,
    RefConvertArea16To32,
    RefConvertArea32To8,
    RefDitherArea32To8,
    RefConvertArea32ToS16,
    RefConvertArea32To16,
    RefDitherArea32To16,
    MissingKernel<57>,
    MissingKernel<58>,
    RefDownsampleAreaS16,
    RefResampleRowsS16,
    RefFilterColumnsS16,
    RefResampleRows32,
    RefFilterColumns32,
    RefResampleNearestS16,
    RefInterleaveThreePlanes8,
    RefInterleaveThreePlanes16,
    RefDeinterleaveThreePlanes8,
    RefDeinterleaveThreePlanes16,
    RefCopyTransposedS16,
    RefMixThreePlanesS16,
    RefResampleRowPlanesS16,
    RefSumBelowThreshold16,
    RefSumNeutralCandidates16,
    RefSumBelowThresholdNeighbors16,
    RefConvertABCtoRGBS16,
    RefConvertABCtoRGB32,
    RefConvertABCtoRGBBlend32,
    RefConvertABCtoRGBLocal32,
    RefConvertABCDtoRGBS16,
    RefConvertABCDtoRGB32,
    RefApplyRampTableS16,
    RefApplyRGBToneS16,
    RefConvertRGBtoYCCS16,
    RefConvertYCCtoRGBS16,
    RefThresholdAreaS16,
    RefClipWarningS16,
    RefBlurRows16,
    RefBlurColumns16,
    MissingKernel<89>,
    RefLightenByMask16,
    RefFilterMinRows16,
    RefFilterMaxRows16,
    RefFilterMinColumns16,
    RefFilterMaxColumns16,
    MissingKernel<95>,
    MissingKernel<96>,
    RefConvertRGBToHueRange32,
    RefConvertHueRangeToRGB32,
    RefAdjustHueSatLum32,
    RefIncreaseSaturation32,
    RefDecreaseSaturation32,
    RefApplyRampTableS16,
    MissingKernel<103>,
    RefMixGray32,
    MissingKernel<105>,
    MissingKernel<106>,
    RefSplatBilateralGrid32,
    RefSliceBilateralGrid32,
    RefFilterRowSymmetric32,
    RefFilterColumnSymmetric32,
    RefFilterColumnTaps32,
    RefConvertCameraToGray16,
    RefConvertCameraToGray4Plane16,
    RefHistogramAreaRows16,
    RefCopyMaskedArea32,
    RefBlendHealRatio32,
    RefRelaxBiharmonic32,
    RefRelaxHarmonicMasked32,
    RefRelaxBiharmonicMasked32,
    RefSmoothEdgeAware32,
    RefSmoothEdgeAwareJoint32,
    RefSmoothEdgeAwareDiagonal32,
    RefSmoothEdgeAwareChecker32,
    RefForwardWaveletRows32,
    RefForwardWaveletColumns32,
    RefInverseWaveletColumns32,
    RefInverseWaveletRows32,
    RefFilterRankClamp3x3S16,
    RefRankFilterRows32,
    MissingKernel<130>,
    RefSmoothRows3Tap32,
    RefSmoothColumns3Tap32,
    RefLumaS16,
    RefClarityS16,
    RefSharpenLumaS16,
    RefEdgeMaskS16,
    RefApplyHueSatMap32,
    RefApplyHueSatMap3D32,
    RefAdjustLuminanceByHue32,
    RefLocalToneCurve32,
    RefRenderEllipseMask32,
    RefRenderEllipseRangeMask32,
    RefRenderEllipseMaskMax32,
    RefRenderEllipseRangeMaskMax32,
    MissingKernel<145>,
    MissingKernel<146>,
    RefCombineMask32,
    RefBlendTowardValue32,
    MissingKernel<149>,
    MissingKernel<150>,
    RefRenderGradientMask32,
    RefAddPlanes32,
    MissingKernel<153>,
    RefMultiplyPlane32,
    RefScalePlane32,
    RefAccumulateScaledPlane32,
    RefFillLightGain32,
    RefMultiplyPlanesByGain32,
    RefColorToneChroma32,
    RefLocalizedDetailS16,
    RefMixPlanes32,
    RefWarpRadialS16,
    RefWarpRadial32,
    RefOutputSharpenStepS16,
    RefSharpenHaloLimitedS16,
    RefDeblurStepS16,
    RefSharpenCombineS16,
    RefOutputSharpenFinalS16,
    RefSmoothEdgeAwareRows32,
    RefSmoothEdgeAwareColumns32,
    RefSmoothEdgeAwareRowsSpatial32,
    RefSmoothEdgeAwareColumnsSpatial32,
    RefAddScaledPair16,
    RefSubtractScaledPair16,
    RefBlendPlanes16,
    RefClassifyNeighborContrast16,
    RefCleanLabelMap16,
    RefMeasureLabelRadius16,
    RefClearNearLabels16,
    RefGrowLabel16,
    RefChooseDirection16,
    RefCoordinateGrid32,
    RefWarpResample16,
    RefProjectCoordinates32,
    RefDistortCoordinatesRadial32,
    RefScaleCoordinates32,
    RefWarpGridByTable32,
    RefMeasureColorSpread32,
    RefFilter3Rows32,
    RefFilter3Columns32,
    RefAccumulateLateralCAFit32,
    RefAccumulateLateralCASums32,
    RefToneMapRGB32,
    RefToneMapRGBCurves32,
    RefToneMapRGBMasked32,
    RefToneMap32,
    RefToneMapMasked32,
    RefBoxFilterRows32,
    RefBoxFilterColumns32,
    MissingKernel<200>,
    MissingKernel<201>,
    RefEdgeAwareUpsample32,
};

// Function addresses, so the list is filled when the program is loaded.
const wz_sse2_replacement kSSE2Replacements[kSSE2ReplacementCount] = {
    {3, "FixHotDeadPixelsRow16_SSE2", reinterpret_cast<wz_kernel_pending>(FixHotDeadPixelsRow16_SSE2)},
    {8, "ClassifyEdgeDirectionRow16_SSE2", reinterpret_cast<wz_kernel_pending>(ClassifyEdgeDirectionRow16_SSE2)},
    {9, "BlendByMaskCountRow16_SSE2", reinterpret_cast<wz_kernel_pending>(BlendByMaskCountRow16_SSE2)},
    {10, "MeasureBayerGradients32_SSE2", reinterpret_cast<wz_kernel_pending>(MeasureBayerGradients32_SSE2)},
    {11, "MeasureGradientSpread32_SSE2", reinterpret_cast<wz_kernel_pending>(MeasureGradientSpread32_SSE2)},
    {12, "FilterBayerDirectional32_SSE2", reinterpret_cast<wz_kernel_pending>(FilterBayerDirectional32_SSE2)},
    {13, "InterpolateColorDifferences32_SSE2", reinterpret_cast<wz_kernel_pending>(InterpolateColorDifferences32_SSE2)},
    {14, "RefineBayerColors32_SSE2", reinterpret_cast<wz_kernel_pending>(RefineBayerColors32_SSE2)},
    {15, "RefineBayerColorsCross32_SSE2", reinterpret_cast<wz_kernel_pending>(RefineBayerColorsCross32_SSE2)},
    {16, "ApplyBayerGains16_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyBayerGains16_SSE2)},
    {17, "ApplyPlaneGains16_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyPlaneGains16_SSE2)},
    {33, "FindAreaMax16_SSE2", reinterpret_cast<wz_kernel_pending>(FindAreaMax16_SSE2)},
    {35, "ApplyColorMatrixS16_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyColorMatrixS16_SSE2)},
    {36, "ConvertColorArea8To16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertColorArea8To16_SSE2)},
    {37, "ApplyColorMatrix32_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyColorMatrix32_SSE2)},
    {38, "MedianFilterRowsS16_SSE2", reinterpret_cast<wz_kernel_pending>(MedianFilterRowsS16_SSE2)},
    {39, "MedianFilterColumnsS16_SSE2", reinterpret_cast<wz_kernel_pending>(MedianFilterColumnsS16_SSE2)},
    {40, "LimitDeviationS16_SSE2", reinterpret_cast<wz_kernel_pending>(LimitDeviationS16_SSE2)},
    {41, "FlipSignArea16_SSE2", reinterpret_cast<wz_kernel_pending>(FlipSignArea16_SSE2)},
    {42, "PinArea32_SSE2", reinterpret_cast<wz_kernel_pending>(PinArea32_SSE2)},
    {43, "ConvertArea8ToS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea8ToS16_SSE2)},
    {44, "ConvertArea8To16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea8To16_SSE2)},
    {45, "ConvertAreaS16To8_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertAreaS16To8_SSE2)},
    {46, "ConvertArea16To8_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea16To8_SSE2)},
    {49, "ConvertArea8To32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea8To32_SSE2)},
    {50, "ConvertAreaS16To32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertAreaS16To32_SSE2)},
    {51, "ConvertArea16To32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea16To32_SSE2)},
    {52, "ConvertArea32To8_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea32To8_SSE2)},
    {54, "ConvertArea32ToS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea32ToS16_SSE2)},
    {55, "ConvertArea32To16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertArea32To16_SSE2)},
    {60, "ResampleRowsS16_SSE2", reinterpret_cast<wz_kernel_pending>(ResampleRowsS16_SSE2)},
    {61, "FilterColumnsS16_SSE2", reinterpret_cast<wz_kernel_pending>(FilterColumnsS16_SSE2)},
    {63, "FilterColumns32_SSE2", reinterpret_cast<wz_kernel_pending>(FilterColumns32_SSE2)},
    {71, "ResampleRowPlanesS16_SSE2", reinterpret_cast<wz_kernel_pending>(ResampleRowPlanesS16_SSE2)},
    {75, "ConvertABCtoRGBS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertABCtoRGBS16_SSE2)},
    {76, "ConvertABCtoRGB32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertABCtoRGB32_SSE2)},
    {77, "ConvertABCtoRGBBlend32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertABCtoRGBBlend32_SSE2)},
    {78, "ConvertABCtoRGBLocal32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertABCtoRGBLocal32_SSE2)},
    {79, "ConvertABCDtoRGBS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertABCDtoRGBS16_SSE2)},
    {80, "ConvertABCDtoRGB32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertABCDtoRGB32_SSE2)},
    {82, "ApplyRGBToneS16_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyRGBToneS16_SSE2)},
    {83, "ConvertRGBtoYCCS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertRGBtoYCCS16_SSE2)},
    {84, "ConvertYCCtoRGBS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertYCCtoRGBS16_SSE2)},
    {87, "ConvolveRowsS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvolveRowsS16_SSE2)},
    {88, "ConvolveColumnsS16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvolveColumnsS16_SSE2)},
    {91, "FilterMinRowsS16_SSE2", reinterpret_cast<wz_kernel_pending>(FilterMinRowsS16_SSE2)},
    {92, "FilterMaxRowsS16_SSE2", reinterpret_cast<wz_kernel_pending>(FilterMaxRowsS16_SSE2)},
    {93, "FilterMinColumnsS16_SSE2", reinterpret_cast<wz_kernel_pending>(FilterMinColumnsS16_SSE2)},
    {94, "FilterMaxColumnsS16_SSE2", reinterpret_cast<wz_kernel_pending>(FilterMaxColumnsS16_SSE2)},
    {97, "ConvertRGBToHueRange32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertRGBToHueRange32_SSE2)},
    {98, "ConvertHueRangeToRGB32_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertHueRangeToRGB32_SSE2)},
    {99, "AdjustHueSatLum32_SSE2", reinterpret_cast<wz_kernel_pending>(AdjustHueSatLum32_SSE2)},
    {100, "IncreaseSaturation32_SSE2", reinterpret_cast<wz_kernel_pending>(IncreaseSaturation32_SSE2)},
    {101, "DecreaseSaturation32_SSE2", reinterpret_cast<wz_kernel_pending>(DecreaseSaturation32_SSE2)},
    {104, "MixGray32", reinterpret_cast<wz_kernel_pending>(RefMixGray32)},
    {107, "SplatBilateralGrid32_SSE2", reinterpret_cast<wz_kernel_pending>(SplatBilateralGrid32_SSE2)},
    {108, "SliceBilateralGrid32_SSE2", reinterpret_cast<wz_kernel_pending>(SliceBilateralGrid32_SSE2)},
    {112, "ConvertCameraToGray16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertCameraToGray16_SSE2)},
    {113, "ConvertCameraToGray4Plane16_SSE2", reinterpret_cast<wz_kernel_pending>(ConvertCameraToGray4Plane16_SSE2)},
    {116, "BlendHealRatio32_SSE2", reinterpret_cast<wz_kernel_pending>(BlendHealRatio32_SSE2)},
    {117, "RelaxBiharmonic32_SSE2", reinterpret_cast<wz_kernel_pending>(RelaxBiharmonic32_SSE2)},
    {118, "RelaxHarmonicMasked32_SSE2", reinterpret_cast<wz_kernel_pending>(RelaxHarmonicMasked32_SSE2)},
    {119, "RelaxBiharmonicMasked32_SSE2", reinterpret_cast<wz_kernel_pending>(RelaxBiharmonicMasked32_SSE2)},
    {120, "SmoothEdgeAware32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAware32_SSE2)},
    {121, "SmoothEdgeAwareJoint32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareJoint32_SSE2)},
    {122, "SmoothEdgeAwareDiagonal32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareDiagonal32_SSE2)},
    {123, "SmoothEdgeAwareChecker32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareChecker32_SSE2)},
    {124, "ForwardWaveletRows32_SSE2", reinterpret_cast<wz_kernel_pending>(ForwardWaveletRows32_SSE2)},
    {125, "ForwardWaveletColumns32_SSE2", reinterpret_cast<wz_kernel_pending>(ForwardWaveletColumns32_SSE2)},
    {126, "InverseWaveletColumns32_SSE2", reinterpret_cast<wz_kernel_pending>(InverseWaveletColumns32_SSE2)},
    {127, "InverseWaveletRows32_SSE2", reinterpret_cast<wz_kernel_pending>(InverseWaveletRows32_SSE2)},
    {128, "FilterRankClamp3x3S16_SSE2", reinterpret_cast<wz_kernel_pending>(FilterRankClamp3x3S16_SSE2)},
    {131, "SmoothRows3Tap32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothRows3Tap32_SSE2)},
    {132, "SmoothColumns3Tap32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothColumns3Tap32_SSE2)},
    {134, "ApplyLocalContrastS16_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyLocalContrastS16_SSE2)},
    {135, "SharpenLightnessS16_SSE2", reinterpret_cast<wz_kernel_pending>(SharpenLightnessS16_SSE2)},
    {136, "ApplyContrastCurveS16_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyContrastCurveS16_SSE2)},
    {137, "ApplyHueSatMap32_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyHueSatMap32_SSE2)},
    {138, "ApplyHueSatMap3D32_SSE2", reinterpret_cast<wz_kernel_pending>(ApplyHueSatMap3D32_SSE2)},
    {141, "RenderEllipseMask32_SSE2", reinterpret_cast<wz_kernel_pending>(RenderEllipseMask32_SSE2)},
    {142, "RenderEllipseRangeMask32_SSE2", reinterpret_cast<wz_kernel_pending>(RenderEllipseRangeMask32_SSE2)},
    {143, "RenderEllipseMaskMax32_SSE2", reinterpret_cast<wz_kernel_pending>(RenderEllipseMaskMax32_SSE2)},
    {144, "RenderEllipseRangeMaskMax32_SSE2", reinterpret_cast<wz_kernel_pending>(RenderEllipseRangeMaskMax32_SSE2)},
    {147, "CombineMask32_SSE2", reinterpret_cast<wz_kernel_pending>(CombineMask32_SSE2)},
    {148, "BlendTowardValue32_SSE2", reinterpret_cast<wz_kernel_pending>(BlendTowardValue32_SSE2)},
    {151, "RenderGradientMask32_SSE2", reinterpret_cast<wz_kernel_pending>(RenderGradientMask32_SSE2)},
    {152, "AddPlanes32_SSE2", reinterpret_cast<wz_kernel_pending>(AddPlanes32_SSE2)},
    {155, "ScalePlane32_SSE2", reinterpret_cast<wz_kernel_pending>(ScalePlane32_SSE2)},
    {156, "AccumulateScaledPlane32_SSE2", reinterpret_cast<wz_kernel_pending>(AccumulateScaledPlane32_SSE2)},
    {158, "MultiplyPlanesByGain32_SSE2", reinterpret_cast<wz_kernel_pending>(MultiplyPlanesByGain32_SSE2)},
    {161, "MixPlanes32_SSE2", reinterpret_cast<wz_kernel_pending>(MixPlanes32_SSE2)},
    {162, "WarpRadialS16_SSE2", reinterpret_cast<wz_kernel_pending>(WarpRadialS16_SSE2)},
    {164, "SharpenRGBS16_SSE2", reinterpret_cast<wz_kernel_pending>(SharpenRGBS16_SSE2)},
    {165, "SharpenHaloLimitedS16_SSE2", reinterpret_cast<wz_kernel_pending>(SharpenHaloLimitedS16_SSE2)},
    {166, "AddScaledDifferenceS16_SSE2", reinterpret_cast<wz_kernel_pending>(AddScaledDifferenceS16_SSE2)},
    {167, "SharpenDetailS16_SSE2", reinterpret_cast<wz_kernel_pending>(SharpenDetailS16_SSE2)},
    {168, "BlendOverlayDetailS16_SSE2", reinterpret_cast<wz_kernel_pending>(BlendOverlayDetailS16_SSE2)},
    {169, "SmoothEdgeAwareRows32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareRows32_SSE2)},
    {170, "SmoothEdgeAwareColumns32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareColumns32_SSE2)},
    {171, "SmoothEdgeAwareRowsSpatial32_SSE2", reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareRowsSpatial32_SSE2)},
    {172, "SmoothEdgeAwareColumnsSpatial32_SSE2",
     reinterpret_cast<wz_kernel_pending>(SmoothEdgeAwareColumnsSpatial32_SSE2)},
    {173, "AddScaledPairS16_SSE2", reinterpret_cast<wz_kernel_pending>(AddScaledPairS16_SSE2)},
    {174, "SubtractScaledPairS16_SSE2", reinterpret_cast<wz_kernel_pending>(SubtractScaledPairS16_SSE2)},
    {175, "BlendPlanesS16_SSE2", reinterpret_cast<wz_kernel_pending>(BlendPlanesS16_SSE2)},
    {176, "ClassifyNeighborContrastS16_SSE2", reinterpret_cast<wz_kernel_pending>(ClassifyNeighborContrastS16_SSE2)},
    {177, "CleanLabelMapS16_SSE2", reinterpret_cast<wz_kernel_pending>(CleanLabelMapS16_SSE2)},
    {178, "MeasureLabelRadiusS16_SSE2", reinterpret_cast<wz_kernel_pending>(MeasureLabelRadiusS16_SSE2)},
    {179, "ClearNearLabelsS16_SSE2", reinterpret_cast<wz_kernel_pending>(ClearNearLabelsS16_SSE2)},
    {180, "GrowLabelS16_SSE2", reinterpret_cast<wz_kernel_pending>(GrowLabelS16_SSE2)},
    {181, "ChooseDirectionS16_SSE2", reinterpret_cast<wz_kernel_pending>(ChooseDirectionS16_SSE2)},
    {182, "FillCoordinates32_SSE2", reinterpret_cast<wz_kernel_pending>(FillCoordinates32_SSE2)},
    {183, "ResampleAtCoordinatesS16_SSE2", reinterpret_cast<wz_kernel_pending>(ResampleAtCoordinatesS16_SSE2)},
    {184, "ProjectCoordinates32_SSE2", reinterpret_cast<wz_kernel_pending>(ProjectCoordinates32_SSE2)},
    {185, "DistortCoordinatesRadial32_SSE2", reinterpret_cast<wz_kernel_pending>(DistortCoordinatesRadial32_SSE2)},
    {186, "ScaleCoordinates32_SSE2", reinterpret_cast<wz_kernel_pending>(ScaleCoordinates32_SSE2)},
    {187, "WarpCoordinatesByTable32_SSE2", reinterpret_cast<wz_kernel_pending>(WarpCoordinatesByTable32_SSE2)},
    {188, "MeasureColorSpread32_SSE2", reinterpret_cast<wz_kernel_pending>(MeasureColorSpread32_SSE2)},
    {189, "FilterRow3Tap32_SSE2", reinterpret_cast<wz_kernel_pending>(FilterRow3Tap32_SSE2)},
    {190, "FilterColumn3Tap32_SSE2", reinterpret_cast<wz_kernel_pending>(FilterColumn3Tap32_SSE2)},
    {191, "AccumulateLateralCAFit32_SSE2", reinterpret_cast<wz_kernel_pending>(AccumulateLateralCAFit32_SSE2)},
    {193, "ToneMapRGB32_SSE2", reinterpret_cast<wz_kernel_pending>(ToneMapRGB32_SSE2)},
    {194, "ToneMapRGBCurves32_SSE2", reinterpret_cast<wz_kernel_pending>(ToneMapRGBCurves32_SSE2)},
    {195, "ToneMapRGBMasked32_SSE2", reinterpret_cast<wz_kernel_pending>(ToneMapRGBMasked32_SSE2)},
    {196, "MapLogTone32_SSE2", reinterpret_cast<wz_kernel_pending>(MapLogTone32_SSE2)},
    {197, "MapLogToneMasked32_SSE2", reinterpret_cast<wz_kernel_pending>(MapLogToneMasked32_SSE2)},
    {202, "UpsampleEdgeAware32_SSE2", reinterpret_cast<wz_kernel_pending>(UpsampleEdgeAware32_SSE2)},
};

}  // namespace

// Constant-initialised, so that it holds the reference kernels before any
// static constructor of any file can call through it.
constinit wz_raw_kernel_table gWZRawKernelTable = kReferenceKernels;

// Gives the constant reference set, not the active table, so what it returns stays the same
// whatever has been installed or set since. The reference points to static storage and remains
// valid for the whole run. Going through it calls a reference kernel even while the active slot
// holds an SSE2 one; a slot without a kernel still aborts.
const wz_raw_kernel_table& wz_raw_kernel_table_saved() { return kReferenceKernels; }

// Reads one slot of either table as an untyped kernel pointer. The result is good for comparing,
// storing or passing to wz_set_raw_kernel_slot; to call it, cast it back to the slot's own
// function type first, since calling through any other type is undefined. The pointer is a copy,
// so a later install does not change a value already fetched.
wz_kernel_pending wz_raw_kernel_slot(const wz_raw_kernel_table& table, uint32_t slot) {
  // The highest valid slot is kRawKernelCount - 1. Beyond it the offset below would run past the
  // table, so the answer is null, which callers have to test for when the slot number is not known
  // to be in range.
  if (slot >= kRawKernelCount) return nullptr;
  // Left without a value because the copy below fills all of its bytes. Its size is also the
  // stride of the table, so both the offset and the length are taken from it rather than from a
  // written-out number.
  wz_kernel_pending kernel;
  // The members have differing function pointer types, so the table cannot be indexed as an array;
  // copying the bytes avoids reading a member through a type it does not have. This holds only
  // while the table consists of nothing but function pointers of one size without gaps. With
  // 8-byte pointers slot 40 lies at byte 320. A member of another size put in between would shift
  // every slot after it.
  std::memcpy(&kernel, reinterpret_cast<const unsigned char*>(&table) + slot * sizeof kernel, sizeof kernel);
  // For an unfilled slot of the reference table this is the address of its placeholder, not null,
  // so a null test alone does not tell whether a kernel exists; wz_raw_kernel_is_missing answers
  // that.
  return kernel;
}

// The counterpart of wz_raw_kernel_slot, for any table the caller may modify. The compiler can no
// longer check the signature here: the pointer must have been cast from a function of exactly the
// slot's type, or a later call through the typed member is undefined. The store is a plain one
// without a lock, so no other thread should be calling through the table meanwhile.
void wz_set_raw_kernel_slot(wz_raw_kernel_table& table, uint32_t slot, wz_kernel_pending kernel) {
  // A slot outside the table is ignored without any report, so a wrong number in a caller shows
  // only in that the kernel it meant to replace stays in use.
  if (slot >= kRawKernelCount) return;
  // Relies on the same gapless layout as the read above, and the two must use the same offset for
  // a value that was set to be read back. A null kernel is stored like any other value; the
  // install loop filters those out before it gets here.
  std::memcpy(reinterpret_cast<unsigned char*>(&table) + slot * sizeof kernel, &kernel, sizeof kernel);
}

// Out of range gives an empty string and not null, so the result can go straight to a %s. The text
// is static and must not be freed. It names the slot, whichever kernel is installed there; the
// names of the SSE2 functions are in the replacement list.
const char* wz_raw_kernel_name(uint32_t slot) { return slot < kRawKernelCount ? kNames[slot] : ""; }

namespace {

// A slot number known only at run time cannot be a template argument, so the placeholders of all
// slots are laid out in an array that can then be indexed with one. The index sequence supplies
// the numbers 0 to sizeof...(I) - 1 as compile-time constants, and being constexpr the function
// leaves no work for the first call.
template <size_t... I>
constexpr std::array<wz_kernel_pending, sizeof...(I)> MissingKernels(std::index_sequence<I...>) {
  // The pack expands to one address per slot: for a sequence of three it reads MissingKernel<0>,
  // MissingKernel<1>, MissingKernel<2>. Element n is thus the very function the reference table
  // names as MissingKernel<n>, which is what makes a comparison of addresses meaningful. Taking
  // the addresses also creates an instance for slots that do have a kernel.
  return {MissingKernel<uint32_t(I)>...};
}

}  // namespace

// Asks whether the reference set lacks a kernel for the slot, without calling anything. It looks
// at the constant table and not at the active one, so a kernel set by hand in a missing slot does
// not change the answer. No slot with a placeholder has an entry in the SSE2 list either, so these
// slots still abort after an install with SSE2.
bool wz_raw_kernel_is_missing(uint32_t slot) {
  // Built by the compiler from the same count that bounds the table, so the array grows with the
  // table and each slot below the limit has its element.
  static constexpr auto kMissing = MissingKernels(std::make_index_sequence<kRawKernelCount>());
  // The range test comes first because it guards the index into kMissing. Slot 2 holds
  // MissingKernel<2>, equal to element 2, and gives true; slot 3 holds RefFixHotDeadPixelsRow16
  // and gives false. A slot past the end also gives false, so false does not by itself mean that a
  // kernel exists.
  return slot < kRawKernelCount && wz_raw_kernel_slot(kReferenceKernels, slot) == kMissing[slot];
}

// Points to the first of kSSE2ReplacementCount entries; there is no end marker, so callers must
// use that count. The list is sorted by slot but not indexed by it: the first entry is for slot 3
// and the second for slot 8. Slot 104 is listed with the reference kernel itself, so a listed slot
// need not differ from the reference. Code that runs before this file's static data is set up may
// find the entries still zero.
const wz_sse2_replacement* wz_sse2_replacements() { return kSSE2Replacements; }

// Sets up both kernel tables from scratch, so it can be called again, for instance with false
// after true to return the raw slots to the reference kernels. It writes the global tables without
// a lock and passes through a state where only reference kernels are present, so it belongs at a
// point where no other thread is running kernels.
void wz_install_raw_kernels(bool allowSSE2) {
  // Copies the whole table, which also discards anything put there through wz_set_raw_kernel_slot.
  // Without this step a second call with SSE2 disallowed would leave the replacements of the first
  // one in place.
  gWZRawKernelTable = kReferenceKernels;
  // Comes before the three assignments below so that they have the last word on the members they
  // set. Everything else in that table, such as the CopyBytes used by the wavelet rows, is left as
  // this call leaves it.
  dng_restore_kernel_table();
  // These three copies stand above the SSE2 test, so they are installed on every call, including
  // one with allowSSE2 false. A run meant to use only reference kernels in the raw table therefore
  // still copies areas with the fast forms.
  gDNGKernelTable.CopyArea8 = CopyArea8_Fast;
  gDNGKernelTable.CopyArea16 = CopyArea16_Fast;
  gDNGKernelTable.CopyArea32 = CopyArea32_Fast;
  // With allowSSE2 false the processor is not even queried. Either condition leaves the function
  // with a complete table of reference kernels, so returning early is a normal outcome and not an
  // error.
  if (!allowSSE2 || !wz_cpu_current().SSE2) return;
  // Only listed slots change; the others keep the reference kernel, so the table is usually mixed:
  // slot 162 gets an SSE2 form while 163 does not, and likewise 128 and 129. The null test passes
  // over entries that hold no function, such as trailing ones if the list were shorter than its
  // declared count; storing those would replace a working kernel with a null pointer.
  for (const wz_sse2_replacement& r : kSSE2Replacements)
    if (r.kernel) wz_set_raw_kernel_slot(gWZRawKernelTable, r.slot, r.kernel);
}
