// Gathers the classifiers' training corpus from Debian packages (binary: apt-get download, source:
// apt-get source --download-only, needs a deb-src entry), npm packages (npm pack) and public
// repositories at pinned commits (their git directories in REPOSITORY_MIRRORS, by default
// BUILD_DIR/mirrors), as listed in corpus_sources.tsv, and splits it by project into a training
// and a held-out part:
//
//   node gather_corpus.mjs BUILD_DIR
//
// BUILD_DIR/downloads/  the fetched packages, unpacked (kept, so a second run does not fetch again)
// BUILD_DIR/corpus/{train,heldout}/code/<label>/*, BUILD_DIR/corpus/{train,heldout}/text/*
// BUILD_DIR/corpus/manifest.tsv  label, split, registry, package, version, path, corpus file
// BUILD_DIR/corpus/versions.tsv  registry, package, version of every package used
//
// A package is one project: all its files are either trained on or held out, for every label,
// so the held-out figure is that of projects the models have never seen (a split by file would
// put a project's names, headers and style on both sides).
//
// Deterministic for the same package versions: files and held-out packages are picked by hashes
// of their names, never by chance or by the order the file system lists them. Debian packages are
// fetched at the versions of corpus_versions.tsv when it names them.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';
import zlib from 'node:zlib';
import { promisify } from 'node:util';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? '');
if (!process.argv[2]) {
  console.error('usage: node gather_corpus.mjs BUILD_DIR');
  process.exit(2);
}

const kMaxFilesPerPackage = 60;     // no single project dominates a label
const kMaxFilesPerLabel = 1200;
const kMinBytes = 150;
const kMaxBytes = 200 * 1024;
const kHeldOutShare = 0.25;         // about a quarter of each label's projects is held out,
const kMaxHeldOutFiles = 0.4;       // but never so much that a label keeps too little to learn from
const kFetchesAtOnce = 3;           // the machine is shared
const kFetchTimeoutMs = 10 * 60 * 1000;
const downloads = path.join(build, 'downloads');
const corpus = path.join(build, 'corpus');

const sha1 = (text) => createHash('sha1').update(text).digest('hex');
const execFileAsync = promisify(execFile);
const run = async (cmd, args, cwd) =>
  (await execFileAsync(cmd, args, { cwd, maxBuffer: 1 << 28, timeout: kFetchTimeoutMs })).stdout.toString();

const readTsv = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '').split('\n')
  .filter((line) => line.trim() && !line.startsWith('#'))
  .map((line) => line.split('\t'));

const rows = readTsv(path.join(here, 'corpus_sources.tsv')).map(([label, registry, pkg, pattern, filter]) =>
  ({ label, registry, pkg, pattern: new RegExp(pattern), filter }));
const pinned = new Map(readTsv(path.join(here, 'corpus_versions.tsv')).map(([registry, pkg, version]) =>
  [`${registry}:${pkg}`, version]));

// Where the git directories of public repositories are (see the 'git' registry below).
const mirrors = path.resolve(process.env.REPOSITORY_MIRRORS ?? path.join(build, 'mirrors'));

// Writes the files of one commit that are no larger than the corpus takes into root: their
// blobs are read in one stream (git cat-file --batch), so a snapshot that lacks its largest files
// still gives the rest.
async function extractCommit(gitDir, commit, root) {
  const listing = await run('git', ['--git-dir', gitDir, 'ls-tree', '-r', '-z', '--long', commit], undefined);
  const wanted = [];
  for (const entry of listing.split('\0')) {
    const m = /^\d+ blob ([0-9a-f]+)\s+(\d+)\t(.*)$/s.exec(entry);
    if (m && Number(m[2]) <= kMaxBytes) wanted.push({ id: m[1], size: Number(m[2]), rel: m[3] });
  }
  const { spawn } = await import('node:child_process');
  const reader = spawn('git', ['--git-dir', gitDir, 'cat-file', '--batch'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const chunks = [];
  reader.stdout.on('data', (c) => chunks.push(c));
  const closed = new Promise((resolve, reject) => reader.on('close', (code) => (code === 0 ? resolve() : reject(new Error(`git cat-file ended with ${code}`)))));
  reader.stdin.end(wanted.map((w) => `${w.id}\n`).join(''));
  await closed;
  const out = Buffer.concat(chunks);
  let at = 0;
  for (const w of wanted) {
    const header = out.toString('latin1', at, out.indexOf(10, at));
    at += header.length + 1;
    if (header.endsWith(' missing')) continue;
    const size = Number(header.split(' ')[2]);
    const file = path.join(root, w.rel);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, out.subarray(at, at + size));
    at += size + 1;
  }
}

// Fetches and unpacks one package once; resolves to { root, version }.
async function fetchPackage(registry, pkg) {
  const dir = path.join(downloads, registry, pkg.replace(/[@/]/g, '_'));
  const root = path.join(dir, 'tree');
  const done = path.join(dir, 'version');
  if (!fs.existsSync(done)) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(root, { recursive: true });
    const pin = pinned.get(`${registry}:${pkg}`);
    const wanted = pin ? `${pkg}=${pin}` : pkg;
    let version;
    if (registry === 'deb') {
      await run('apt-get', ['download', wanted], dir);
      const deb = fs.readdirSync(dir).find((f) => f.endsWith('.deb'));
      await run('dpkg-deb', ['-x', deb, root], dir);
      version = (await run('dpkg-deb', ['-f', deb, 'Version'], dir)).trim();
    } else if (registry === 'deb-src') {
      // The upstream tarball is all the corpus needs: a missing Debian diff is no reason to stop.
      const fetchError = await run('apt-get', ['source', '--download-only', wanted], dir).then(() => null, (e) => e);
      const tarballs = fs.readdirSync(dir)
        .filter((f) => /\.tar\.(gz|xz|bz2|lzma)$/.test(f) && !/\.debian\.tar\./.test(f));
      if (tarballs.length === 0 && fetchError) throw fetchError;
      for (const f of tarballs) await run('tar', ['xf', f, '-C', root], dir);
      const dsc = fs.readdirSync(dir).find((f) => f.endsWith('.dsc'));
      version = /^Version: (.*)$/m.exec(fs.readFileSync(path.join(dir, dsc), 'utf8'))[1];
    } else if (registry === 'git') {
      // A public repository at a pinned commit ("owner/name@commit"), from its git directory as
      // the fetch tool lays it out (REPOSITORY_MIRRORS/owner+name/repo): the files of that commit
      // small enough for the corpus, without a work tree.
      const [name, commit] = pkg.split('@');
      const repo = path.join(mirrors, name.replace('/', '+'), 'repo');
      const gitDir = fs.existsSync(path.join(repo, '.git')) ? path.join(repo, '.git') : repo;
      if (!fs.existsSync(gitDir)) throw new Error(`no git directory at ${gitDir}: bring ${name} first`);
      await extractCommit(gitDir, commit, root);
      version = commit;
    } else if (registry === 'npm') {
      const tgz = (await run('npm', ['pack', pkg, '--silent', '--pack-destination', dir], dir)).trim().split('\n').pop();
      await run('tar', ['xzf', tgz, '-C', root], dir);
      version = pkg.slice(pkg.lastIndexOf('@') + 1);
    } else {
      throw new Error(`unknown registry ${registry}`);
    }
    fs.writeFileSync(done, version);
  }
  return { root, version: fs.readFileSync(done, 'utf8') };
}

// Every package once, a few at a time; a package that cannot be had is reported and left out.
const packages = new Map();
{
  const keys = [...new Set(rows.map((r) => `${r.registry}\t${r.pkg}`))];
  let next = 0;
  const worker = async () => {
    while (next < keys.length) {
      const key = keys[next++];
      const [registry, pkg] = key.split('\t');
      try {
        packages.set(key, await fetchPackage(registry, pkg));
      } catch (e) {
        console.error(`skipped ${registry} ${pkg}: ${String(e.stderr || e.message).trim().split('\n').pop()}`);
      }
    }
  };
  await Promise.all(Array.from({ length: kFetchesAtOnce }, worker));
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

// The prose of a Markdown file: its paragraphs without code blocks, tables, headings' marks,
// images, link targets and HTML, as a person would write them in a note or a mail.
function markdownProse(text) {
  const out = [];
  let fenced = false;
  for (const line of text.split('\n')) {
    if (/^\s*(```|~~~)/.test(line)) {
      fenced = !fenced;
      continue;
    }
    if (fenced || /^( {4}|\t)/.test(line) || /^\s*\|/.test(line) || /^\s*</.test(line) || /^\s*\[.*\]:/.test(line)) continue;
    out.push(line
      .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
      .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
      .replace(/`([^`]*)`/g, '$1')
      .replace(/^#+\s*/, '')
      .replace(/^\s*[-*+]\s+/, '')
      .replace(/[*_]{1,2}([^*_]+)[*_]{1,2}/g, '$1'));
  }
  return out.join('\n').replace(/\n{3,}/g, '\n\n');
}

// The code blocks of a Markdown file fenced with the given language ("```dart"), one after the
// other with a blank line between them: guides and skill notes hold code of languages that the
// registries carry little of as source files.
function markdownCode(text, language) {
  const blocks = [];
  let current = null;
  for (const line of text.split('\n')) {
    const fence = /^\s*(```|~~~)\s*([\w+#-]*)/.exec(line);
    if (fence && current === null) {
      current = fence[2].toLowerCase() === language ? [] : undefined;
    } else if (fence) {
      if (current) blocks.push(current.join('\n'));
      current = null;
    } else if (current) {
      current.push(line);
    }
  }
  return blocks.filter((b) => b.trim()).join('\n\n') + '\n';
}

// Fortune files: sayings separated by lines of "%".
const fortunes = (text) => text.split(/^%$/m).map((s) => s.trim()).filter(Boolean).join('\n\n') + '\n';

// An Info manual's text: without its node headers, menus, index and tag table, as a reader sees it.
const infoText = (text) => text.split(/^\x1f\n?Tag Table:/m)[0].split('\n')
  .filter((l) => !/^\x1f|^File: .*Node: |^\* .*::|^\* Menu:/.test(l)).join('\n');

// A mail as a person saves it: the headers a reader sees, then the body. Mails carrying a patch
// are code, not prose, and are left out.
function mailText(text) {
  if (/^(diff --git |\+\+\+ |--- a\/|@@ -\d)/m.test(text)) return null;
  const end = text.search(/\r?\n\r?\n/);
  if (end < 0) return text;
  const kept = text.slice(0, end).split(/\r?\n(?![ \t])/).filter((h) => /^(From|To|Cc|Subject|Date):/i.test(h));
  return `${kept.join('\n')}\n\n${text.slice(end).trim()}\n`;
}

// Syntax-highlighter test files hold the source first, then a line of dashes and the expected tokens.
const highlighterTest = (text) => text.split(/^-{10,}\s*$/m)[0];

// Long prose (a manual, a policy, a dictionary of jargon) gives several documents of about this
// size, cut at paragraphs, rather than only its first pages.
const kProsePiece = 24 * 1024;
const kMaxProsePieces = 20;
function prosePieces(text) {
  if (text.length <= kProsePiece) return [text];
  const pieces = [];
  let current = '';
  for (const paragraph of text.split(/\n\s*\n/)) {
    current += `${paragraph}\n\n`;
    if (current.length >= kProsePiece) {
      pieces.push(current);
      current = '';
    }
  }
  if (current.length >= kMinBytes) pieces.push(current);
  // Spread over the whole text: every n-th piece.
  const step = Math.max(1, Math.ceil(pieces.length / kMaxProsePieces));
  return pieces.filter((_, k) => k % step === 0);
}

// The text of one candidate file as it goes into the corpus, or null when it does not fit.
async function contentOf(file, filter, label) {
  let text;
  if (filter === 'man') {
    try {
      text = await run('man', ['-l', '-Tutf8', file], undefined);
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
    // Info manuals mark their index nodes with NUL bytes; anything else holding one is binary.
    if (filter === 'info') bytes = Buffer.from(bytes.filter((b) => b !== 0));
    if (bytes.includes(0)) return null;
    text = bytes.toString('utf8');
    if (text.includes('\uFFFD')) text = bytes.toString('latin1');
  }
  if (filter === 'shebang-sh' && !/^#!\s*\S*\/(env\s+)?(ba|da)?sh\b/.test(text)) return null;
  if (filter === 'tree-sitter-corpus') text = treeSitterSnippets(text);
  if (filter === 'md-prose') text = markdownProse(text);
  if (filter?.startsWith('md-code:')) text = markdownCode(text, filter.slice('md-code:'.length));
  if (filter === 'fortune') text = fortunes(text);
  if (filter === 'info') text = infoText(text);
  if (filter === 'mail') text = mailText(text);
  if (filter === 'highlighter-test') text = highlighterTest(text);
  if (text === null || text.length < kMinBytes) return null;
  // Long prose is cut into pieces later; long sources are dropped (generated or data files).
  if (text.length > kMaxBytes && label !== 'text') return null;
  const lines = text.split('\n');
  // Minified or generated files: many very long lines.
  if (lines.filter((l) => l.length > 300).length > lines.length / 20 && filter !== 'fortune') return null;
  return text;
}

const candidates = new Map();  // label -> [{...}]
const seen = new Set();        // content hashes: a file seen twice goes in once
const projectOf = (registry, pkg) =>
  `${registry.replace(/-src$/, '')}:${registry === 'npm' || registry === 'git' ? pkg.slice(0, pkg.lastIndexOf('@')) : pkg}`;
for (const row of rows) {
  const pkg = packages.get(`${row.registry}\t${row.pkg}`);
  if (!pkg) continue;
  const found = [];
  for (const rel of walk(pkg.root)) {
    if (!row.pattern.test(rel)) continue;
    found.push({ rel, order: sha1(`${row.registry}:${row.pkg}:${rel}`) });
  }
  // A package's files in hash order, up to the package's share of the label.
  found.sort((a, b) => (a.order < b.order ? -1 : 1));
  let count = 0;
  for (const { rel, order } of found) {
    if (count >= kMaxFilesPerPackage) break;
    const content = await contentOf(path.join(pkg.root, rel), row.filter, row.label);
    if (content === null) continue;
    const pieces = row.label === 'text' ? prosePieces(content) : [content];
    for (const [k, text] of pieces.entries()) {
      if (count >= kMaxFilesPerPackage) break;
      const digest = sha1(text.replace(/\s+/g, ' ').trim());
      if (seen.has(digest)) continue;
      seen.add(digest);
      if (!candidates.has(row.label)) candidates.set(row.label, []);
      const piece = pieces.length > 1 ? `${rel}#${k + 1}` : rel;
      candidates.get(row.label).push({ ...row, project: projectOf(row.registry, row.pkg), version: pkg.version, rel: piece, text,
        order: pieces.length > 1 ? sha1(`${order}#${k}`) : order });
      ++count;
    }
  }
  console.log(`${row.label}\t${row.registry}\t${row.pkg}\t${count} files`);
}

// Held-out projects: for each label in turn, its projects in hash order until a quarter of them
// (at least one, when the label has two or more) is held out. A project held out for one label is
// held out for all, so projects that serve one label only are taken first: holding out a project
// of many labels (a compiler with bindings in five languages) would leave the others short.
const heldOut = new Set();
const labelsOf = new Map();
for (const [label, files] of candidates) {
  for (const c of files) labelsOf.set(c.project, (labelsOf.get(c.project) ?? new Set()).add(label));
}
// The share of a label's files that would be held out with project p.
const heldOutShareWith = (label, p) => {
  const files = candidates.get(label);
  return files.filter((c) => c.project === p || heldOut.has(c.project)).length / files.length;
};
for (const label of [...candidates.keys()].sort()) {
  const rank = (p) => `${labelsOf.get(p).size > 1 ? 1 : 0}${sha1(p)}`;
  const projects = [...new Set(candidates.get(label).map((c) => c.project))].sort((a, b) => (rank(a) < rank(b) ? -1 : 1));
  if (projects.length < 2) continue;
  const wanted = Math.max(1, Math.round(projects.length * kHeldOutShare));
  for (const p of projects) {
    if (projects.filter((q) => heldOut.has(q)).length >= wanted) break;
    if (!heldOut.has(p) && [...labelsOf.get(p)].every((other) => heldOutShareWith(other, p) <= kMaxHeldOutFiles)) heldOut.add(p);
  }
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
    candidates.get(label).push({ label, registry: 'repository', pkg: 'tools/model_training/corpus', project: 'repository', version: '-',
      rel: `${kind}/${rel}`, text: fs.readFileSync(path.join(base, rel), 'utf8'), order: '', handWritten: true });
  }
}

// Files of one split, projects taken in turn, so that any prefix of the list (as the evaluation
// takes it) spreads over the projects.
function interleaved(files) {
  const byProject = new Map();
  for (const f of files) {
    if (!byProject.has(f.project)) byProject.set(f.project, []);
    byProject.get(f.project).push(f);
  }
  const queues = [...byProject.keys()].sort().map((p) => byProject.get(p));
  const out = [];
  for (let i = 0; out.length < files.length; ++i) {
    for (const q of queues) if (i < q.length) out.push(q[i]);
  }
  return out;
}

fs.rmSync(corpus, { recursive: true, force: true });
const manifest = ['label\tsplit\tregistry\tpackage\tversion\tpath\tcorpus_file'];
const versions = new Set();
for (const label of [...candidates.keys()].sort()) {
  const all = candidates.get(label).sort((a, b) => (a.order < b.order ? -1 : a.order > b.order ? 1 : 0));
  const fetched = interleaved(all.filter((c) => !c.handWritten)).slice(0, kMaxFilesPerLabel);
  const counts = { train: 0, heldout: 0 };
  const projects = { train: new Set(), heldout: new Set() };
  for (const split of ['train', 'heldout']) {
    const files = split === 'train'
      ? all.filter((c) => c.handWritten).concat(fetched.filter((c) => !heldOut.has(c.project)))
      : interleaved(fetched.filter((c) => heldOut.has(c.project)));
    let index = 0;
    for (const c of files) {
      const kind = label === 'text' ? 'text' : `code/${label}`;
      for (let copy = 0; copy < (c.handWritten ? kHandWrittenCopies : 1); ++copy) {
        const name = `${String(index++).padStart(4, '0')}_${path.basename(c.rel).replace(/[^A-Za-z0-9._-]/g, '_')}`;
        const file = path.join(split, kind, name);
        fs.mkdirSync(path.join(corpus, split, kind), { recursive: true });
        fs.writeFileSync(path.join(corpus, file), c.text);
        manifest.push([label, split, c.registry, c.pkg, c.version, c.rel, file].join('\t'));
      }
      if (!c.handWritten) versions.add([c.registry, c.pkg, c.version].join('\t'));
      ++counts[split];
      projects[split].add(c.project);
    }
  }
  console.log(`label ${label}: ${counts.train} training files from ${projects.train.size} projects, ` +
    `${counts.heldout} held out from ${projects.heldout.size} projects (${[...projects.heldout].sort().join(' ')})`);
}
fs.writeFileSync(path.join(corpus, 'manifest.tsv'), manifest.join('\n') + '\n');
fs.writeFileSync(path.join(corpus, 'versions.tsv'), [...versions].sort().join('\n') + '\n');
console.log(`wrote ${path.join(corpus, 'manifest.tsv')}`);
