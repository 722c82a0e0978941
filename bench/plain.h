/* The plain binding (plain.c), defined onto `target` by the reference
 * add-on's entry (floor.cc). */
#ifndef XXH_BENCH_PLAIN_H
#define XXH_BENCH_PLAIN_H

#include <node_api.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

bool plain_define(napi_env env, napi_value target);

#ifdef __cplusplus
}
#endif

#endif
