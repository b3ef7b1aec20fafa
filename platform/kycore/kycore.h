#pragma once

#include <stdint.h>

// The proxy-core library as the service calls it. Every text it returns is
// NUL-terminated, owned by the library and handed back to corvel_xray_free;
// a null result means success.

#if defined(__GNUC__)
#define KYCORE_EXPORT __attribute__((visibility("default")))
#else
#define KYCORE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Called on the core's threads for every outbound socket, before it is used.
typedef void (*corvel_xray_socket_callback)(uintptr_t socket, void *context);
// Called on the core's threads with one log or phase line (or null).
typedef void (*corvel_xray_line_callback)(const char *line, void *context);

KYCORE_EXPORT char *corvel_xray_configure(const char *configJson);
KYCORE_EXPORT char *corvel_xray_start(void);
KYCORE_EXPORT char *corvel_xray_stop(void);
KYCORE_EXPORT char *corvel_xray_setsockcallback(corvel_xray_socket_callback callback, void *context);
KYCORE_EXPORT void corvel_xray_setloghandler(corvel_xray_line_callback callback, void *context);
KYCORE_EXPORT void corvel_xray_setphasehandler_v1(corvel_xray_line_callback callback, void *context,
                                                  uint64_t generation);
KYCORE_EXPORT void corvel_xray_free(char *text);

// The reports the library really makes, as bits: the socket callback for the
// engine's sockets, and phase lines. Looked up by name; a library without
// this export makes every report the exports above describe.
#define CORVEL_XRAY_REPORTS_SOCKETS 0x1u
#define CORVEL_XRAY_REPORTS_PHASES 0x2u
KYCORE_EXPORT uint32_t corvel_xray_reports_v1(void);

typedef void (*corvel_xray_setphasehandler_v1_fn)(corvel_xray_line_callback, void *, uint64_t);
typedef uint32_t (*corvel_xray_reports_v1_fn)(void);

#ifdef __cplusplus
}
#endif
