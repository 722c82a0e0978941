// The whole module, for the exports that need more than XXH32 and XXH64: it
// brings the module's bytes, and moves the instance onto it if those two
// have run on the small module until now (a module of the app that used only
// them ran first). Nothing lives in the old instance between calls.
import '../inline.mjs';
import * as instance from '../gen/wasm/instance.mjs';
import { wasmModule } from '../platform/wasm-source.mjs';

export function onWholeModule() {
  if (instance.started() && instance.current.w.s3_update === undefined) instance.start(wasmModule());
}
