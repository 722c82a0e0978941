// The whole set of web checks in one call, for a page, a worker or a child:
// the fixture's values, the error table's outcomes (compared by the caller,
// against Node's WebAssembly fallback), and, for the web build, its own
// promises. JSON-safe, so that it crosses page.evaluate and HTTP as it is.
//
//   runAll({ main, extra, fixture, web })  resolves with
//     { conformance: { checked, mismatches }, errors: [{ row, outcome }],
//       web: { checked, mismatches } | null, ms }

import { run } from './conformance.mjs';
import { runErrors } from './errors.mjs';
import { webChecks } from './web-checks.mjs';

export async function runAll({ main, extra, fixture, web = true }) {
  const started = Date.now();
  const guard = async (fn) => {
    try {
      return await fn();
    } catch (e) {
      return { checked: 0, mismatches: [{ row: 'the run itself', got: `a throw of ${e && e.stack ? e.stack : e}`, want: 'no throw' }] };
    }
  };
  const conformance = await guard(() => run({ main, extra, fixture }));
  const errors = await runErrors(main, extra);
  const webResult = web ? await guard(() => webChecks({ main, extra })) : null;
  return { conformance, errors, web: webResult, ms: Date.now() - started };
}
