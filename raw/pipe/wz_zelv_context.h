// The raw engine's own context of the colour engine, started and stopped
// with the engine and guarded by gZelvMutex.
#pragma once

#include <cstdint>

class ZelvGlobals;

// Both are harmless repeats: a second start keeps the context, a second
// stop finds none.
void InitializeZelvEngine();
void TerminateZelvEngine();

// Null outside start and stop.
ZelvGlobals* wz_zelv_context();

// A colour-engine result as an engine error: 'abrt' user cancel, 'memF'
// memory full, any other failure bad format.
void wz_zelv_check(uint32_t status);
