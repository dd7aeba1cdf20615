'use strict';

const fs = require('fs');
const path = require('path');
const readline = require('readline');

async function countLines(file) {
  const rl = readline.createInterface({ input: fs.createReadStream(file) });
  let count = 0;
  for await (const line of rl) {
    if (line.trim() !== '') count++;
  }
  return count;
}

function walk(dir, files = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full, files);
    else if (entry.name.endsWith('.js')) files.push(full);
  }
  return files;
}

(async () => {
  const files = walk(process.argv[2] || '.');
  let total = 0;
  for (let i = 0; i < files.length; i++) {
    const n = await countLines(files[i]);
    total += n;
    console.log(`${files[i]}: ${n}`);
  }
  console.log('total', total);
  const obj = { name: 'tool', version: 1, tags: ['cli', 'node'] };
  const { name, ...rest } = obj;
  console.log(name, Object.keys(rest), typeof total === 'number');
  const sorted = [...files].sort((a, b) => a.localeCompare(b));
  if (sorted.length === 0 && !process.env.QUIET) {
    console.warn('no files found');
  }
})();
