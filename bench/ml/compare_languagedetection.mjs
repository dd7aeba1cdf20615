// Runs @vscode/vscode-languagedetection (its public ModelOperations API) on the held-out snippets
// that evaluate_classifiers wrote, and prints its accuracy beside ours, per label for short
// (1-8 lines) and long (8-60 lines) snippets, per window size, with its most frequent confusions
// and the time per snippet, over the labels both models know:
//
//   node compare_languagedetection.mjs NODE_MODULES_PARENT SNIPPETS_JSON
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [prefix, snippetsFile] = process.argv.slice(2);
if (!snippetsFile) {
  console.error('usage: node compare_languagedetection.mjs NODE_MODULES_PARENT SNIPPETS_JSON');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(prefix), 'index.js'));
const { ModelOperations } = require('@vscode/vscode-languagedetection');

// Its language ids, where they differ from our labels.
const kTheirs = { cs: 'cc', mm: 'm', pm: 'pl' };
// The ids it answers with (from its documentation); our labels outside this set are not compared.
const kKnown = new Set(['bat', 'c', 'cs', 'cpp', 'css', 'coffee', 'erl', 'go', 'html', 'hs', 'java', 'js', 'lua', 'md',
  'matlab', 'mm', 'php', 'pl', 'ps1', 'py', 'r', 'rb', 'rs', 'sql', 'scala', 'sh', 'swift', 'tex', 'ts']);
const shared = new Set([...kKnown].map((id) => kTheirs[id] ?? id));

const { snippets, languageMicrosPerSnippet, prior } = JSON.parse(fs.readFileSync(snippetsFile, 'utf8'));
const model = new ModelOperations();
const newTally = () => ({ total: 0, ours: 0, theirs: 0 });
const perLabel = new Map();   // label -> { short, long }
const perWindow = new Map();  // window -> tally
const perWindowLabel = new Map();  // window -> label -> tally, for the prior-weighted figure
const confusions = { short: new Map(), long: new Map() };
let theirMicros = 0;
let runs = 0;
await model.runModel('warm up: let x = 1;');
for (const s of snippets) {
  if (s.label === 'text' || !shared.has(s.label)) continue;
  const start = process.hrtime.bigint();
  const answers = await model.runModel(s.text);
  theirMicros += Number(process.hrtime.bigint() - start) / 1000;
  ++runs;
  const best = answers.length ? (kTheirs[answers[0].languageId] ?? answers[0].languageId) : '(none)';
  const size = s.short ? 'short' : 'long';
  if (!perLabel.has(s.label)) perLabel.set(s.label, { short: newTally(), long: newTally() });
  if (!perWindow.has(s.window)) perWindow.set(s.window, newTally());
  if (!perWindowLabel.has(s.window)) perWindowLabel.set(s.window, new Map());
  if (!perWindowLabel.get(s.window).has(s.label)) perWindowLabel.get(s.window).set(s.label, newTally());
  for (const t of [perLabel.get(s.label)[size], perWindow.get(s.window), perWindowLabel.get(s.window).get(s.label)]) {
    ++t.total;
    t.ours += s.languageRight ? 1 : 0;
    t.theirs += best === s.label ? 1 : 0;
  }
  if (best !== s.label) confusions[size].set(`${s.label} -> ${best}`, (confusions[size].get(`${s.label} -> ${best}`) ?? 0) + 1);
}

const pct = (n, d) => (d ? ((100 * n) / d).toFixed(1) + '%' : '-');
const cells = (t) => `${pct(t.ours, t.total).padStart(7)} ${pct(t.theirs, t.total).padStart(7)}`;
console.log(`${'label'.padEnd(7)} ${'short: ours'.padStart(15)} ${'theirs'.padStart(7)}   ${'long: ours'.padStart(10)} ${'theirs'.padStart(7)}`);
const sum = { short: newTally(), long: newTally() };
for (const [label, t] of [...perLabel].sort()) {
  console.log(`${label.padEnd(7)} ${' '.repeat(8)}${cells(t.short)}   ${' '.repeat(3)}${cells(t.long)}`);
  for (const size of ['short', 'long']) for (const k of ['total', 'ours', 'theirs']) sum[size][k] += t[size][k];
}
console.log(`${'all'.padEnd(7)} ${' '.repeat(8)}${cells(sum.short)}   ${' '.repeat(3)}${cells(sum.long)}`);
console.log(`\nby lines in the snippet (${perLabel.size} shared labels):`);
for (const [window, t] of [...perWindow].sort((a, b) => parseInt(a[0]) - parseInt(b[0]))) {
  console.log(`  ${window.padEnd(6)} ${String(t.total).padStart(5)} snippets  ours ${pct(t.ours, t.total).padStart(6)}  theirs ${pct(t.theirs, t.total).padStart(6)}`);
}
// Each label's top-1 weighed by the language prior, over the labels both know.
const weighted = (labels, who) => {
  let sum = 0;
  let weights = 0;
  for (const [label, t] of labels) {
    if (!t.total || !(label in prior)) continue;
    sum += (prior[label] * t[who]) / t.total;
    weights += prior[label];
  }
  return weights ? ((100 * sum) / weights).toFixed(1) + '%' : '-';
};
if (prior) {
  console.log('\nprior-weighted, by lines in the snippet:');
  for (const [window, labels] of [...perWindowLabel].sort((a, b) => parseInt(a[0]) - parseInt(b[0]))) {
    console.log(`  ${window.padEnd(6)} ours ${weighted(labels, 'ours').padStart(6)}  theirs ${weighted(labels, 'theirs').padStart(6)}`);
  }
}
for (const size of ['short', 'long']) {
  const top = [...confusions[size]].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, 15);
  console.log(`\ntheir most frequent confusions, ${size}: ${top.map(([pair, n]) => `${pair} (${n})`).join(', ')}`);
}
console.log(`\ntime per snippet: ours ${languageMicrosPerSnippet.toFixed(1)} us, @vscode/vscode-languagedetection ${(theirMicros / runs).toFixed(1)} us`);
