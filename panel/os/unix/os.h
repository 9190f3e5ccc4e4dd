// Calling convention and export marks of the module on a Linux build.
#pragma once

// The native build has one calling convention, so the host convention mark is empty.
#define EHSI_HOSTCALL

// Only the two linkage records leave the shared object; everything else is hidden.
#define EHSI_EXPORT __attribute__((visibility("default")))

// Record packing: the 32-bit Linux ABI already aligns doubles to 4 bytes inside records, which is
// the host's layout, and a 64-bit build keeps natural alignment (its layout is its own).
#define EHSI_RECORDS_BEGIN
#define EHSI_RECORDS_END
