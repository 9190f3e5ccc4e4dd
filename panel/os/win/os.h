// Calling convention and export marks of the module on the 32-bit Windows build.
#pragma once

// The host calls every routine, callback and mouse handler with stdcall, and the module calls the
// host's services the same way.
#define EHSI_HOSTCALL __attribute__((stdcall))

// The module-definition file names the exports; nothing needs marking in the source.
#define EHSI_EXPORT

// Record packing: the host lays doubles out on 4-byte boundaries inside its records, where this
// compiler would align them to 8.
#define EHSI_RECORDS_BEGIN _Pragma("pack(push, 4)")
#define EHSI_RECORDS_END _Pragma("pack(pop)")
