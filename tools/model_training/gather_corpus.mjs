// Gathers the classifiers' training corpus from Debian packages (binary: apt-get download, source:
// apt-get source --download-only, needs a deb-src entry) and npm packages (npm pack), as listed in
// corpus_sources.tsv, and splits it by source file into a training and a held-out part:
//
//   node gather_corpus.mjs BUILD_DIR
//
// BUILD_DIR/downloads/  the fetched packages, unpacked (kept, so a second run does not fetch again)
// BUILD_DIR/corpus/{train,heldout}/code/<label>/*, BUILD_DIR/corpus/{train,heldout}/text/*
// BUILD_DIR/corpus/manifest.tsv  label, split, registry, package, version, path, corpus file
//
// Deterministic for the same package versions: files are picked and split by hashes of their
// origin, never by chance or by the order the file system lists them.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? '');
if (!process.argv[2]) {
  console.error('usage: node gather_corpus.mjs BUILD_DIR');
  process.exit(2);
}

const kMaxFilesPerLabel = 500;     // keeps every label within reach of the others
const kMinBytes = 150;
const kMaxBytes = 200 * 1024;
const kHeldOutOneIn = 5;            // one source file in five is held out
const downloads = path.join(build, 'downloads');
const corpus = path.join(build, 'corpus');

const sha1 = (text) => createHash('sha1').update(text).digest('hex');
const run = (cmd, args, cwd) => execFileSync(cmd, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 1 << 28 }).toString();

const rows = fs.readFileSync(path.join(here, 'corpus_sources.tsv'), 'utf8').split('\n')
  .filter((line) => line.trim() && !line.startsWith('#'))
  .map((line) => {
    const [label, registry, pkg, pattern, filter] = line.split('\t');
    return { label, registry, pkg, pattern: new RegExp(pattern), filter };
  });

// Fetches and unpacks one package once; returns { root, version }.
const fetched = new Map();
function fetchPackage(registry, pkg) {
  const key = `${registry}:${pkg}`;
  if (fetched.has(key)) return fetched.get(key);
  const dir = path.join(downloads, registry, pkg.replace(/[@/]/g, '_'));
  const root = path.join(dir, 'tree');
  const done = path.join(dir, 'version');
  if (!fs.existsSync(done)) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(root, { recursive: true });
    let version;
    if (registry === 'deb') {
      run('apt-get', ['download', pkg], dir);
      const deb = fs.readdirSync(dir).find((f) => f.endsWith('.deb'));
      run('dpkg-deb', ['-x', deb, root], dir);
      version = run('dpkg-deb', ['-f', deb, 'Version'], dir).trim();
    } else if (registry === 'deb-src') {
      run('apt-get', ['source', '--download-only', pkg], dir);
      for (const f of fs.readdirSync(dir).filter((f) => /\.orig(-[^.]+)?\.tar\./.test(f) && !f.endsWith('.asc'))) {
        run('tar', ['xf', f, '-C', root], dir);
      }
      const dsc = fs.readdirSync(dir).find((f) => f.endsWith('.dsc'));
      version = /^Version: (.*)$/m.exec(fs.readFileSync(path.join(dir, dsc), 'utf8'))[1];
    } else if (registry === 'npm') {
      const tgz = run('npm', ['pack', pkg, '--silent', '--pack-destination', dir], dir).trim().split('\n').pop();
      run('tar', ['xzf', tgz, '-C', root], dir);
      version = pkg.slice(pkg.lastIndexOf('@') + 1);
    } else {
      throw new Error(`unknown registry ${registry}`);
    }
    fs.writeFileSync(done, version);
  }
  const result = { root, version: fs.readFileSync(done, 'utf8') };
  fetched.set(key, result);
  return result;
}

function* walk(root, rel = '') {
  const entries = fs.readdirSync(path.join(root, rel), { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1));
  for (const e of entries) {
    const p = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) yield* walk(root, p);
    else if (e.isFile()) yield p;
  }
}

// Tree-sitter test corpora hold source between a "====" header and a "---" line.
function treeSitterSnippets(text) {
  const parts = text.split(/^={3,}\n[^\n]*\n={3,}\n/m).slice(1);
  return parts.map((p) => p.split(/^-{3,}$/m)[0].trim()).filter((s) => s.split('\n').length >= 3).join('\n\n') + '\n';
}

// The text of one candidate file as it goes into the corpus, or null when it does not fit.
function contentOf(file, filter) {
  let text;
  if (filter === 'man') {
    try {
      text = run('man', ['-l', '-Tutf8', file], undefined);
    } catch {
      return null;
    }
    text = text.replace(/.\x08/g, '').replace(/\x1b\[[0-9;]*m/g, '');
  } else {
    let bytes = fs.readFileSync(file);
    if (file.endsWith('.gz')) {
      try {
        bytes = zlib.gunzipSync(bytes);
      } catch {
        return null;
      }
    }
    if (bytes.includes(0)) return null;
    text = bytes.toString('utf8');
    if (text.includes('\uFFFD')) text = bytes.toString('latin1');
  }
  if (filter === 'shebang-sh' && !/^#!\s*\S*\/(env\s+)?(ba|da)?sh\b/.test(text)) return null;
  if (filter === 'tree-sitter-corpus') text = treeSitterSnippets(text);
  if (text.length < kMinBytes || text.length > kMaxBytes) return null;
  const lines = text.split('\n');
  // Minified or generated files: many very long lines.
  if (lines.filter((l) => l.length > 300).length > lines.length / 20) return null;
  return text;
}

const candidates = new Map();  // label -> [{...}]
const seen = new Set();        // content hashes: a file seen twice goes in once
for (const row of rows) {
  let pkg;
  try {
    pkg = fetchPackage(row.registry, row.pkg);
  } catch (e) {
    console.error(`skipped ${row.registry} ${row.pkg}: ${String(e.stderr ?? e.message).trim().split('\n').pop()}`);
    continue;
  }
  let count = 0;
  for (const rel of walk(pkg.root)) {
    if (!row.pattern.test(rel)) continue;
    const text = contentOf(path.join(pkg.root, rel), row.filter);
    if (text === null) continue;
    const digest = sha1(text.replace(/\s+/g, ' ').trim());
    if (seen.has(digest)) continue;
    seen.add(digest);
    const origin = `${row.registry}:${row.pkg}:${rel}`;
    if (!candidates.has(row.label)) candidates.set(row.label, []);
    candidates.get(row.label).push({ ...row, version: pkg.version, rel, text, order: sha1(origin) });
    ++count;
  }
  console.log(`${row.label}\t${row.registry}\t${row.pkg}\t${count} files`);
}

// The hand-written corpus of this folder trains too, ten times over (its short, typical
// programs are what users save most); it is never held out.
const kHandWrittenCopies = 10;
const handWritten = path.join(here, 'corpus');
for (const kind of ['code', 'text']) {
  const base = path.join(handWritten, kind);
  if (!fs.existsSync(base)) continue;
  for (const rel of walk(base)) {
    const label = kind === 'code' ? rel.split('/')[0] : 'text';
    if (!candidates.has(label)) candidates.set(label, []);
    candidates.get(label).push({ label, registry: 'repository', pkg: 'tools/model_training/corpus', version: '-',
      rel: `${kind}/${rel}`, text: fs.readFileSync(path.join(base, rel), 'utf8'), order: '', handWritten: true });
  }
}

fs.rmSync(corpus, { recursive: true, force: true });
const manifest = ['label\tsplit\tregistry\tpackage\tversion\tpath\tcorpus_file'];
for (const label of [...candidates.keys()].sort()) {
  const all = candidates.get(label).sort((a, b) => (a.order < b.order ? -1 : a.order > b.order ? 1 : 0));
  const picked = all.filter((c) => c.handWritten).concat(all.filter((c) => !c.handWritten).slice(0, kMaxFilesPerLabel));
  let index = 0;
  const counts = { train: 0, heldout: 0 };
  for (const c of picked) {
    const split = !c.handWritten && parseInt(c.order.slice(0, 8), 16) % kHeldOutOneIn === 0 ? 'heldout' : 'train';
    const kind = label === 'text' ? 'text' : `code/${label}`;
    for (let copy = 0; copy < (c.handWritten ? kHandWrittenCopies : 1); ++copy) {
      const name = `${String(index++).padStart(4, '0')}_${path.basename(c.rel).replace(/[^A-Za-z0-9._-]/g, '_')}`;
      const file = path.join(split, kind, name);
      fs.mkdirSync(path.join(corpus, split, kind), { recursive: true });
      fs.writeFileSync(path.join(corpus, file), c.text);
      manifest.push([label, split, c.registry, c.pkg, c.version, c.rel, file].join('\t'));
    }
    ++counts[split];
  }
  console.log(`label ${label}: ${counts.train} training files, ${counts.heldout} held out (of ${all.length} found)`);
}
fs.writeFileSync(path.join(corpus, 'manifest.tsv'), manifest.join('\n') + '\n');
console.log(`wrote ${path.join(corpus, 'manifest.tsv')}`);
