# Test sources compiled alone in unity builds: each defines a file-local name
# another file of its program also defines (or leaks a using-directive).
# Putting its body in a namespace named after the file (inside any namespace
# it reopens) lets a file leave the list.
set(KESTRIN_TEST_UNITY_SKIP
  calibration/profiles/GridDetectorRobustnessTest.cpp
  calibration/profiles/GridDetectorTest.cpp
  raw/formats/CanonCR2Test.cpp
  raw/formats/FujiExrMergeTest.cpp
  raw/formats/FujiReaderTest.cpp
  raw/formats/FujiSrMergeTest.cpp
  raw/formats/HasselbladStitchTest.cpp
  raw/formats/KodakRawTest.cpp
  raw/formats/LeafRawTest.cpp
  raw/formats/MakerPeerTest.cpp
  raw/formats/MakerRenderTest.cpp
  raw/formats/MinoltaRawTest.cpp
  raw/formats/ModelDefaultsTest.cpp
  raw/formats/NikonNefTest.cpp
  raw/formats/OlympusDecoderTest.cpp
  raw/formats/OlympusRawTest.cpp
  raw/formats/PanasonicLensCorrectionTest.cpp
  raw/formats/PanasonicRawPeerTest.cpp
  raw/formats/PanasonicRawTest.cpp
  raw/formats/PentaxRawTest.cpp
  raw/formats/PhaseOneCalibrationTest.cpp
  raw/formats/PhaseOneDecoderTest.cpp
  raw/formats/PhaseOneReaderTest.cpp
  raw/formats/SamsungRawTest.cpp
  raw/formats/SonyA100Test.cpp
)
