'use strict';
// What the benchmark prints: each row's speeds with their spread, each
// target's verdict, and the Markdown tables of every section, closed by the
// "targets met: X/Y" line.
const os = require('node:os');
const { quick, TRIAL_NS, TRIALS, againstFile } = require('./options.js');
const { median, quantile, pairedRatio } = require('./method.js');
const { SMALL } = require('./inputs.js');

function speed(nsPerOp, kase) {
  return kase.gbps ? kase.bytes / nsPerOp : 1e3 / nsPerOp;  // GB/s or Mop/s
}

function fmt(v) {
  if (!Number.isFinite(v)) return String(v);
  if (v >= 100) return v.toFixed(0);
  if (v >= 10) return v.toFixed(1);
  if (v >= 0.1) return v.toFixed(2);
  return v.toPrecision(2);
}

function cell(samples, kase, unit = '') {
  if (!samples) return '—';
  const speeds = samples.map((ns) => (unit ? 1e3 / ns : speed(ns, kase)));
  return `${fmt(median(speeds))}${unit} (${fmt(quantile(speeds, 0.25))}–${fmt(quantile(speeds, 0.75))})`;
}

// One target's verdict: what it asks, what was measured, whether it is met.
function judgeOne(t, s) {
  if (t.kind === 'ceiling') {
    const v = pairedRatio(s.module, s.ceiling);
    return { text: `time ≤ ${t.limit.toFixed(2)}× ceiling`, measured: `${v.toFixed(3)}×`, met: v <= t.limit };
  }
  if (t.kind === 'raw') {
    const v = pairedRatio(s.raw, s.module);
    return { text: `speed ≥ ${t.limit.toFixed(2)}× raw C`, measured: `${v.toFixed(3)}×`, met: v >= t.limit };
  }
  if (t.kind === 'copy') {
    // The copy hashes the same bytes with the same code after the plain
    // two-call UTF-8 copy, so the ratio is what the module's conversion
    // saves. (Against the floor alone, which hashes nothing, a slow hash of
    // a long string could never win.)
    const v = pairedRatio(s.copy, s.module);
    return { text: `≥ ${t.limit.toFixed(2)}× faster than two-call copy`, measured: `${v.toFixed(2)}× faster`,
      met: v >= t.limit };
  }
  const v = pairedRatio(s.encodeInto, s.module);
  return { text: 'not slower than encodeInto', measured: `${v.toFixed(2)}× encodeInto`, met: v >= 1 };
}

function judge(kase, s) {
  if (kase.targets.length === 0) return { text: '—', measured: '—', met: null };
  const verdicts = kase.targets.map((t) => judgeOne(t, s));
  return {
    text: verdicts.map((v) => v.text).join('; '),
    measured: verdicts.map((v) => v.measured).join('; '),
    met: verdicts.every((v) => v.met),
  };
}

// The whole report, as Markdown: `rows` (the module's cases with their
// verdicts), `cryptoRows`, `styleRows`, and the WebAssembly and file
// sections (each null when not run). `xxh3Path` names the XXH3 code path.
function report({ rows, cryptoRows, styleRows, wasmSection, fileRows, xxh3Path }) {
  const out = [];
  const cpu = os.cpus()[0] ? os.cpus()[0].model.trim() : 'unknown CPU';
  out.push(`Node ${process.version} on ${cpu} (${os.cpus().length} threads); XXH3 code path: ${xxh3Path}; ` +
    `${quick ? 'quick' : 'full'} run, median of ${TRIALS} or more trials of ~${TRIAL_NS / 1e6} ms each ` +
    '(interquartile range in brackets).');
  let met = 0;
  let counted = 0;
  const missed = [];
  // A section of its own (WebAssembly, files): its lines, and its verdicts
  // counted with the rest.
  const section = ({ lines, verdicts }) => {
    out.push('', ...lines);
    for (const v of verdicts) {
      counted++;
      if (v.met) met++;
      else missed.push(`${v.name}: ${v.text}, measured ${v.measured}`);
    }
  };
  // The ceiling is only a ceiling if it is not slower than the plain way.
  let ceilingChecked = 0;
  const ceilingSlower = [];
  if (rows.length) {
    out.push('');
    out.push('Mop/s for small inputs, GB/s (10^9 bytes/s) for 64 KiB and up and for streams. ' +
      'Ceiling: the ideal binding, the fewest Node-API calls that read the same arguments and make the same result ' +
      '(a Buffer: `napi_get_typedarray_info`, which is its type test too; a string: that failed test, its length ' +
      'in UTF-16 units, then its UTF-8 in one call into a stack buffer; a seed: one call if passed; an update: ' +
      '`napi_unwrap`, the view, the hash, `this`), written plainly, with the module\'s own hashing code. ' +
      'Floor: the ceiling\'s Node-API calls, hashing nothing; for Buffers of 64 KiB and up, its calls per second. ' +
      'Plain C: a straightforward C binding of the system\'s libxxhash (`napi_is_typedarray`, then ' +
      '`napi_get_typedarray_info`; a string by the two-call UTF-8 copy; a seed\'s `napi_typeof`, then its value). ' +
      'Raw C: the module\'s hashing code looped in C. ' +
      'Two-call copy (strings, in the targets): the ceiling with the string read as the plain binding reads it. ' +
      'encodeInto (strings of 64 KiB and up): TextEncoder.encodeInto into one reused Uint8Array, then the module\'s ' +
      'hash of that view. ' +
      'Module ÷ ceiling, ceiling ÷ plain: time per call, 1.00 = equal, above 1 = the first is slower. ' +
      'Ratios are medians of the ratios within each round of trials.');
    out.push('');
    if (againstFile) {
      out.push(`Against: ${againstFile}, another build of the module; module ÷ against: time per call.`);
      out.push('');
    }
    out.push('| Case | Unit | Module | Floor | Ceiling | Plain C | Raw C | Module ÷ ceiling | Ceiling ÷ plain | ' +
      `${againstFile ? 'Module ÷ against | ' : ''}Target | Measured | Met |`);
    out.push(`| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ${againstFile ? '---: | ' : ''}--- | ---: | :---: |`);
  }
  for (const { kase, s, verdict } of rows) {
    const unit = kase.gbps ? 'GB/s' : 'Mop/s';
    const ratio = pairedRatio(s.module, s.ceiling).toFixed(3);
    const versusPlain = s.plain ? pairedRatio(s.ceiling, s.plain) : null;
    const mark = verdict.met === null ? '—' : verdict.met ? 'met' : '**not met**';
    if (verdict.met !== null) {
      counted++;
      if (verdict.met) met++;
      else missed.push(`${kase.name}: ${verdict.text}, measured ${verdict.measured}`);
    }
    if (kase.checked) {
      ceilingChecked++;
      if (!(versusPlain <= 1)) ceilingSlower.push(`${kase.name}: ceiling ÷ plain ${versusPlain.toFixed(3)}`);
    }
    // A one-shot floor hashes nothing, so its bytes per second mean nothing:
    // its calls per second are shown instead.
    const floorCell = cell(s.floor, kase, kase.gbps && kase.buffer ? ' Mop/s' : '');
    out.push(`| ${kase.name} | ${unit} | ${cell(s.module, kase)} | ${floorCell} | ${cell(s.ceiling, kase)} | ` +
      `${cell(s.plain, kase)} | ${cell(s.raw, kase)} | ${ratio} | ` +
      `${versusPlain === null ? '—' : versusPlain.toFixed(3)} | ` +
      `${againstFile ? `${s.against ? pairedRatio(s.module, s.against).toFixed(3) : '—'} | ` : ''}` +
      `${verdict.text} | ${verdict.measured} | ${mark} |`);
  }
  if (cryptoRows.length) {
    out.push('');
    out.push('Node\'s crypto.hash (digest as a Buffer) beside the module\'s XXH3-64 on the same input:');
    out.push('');
    out.push('| Input | Unit | md5 | sha1 | XXH3-64 (module) | XXH3-64 ÷ md5 speed | XXH3-64 ÷ sha1 speed |');
    out.push('| --- | --- | ---: | ---: | ---: | ---: | ---: |');
    for (const { kase, s } of cryptoRows) {
      out.push(`| ${kase.name.replace(/^crypto · /, '')} | ${kase.gbps ? 'GB/s' : 'Mop/s'} | ${cell(s.md5, kase)} | ` +
        `${cell(s.sha1, kase)} | ${cell(s.module, kase)} | ${pairedRatio(s.md5, s.module).toFixed(1)}× | ` +
        `${pairedRatio(s.sha1, s.module).toFixed(1)}× |`);
    }
  }
  if (wasmSection) section(wasmSection);
  if (styleRows.length) {
    out.push('');
    out.push('xxhash-napi/extra\'s crypto-style API beside the module call it stands for (ours ÷ baseline: time per op):');
    out.push('');
    out.push('| Case | Unit | Ours | Baseline | Baseline is | Ours ÷ baseline | Target | Met |');
    out.push('| --- | --- | ---: | ---: | --- | ---: | --- | :---: |');
    for (const { kase, s } of styleRows) {
      const v = pairedRatio(s.ours, s.baseline);
      const ok = kase.limit === null ? null : v <= kase.limit;
      if (ok !== null) {
        counted++;
        if (ok) met++;
        else missed.push(`${kase.name}: time ≤ ${kase.limit.toFixed(2)}× ${kase.baselineName}, measured ${v.toFixed(3)}×`);
      }
      out.push(`| ${kase.name} | ${kase.gbps ? 'GB/s' : 'Mop/s'} | ${cell(s.ours, kase)} | ${cell(s.baseline, kase)} | ` +
        `${kase.baselineName} | ${v.toFixed(3)}× | ${ok === null ? '—' : `≤ ${kase.limit.toFixed(2)}×`} | ` +
        `${ok === null ? '—' : ok ? 'met' : '**not met**'} |`);
    }
  }
  if (fileRows) section(fileRows);
  out.push('');
  if (missed.length) {
    out.push('Not met:');
    for (const line of missed) out.push(`- ${line}`);
    out.push('');
  }
  if (ceilingSlower.length) {
    out.push('Ceiling slower than the plain binding:');
    for (const line of ceilingSlower) out.push(`- ${line}`);
    out.push('');
  }
  if (ceilingChecked) {
    out.push(`ceiling not slower than the plain binding: ${ceilingChecked - ceilingSlower.length}/${ceilingChecked} ` +
      `rows of ${SMALL} B and less`);
  }
  out.push(`targets met: ${met}/${counted}`);
  return out.join('\n') + '\n';
}

module.exports = { cell, judge, report };
