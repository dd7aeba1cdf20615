// Runs @vscode/vscode-languagedetection (its public ModelOperations API) on the held-out snippets
// that evaluate_classifiers wrote, and prints its accuracy and time per snippet beside ours, over
// the labels both models know:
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

const { snippets, languageMicrosPerSnippet } = JSON.parse(fs.readFileSync(snippetsFile, 'utf8'));
const model = new ModelOperations();
const perLabel = new Map();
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
  const t = perLabel.get(s.label) ?? { total: 0, ours: 0, theirs: 0, answers: new Map() };
  if (best !== s.label) t.answers.set(best, (t.answers.get(best) ?? 0) + 1);
  ++t.total;
  t.ours += s.languageRight ? 1 : 0;
  t.theirs += best === s.label ? 1 : 0;
  perLabel.set(s.label, t);
}

const pct = (n, d) => (d ? ((100 * n) / d).toFixed(1) + '%' : '-');
console.log(`${'label'.padEnd(8)} ${'snippets'.padStart(8)} ${'ours'.padStart(8)} ${'theirs'.padStart(8)}  theirs most taken for`);
let total = 0, ours = 0, theirs = 0;
for (const [label, t] of [...perLabel].sort()) {
  const [wrong, count] = [...t.answers].sort((a, b) => b[1] - a[1])[0] ?? ['', 0];
  console.log(`${label.padEnd(8)} ${String(t.total).padStart(8)} ${pct(t.ours, t.total).padStart(8)} ${pct(t.theirs, t.total).padStart(8)}  ${wrong ? `${wrong} (${count})` : ''}`);
  total += t.total;
  ours += t.ours;
  theirs += t.theirs;
}
console.log(`\nover ${perLabel.size} shared labels, ${total} snippets:`);
console.log(`  ours:                            ${pct(ours, total)} top-1, ${languageMicrosPerSnippet.toFixed(1)} us per snippet`);
console.log(`  @vscode/vscode-languagedetection: ${pct(theirs, total)} top-1, ${(theirMicros / runs).toFixed(1)} us per snippet`);
