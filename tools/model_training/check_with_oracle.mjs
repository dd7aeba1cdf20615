#!/usr/bin/env node
// Runs a model written by train_models in the reference runtime (the tflite oracle) on the
// token rows of its <model>.check.json and compares the outputs with the trainer's, within 1e-5.
//
//   node check_with_oracle.mjs ORACLE_DIR MODEL.tflite MODEL.check.json
import {execFileSync} from 'node:child_process';
import {readFileSync, writeFileSync, mkdtempSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const [oracleDir, model, checkFile] = process.argv.slice(2);
if (!checkFile) {
  console.error('usage: check_with_oracle.mjs ORACLE_DIR MODEL.tflite MODEL.check.json');
  process.exit(2);
}
const check = JSON.parse(readFileSync(checkFile, 'utf8'));
const runsFile = join(mkdtempSync(join(tmpdir(), 'oracle-')), 'runs.json');
writeFileSync(runsFile, JSON.stringify({runs: check.runs}));
const answer = JSON.parse(execFileSync('node', [join(oracleDir, 'oracle.js'), model, runsFile], {encoding: 'utf8'}));
let worst = 0;
answer.results.forEach((result, i) => {
  if (result.error) throw new Error(`run ${i}: ${result.error}`);
  const got = result.outputs[0].data;
  const want = check.expected[i];
  if (got.length !== want.length) throw new Error(`run ${i}: ${got.length} outputs, expected ${want.length}`);
  got.forEach((v, k) => { worst = Math.max(worst, Math.abs(v - want[k])); });
});
console.log(`${model}: ${answer.results.length} runs, largest difference ${worst.toExponential(2)}`);
process.exit(worst <= 1e-5 ? 0 : 1);
